// Fuzz target: arbitrary bytes as "user:profiles.dat" and as "user:settings.cfg". Whatever the
// readers accept must write back to a file that reads the same again, volumes stay within 0..100,
// a damaged profiles file is kept aside with every record that checks recovered, and the disk's
// reader gives back exactly the bytes a file holds. Once per process the real opening path also
// meets what is not a readable file (a folder, a named pipe, a link to /dev/zero, a file without
// read permission, a huge sparse file): each is refused or kept aside at once and never written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/base/resolvepath.h"
#include "game/shell/profiles/tzrgamesettings.h"
#include "game/shell/profiles/tzrprofilemanager.h"
#include "game/shell/profiles/tzruserfiles.h"
#include "game/shell/sound/tzrgamesound.h"
#include "tests/support/memoryuserfiles.h"
#include "tests/support/silentsoundbackend.h"

namespace {

using testsupport::TMemoryUserFiles;
using testsupport::TSilentSoundBackend;
namespace fs = std::filesystem;

// Settings over the given files and profiles, with channels that play nothing.
struct TSettingsRig {
  TSettingsRig(TZRUserFiles& files, TZRProfileManager& profiles) : sound(&silent) {
    host.files = &files;
    host.profiles = &profiles;
    host.sound = &sound;
    host.text = [](const TString& label) { return label; };
  }
  TSilentSoundBackend silent;
  TZRGameSound sound;
  TZRGameSettingsHost host;
};

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

// The process's "user:" folder for the length of one use, the previous one back afterwards.
class TFolderScope {
 public:
  explicit TFolderScope(const fs::path& folder)
      : user_(GetUserFolder()), common_(GetCommonFolder()), desktop_(GetDesktopFolder()) {
    ClearAssetPaths();
    SetStandardFolders(folder.c_str(), folder.c_str(), folder.c_str());
  }
  ~TFolderScope() {
    ClearAssetPaths();
    SetStandardFolders(user_, common_, desktop_);
  }

 private:
  TString user_, common_, desktop_;
};

fs::path ScratchFolder() {
  static const fs::path folder = [] {
    const fs::path f = fs::temp_directory_path() / ("mg_fuzz_profiles_" + std::to_string(getpid()));
    fs::remove_all(f);
    fs::create_directories(f);
    std::atexit([] { fs::remove_all(fs::temp_directory_path() / ("mg_fuzz_profiles_" + std::to_string(getpid()))); });
    return f;
  }();
  return folder;
}

// What a refused name looks like before and after: its kind, and its bytes for a plain file.
std::string Fingerprint(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  std::string print = std::to_string(static_cast<int>(status.type()));
  if (status.type() == fs::file_type::symlink) print += fs::read_symlink(path, error).string();
  return print;
}

// The odd kinds under both file names: the reader answers at once, nothing is written over them.
void OddFileKinds() {
  const fs::path folder = ScratchFolder() / "odd";
  for (const char* file : {"profiles.dat", "settings.cfg"}) {
    const fs::path path = folder / file;
    struct Kind {
      const char* what;
      bool damaged;  // read and kept aside rather than refused
    } kinds[] = {{"folder", false}, {"fifo", false}, {"zero", false}, {"unreadable", false}, {"huge", true}};
    for (const Kind& kind : kinds) {
      fs::remove_all(folder);
      fs::create_directories(folder);
      const std::string what = kind.what;
      if (what == "folder") fs::create_directory(path);
      if (what == "fifo") Check(mkfifo(path.c_str(), 0600) == 0);
      if (what == "zero") fs::create_symlink("/dev/zero", path);
      if (what == "unreadable") {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0000);
        Check(fd >= 0 && write(fd, "09.000.013\x00", 11) == 11);
        close(fd);
        // Root reads whatever the mode says: then there is nothing to refuse.
        if (access(path.c_str(), R_OK) == 0) continue;
      }
      if (what == "huge") {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
        Check(fd >= 0 && ftruncate(fd, off_t(1) << 32) == 0);
        close(fd);
      }
      const std::string before = Fingerprint(path);
      TFolderScope scope(folder);
      TZRDiskUserFiles disk;
      TZRProfileManager profiles(&disk);
      TSettingsRig rig(disk, profiles);
      TZRGameSettings settings(rig.host);
      if (std::string(file) == "profiles.dat") {
        const TZRProfileManager::ELoad result = profiles.Load();
        Check(result == (kind.damaged ? TZRProfileManager::ELoad::kSetAside : TZRProfileManager::ELoad::kRefused));
        Check(profiles.Add("Ann") && profiles.SelectByName("Ann"));
        Check(profiles.Save() == kind.damaged);
      } else {
        const TZRGameSettings::ELoad result = settings.Load();
        Check(result == (kind.damaged ? TZRGameSettings::ELoad::kDamaged : TZRGameSettings::ELoad::kRefused));
        Check(settings.Save() == kind.damaged);
      }
      if (kind.damaged) {
        // Moved aside whole, and a fresh file written in its place.
        Check(fs::file_size(folder / (std::string(file) + ".bad")) == uint64_t(1) << 32);
        Check(fs::is_regular_file(path) && fs::file_size(path) < 1024);
      } else {
        Check(Fingerprint(path) == before);
        Check(!fs::exists(folder / (std::string(file) + ".bad")) && !fs::exists(folder / (std::string(file) + ".tmp")));
      }
      chmod(path.c_str(), 0600);
    }
  }
  fs::remove_all(folder);
}

