// The per-user, all-users and desktop folders as the system names them, and full paths.
#include "core/base/userdatafolder.h"

#include "core/base/tsettings.h"
#include "platform/os/osfolders.h"
#include "platform/os/ospath.h"

TString QueryUserDataFolder(bool allUsers, const TString& gameName) {
  if (gameName.Length() == 0) return TString();
  TSettings& settings = TSettings::Instance();
  TString publisher = settings.Has("publisher") ? settings.Get("publisher", "") : TString("Tessaline");
  std::string folder = allUsers ? plat::CommonDataFolder(publisher.CStr(), gameName.CStr())
                                : plat::UserDataFolder(publisher.CStr(), gameName.CStr());
  return TString(folder.c_str());
}

TString QueryDesktopFolder() { return TString(plat::DesktopFolder().c_str()); }

TString GetFullPath(const TString& path) { return TString(plat::FullPath(path.CStr()).c_str()); }
