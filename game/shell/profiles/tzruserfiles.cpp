// TZRUserFiles: the player's own files, read whole and replaced whole in one step.
#include "game/shell/profiles/tzruserfiles.h"

#include <cstring>

#include "core/base/resolvepath.h"
#include "platform/os/durablefile.h"
#include "platform/os/osfile.h"

namespace {
constexpr int kMaxAsideNames = 99;
}  // namespace

EUserFileRead TZRDiskUserFiles::Read(const TString& name, size_t maxBytes, std::string* bytes, std::string* why) {
  bytes->clear();
  const TString location = ResolvePath(name, false);
  if (!HasFolderPrefix(name) || !IsDiskLocation(location) || location.Length() == 0) return EUserFileRead::kMissing;
  const plat::ReadResult read = plat::ReadRegularFile(location.CStr(), maxBytes, *bytes);
  std::string reason;
  EUserFileRead result = EUserFileRead::kRefused;
  switch (read.outcome) {
    case plat::ReadOutcome::Read:
      return EUserFileRead::kRead;
    case plat::ReadOutcome::Missing:
      return EUserFileRead::kMissing;
    case plat::ReadOutcome::TooLarge:
      reason = "is larger than the " + std::to_string(maxBytes) + " bytes such a file can hold";
      result = EUserFileRead::kTooLarge;
      break;
    case plat::ReadOutcome::NotAFile:
      reason = std::string("is a ") + read.kind + ", not a file";
      break;
    case plat::ReadOutcome::Unreadable:
      reason = std::string("cannot be read (") + std::strerror(read.error) + ")";
      break;
  }
  if (why) *why = reason;
  return result;
}

bool TZRDiskUserFiles::Write(const TString& name, const std::vector<std::string_view>& pieces) {
  const TString location = ResolvePath(name, false);
  if (!HasFolderPrefix(name) || !IsDiskLocation(location) || location.Length() == 0) return false;
  auto allowed = [&](const char* step) { return !allowStep || allowStep(step); };
  plat::DurableFile file;
  if (!allowed("begin") || !file.Begin(location.CStr())) return false;
  for (std::string_view piece : pieces)
    if (!allowed("write") || !file.Write(piece.data(), piece.size())) return false;
  if (!allowed("commit")) return false;
  if (!file.Commit()) return false;
  // The path map remembers only files seen on disk; the new one is there now.
  ResolvePath(name, true);
  return true;
}

bool TZRDiskUserFiles::SetAside(const TString& name, TString* keptAs) {
  for (int i = 1; i <= kMaxAsideNames; ++i) {
    const TString aside = i == 1 ? TString::Concat(name, ".bad") : TString::Format("%s.bad%d", name.CStr(), i);
    if (FileExists(aside) && i < kMaxAsideNames) continue;
    if (!FileRename(name, aside)) return false;
    if (keptAs) *keptAs = aside;
    return true;
  }
  return false;
}

TString TZRDiskUserFiles::Where(const TString& name) {
  const TString location = ResolvePath(name, false);
  return IsDiskLocation(location) && location.Length() > 0 ? location : name;
}

TZRUserFiles& GetDiskUserFiles() {
  static TZRDiskUserFiles files;
  return files;
}
