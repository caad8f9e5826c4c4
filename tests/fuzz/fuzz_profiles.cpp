// Fuzz target: arbitrary bytes as "user:profiles.dat" and as "user:settings.cfg". Whatever the
// readers accept must write back to a file that reads the same again, volumes stay within 0..100,
// and a refused profiles file is kept aside, never lost.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/shell/profiles/tzrgamesettings.h"
#include "game/shell/sound/tzrgamesound.h"
#include "game/shell/profiles/tzrprofilemanager.h"
#include "game/shell/profiles/tzruserfiles.h"
#include "fuzz_userfiles.h"

namespace {

using fuzzfiles::TMemoryUserFiles;

class TSilent : public TZRSoundBackend {
 public:
  std::shared_ptr<TSound> Get(const TString&, int) override { return nullptr; }
  TString GetName(const TSound&) override { return TString(); }
  std::shared_ptr<TSoundInstance> Play(const std::shared_ptr<TSound>&, bool, TSoundCallBack*) override {
    return nullptr;
  }
  void Stop(const std::shared_ptr<TSoundInstance>&) override {}
  void SetGroupVolume(int, float) override {}
  void SetMasterVolume(float) override {}
};

void FuzzProfiles(const std::string& input) {
  TMemoryUserFiles files;
  files.files[TZRProfileManager::kFileName] = input;
  TZRProfileManager profiles(&files);
  const TZRProfileManager::ELoad result = profiles.Load();
  if (result == TZRProfileManager::ELoad::kSetAside) {
    if (files.files[std::string(TZRProfileManager::kFileName) + ".bad"] != input) __builtin_trap();
    if (profiles.GetCount() != 0) __builtin_trap();
    return;
  }
  if (profiles.GetCount() > TZRProfileManager::kMaxProfiles) __builtin_trap();
  if (profiles.GetCount() == 0) return;
  const std::string first = profiles.Serialise();
  TZRProfileManager again(&files);
  files.files[TZRProfileManager::kFileName] = first;
  if (again.Load() != TZRProfileManager::ELoad::kLoaded) __builtin_trap();
  if (again.Serialise() != first || again.GetCount() != profiles.GetCount()) __builtin_trap();
  // A name from the file selects its own record (or an earlier one of the same name).
  const TString name = again.GetName(again.GetCount() - 1);
  if (name.Length() > 0 && !again.SelectByName(name)) __builtin_trap();
}

void FuzzSettings(const std::string& input) {
  TMemoryUserFiles files;
  TSilent silent;
  TZRGameSound sound(&silent);
  TZRProfileManager profiles(&files);
  TZRGameSettingsHost host;
  host.files = &files;
  host.profiles = &profiles;
  host.sound = &sound;
  host.text = [](const TString& label) { return label; };
  files.files[TZRGameSettings::kFileName] = input;
  TZRGameSettings settings(host);
  settings.Load();
  if (settings.GetSfxVolume() > 100 || settings.GetMusicVolume() > 100) __builtin_trap();
  if (TZRGameSettings::GetRunningTimeBase() < 0) __builtin_trap();
  TZRGameSettings::SetRunningTime(TZRGameSettings::GetRunningTimeBase());
  const std::string written = settings.Serialise();
  TZRGameSettings again(host);
  std::string why;
  if (again.Parse(written, &why) != TZRGameSettings::ELoad::kRead) __builtin_trap();
  if (again.Serialise() != written) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  FuzzProfiles(input);
  FuzzSettings(input);
  TZRGameSettings::SetRunningTime(0);
  TZRGameSettings::SetRunningTimeBase(0);
  return 0;
}