// The input as a file on the disk, read back through the real reader.
void DiskRead(const std::string& input) {
  const fs::path folder = ScratchFolder() / "input";
  fs::create_directories(folder);
  {
    const int fd = open((folder / "input.dat").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Check(fd >= 0 && write(fd, input.data(), input.size()) == ssize_t(input.size()));
    close(fd);
  }
  TFolderScope scope(folder);
  TZRDiskUserFiles disk;
  std::string bytes, why;
  const size_t limit = input.size() / 2;
  Check(disk.Read("user:input.dat", TZRProfileManager::kMaxFileSize, &bytes, &why) == EUserFileRead::kRead);
  Check(bytes == input);
  const EUserFileRead cut = disk.Read("user:input.dat", limit, &bytes, &why);
  Check(cut == (input.size() > limit ? EUserFileRead::kTooLarge : EUserFileRead::kRead));
  Check(bytes == input.substr(0, limit));
  Check(disk.Read("user:absent.dat", limit, &bytes, &why) == EUserFileRead::kMissing);
}

void FuzzProfiles(const std::string& input) {
  TMemoryUserFiles files;
  files.files[TZRProfileManager::kFileName] = input;
  TZRProfileManager profiles(&files);
  const TZRProfileManager::ELoad result = profiles.Load();
  Check(profiles.GetCount() <= TZRProfileManager::kMaxProfiles);
  if (result == TZRProfileManager::ELoad::kSetAside) {
    Check(files.setAside[std::string(TZRProfileManager::kFileName) + ".bad"] == input);
    Check(profiles.LoadReport().recovered == profiles.GetCount());
    // The recovered profiles went straight into a fresh file, which now reads whole.
    Check(files.files.count(TZRProfileManager::kFileName) == (profiles.GetCount() > 0 ? 1u : 0u));
    if (profiles.GetCount() == 0) return;
  }
  if (profiles.GetCount() == 0) return;
  const std::string first = profiles.Serialise();
  TZRProfileManager again(&files);
  files.files[TZRProfileManager::kFileName] = first;
  Check(again.Load() == TZRProfileManager::ELoad::kLoaded);
  Check(again.Serialise() == first && again.GetCount() == profiles.GetCount());
  // A name from the file selects its own record (or an earlier one of the same name), and a save
  // of what was just read writes nothing.
  const TString name = again.GetName(again.GetCount() - 1);
  if (name.Length() > 0) {
    Check(again.SelectByName(name));
    const int writes = files.writes;
    Check(again.Save() && files.writes == writes);
  }
}

void FuzzSettings(const std::string& input) {
  TMemoryUserFiles files;
  TZRProfileManager profiles(&files);
  TSettingsRig rig(files, profiles);
  const TZRGameSettingsHost& host = rig.host;
  files.files[TZRGameSettings::kFileName] = input;
  TZRGameSettings settings(host);
  if (settings.Load() == TZRGameSettings::ELoad::kDamaged)
    Check(files.setAside[std::string(TZRGameSettings::kFileName) + ".bad"] == input);
  Check(settings.GetSfxVolume() <= 100 && settings.GetMusicVolume() <= 100);
  Check(settings.GetRunningTimeBase() >= 0);
  settings.SetRunningTime(settings.GetRunningTimeBase());
  const std::string written = settings.Serialise();
  TZRGameSettings again(host);
  std::string why;
  Check(again.Parse(written, &why) == TZRGameSettings::ELoad::kRead);
  again.SetRunningTime(again.GetRunningTimeBase());
  Check(again.Serialise() == written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool oddKindsChecked = (OddFileKinds(), true);
  (void)oddKindsChecked;
  if (size > 1 << 20) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  FuzzProfiles(input);
  FuzzSettings(input);
  DiskRead(input);
  return 0;
}
