// TZRGameSettings: the installation's options and running time in "user:settings.cfg".
#include "game/shell/profiles/tzrgamesettings.h"

#include <climits>
#include <cmath>
#include <vector>

#include "core/base/debuglog.h"
#include "core/ui/twindowmanager.h"
#include "core/ui/twindowscript.h"
#include "game/shell/main/shelltext.h"
#include "game/shell/profiles/tzrbytereader.h"
#include "game/shell/profiles/tzrprofilemanager.h"
#include "game/shell/profiles/tzruserfiles.h"
#include "game/shell/profiles/userfilenotice.h"
#include "game/shell/sound/tzrgamesound.h"

namespace {

// The game's one settings object, reached like the other services through one accessor: the
// options screen, the script functions and the loop all use it, and none of them is handed it.
std::unique_ptr<TZRGameSettings> gSettings;

constexpr int kMaxLengthByte = 255;
// Whole per cent from a slider's n / 100 lands on n, not n - 1, however the float rounded.
constexpr double kPercentSlack = 1e-4;

// Leading decimal digits with an optional minus, saturated to 32 bits; 0 without digits. A negative
// running time means nothing, so it reads as 0.
int64_t ParseRunningTime(const std::string& text) {
  size_t i = 0;
  const bool negative = i < text.size() && text[i] == '-';
  if (negative) ++i;
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > INT32_MAX) value = INT32_MAX;
  }
  return negative ? 0 : value;
}

// A one-byte length and that many bytes; empty when the file ends inside them.
std::string ReadText(TZRByteReader& r, const char* field) {
  const uint8_t n = r.Byte(field);
  const uint8_t* text = r.Take(n, field);
  return text ? std::string(reinterpret_cast<const char*>(text), n) : std::string();
}

}  // namespace

int VolumeToPercent(float volume) {
  if (std::isnan(volume) || volume <= 0.0f) return 0;
  if (volume >= 1.0f) return TZRGameSettings::kMaxVolume;
  return static_cast<int>(volume * 100.0 + kPercentSlack);
}

TZRGameSettings* TZRGameSettings::Create(TZRGameSettingsHost host) {
  gSettings.reset();
  gSettings = std::make_unique<TZRGameSettings>(std::move(host));
  return gSettings.get();
}

void TZRGameSettings::Destroy() { gSettings.reset(); }
TZRGameSettings* TZRGameSettings::Get() { return gSettings.get(); }

TZRGameSettings::TZRGameSettings(TZRGameSettingsHost host) : host_(std::move(host)) {
  if (!host_.text) host_.text = [](const TString& label) { return ShellText(label); };
  TWindowManager* manager = GetWindowManager();
  if (manager && manager->GetWindowScript()) RegisterScriptFunctions(manager->GetWindowScript()->GetState());
}

TZRUserFiles& TZRGameSettings::Files() const { return host_.files ? *host_.files : GetDiskUserFiles(); }
TZRProfileManager& TZRGameSettings::Profiles() const {
  return host_.profiles ? *host_.profiles : TZRProfileManager::Get();
}
TZRGameSound& TZRGameSettings::Sound() const { return host_.sound ? *host_.sound : GetGameSound(); }

TZRGameSettings::ELoad TZRGameSettings::Parse(const std::string& bytes, std::string* why) {
  // Each field is taken only when the file holds it whole; the rest keep their values.
  TZRByteReader r(bytes);
  const std::string name = ReadText(r, "profile name");
  profileName_ = r.Ok() ? TString(name.data(), int(name.size())) : TString();
  const uint8_t full = r.Byte("full-screen flag");
  if (r.Ok()) fullScreen_ = full != 0;
  const std::string time = ReadText(r, "running time");
  if (r.Ok()) runningTimeBase_ = ParseRunningTime(time);
  const int sfx = r.Byte("effects volume");
  const int music = r.Byte("music volume");
  if (r.Ok()) {
    sfxVolume_ = sfx > kMaxVolume ? kMaxVolume : sfx;
    musicVolume_ = music > kMaxVolume ? kMaxVolume : music;
  }
  const uint8_t mute = r.Byte("mute flag");
  if (r.Ok()) mute_ = mute == 1;
  initialised_ = true;
  if (r.Ok()) return ELoad::kRead;
  if (why) *why = "ends after " + std::to_string(bytes.size()) + " bytes, inside the " + r.FailedField();
  return ELoad::kDamaged;
}

TZRGameSettings::ELoad TZRGameSettings::Load() {
  profileName_ = TString();
  initialised_ = false;
  keepFile_ = keptReported_ = false;
  report_ = SUserFileReport();
  std::string bytes, why;
  TZRUserFiles& files = Files();
  const EUserFileRead read = files.Read(kFileName, kMaxFileSize, &bytes, &why);
  if (read == EUserFileRead::kMissing) return ELoad::kNoFile;
  if (read == EUserFileRead::kRefused) {
    keepFile_ = true;
    report_ = {SUserFileReport::kRefused, 0, files.Where(kFileName), TString(), why};
    DebugLog("%s: %s; it is left as it is and not written in this run, the default settings are used", kFileName,
             why.c_str());
    return ELoad::kRefused;
  }
  std::string fault;
  ELoad result = Parse(bytes, &fault);
  if (read == EUserFileRead::kTooLarge) {
    fault = result == ELoad::kRead ? why : why + "; " + fault;
    result = ELoad::kDamaged;
  }
  if (result == ELoad::kRead) return result;
  report_ = {SUserFileReport::kDamaged, 0, files.Where(kFileName), TString(), fault};
  TString keptAs;
  if (files.SetAside(kFileName, ".bad", &keptAs)) {
    report_.keptAs = files.Where(keptAs);
    DebugLog("%s: %s; kept as %s, the fields after it keep their values", kFileName, fault.c_str(), keptAs.CStr());
  } else {
    keepFile_ = true;
    DebugLog("%s: %s; it could not be moved aside, so it is left as it is and not written in this run", kFileName,
             fault.c_str());
  }
  return result;
}

std::string TZRGameSettings::Serialise() const {
  std::string out;
  const int nameLength = profileName_.Length() > kMaxLengthByte ? kMaxLengthByte : profileName_.Length();
  out.push_back(static_cast<char>(nameLength));
  out.append(profileName_.CStr(), size_t(nameLength));
  out.push_back(fullScreen_ ? 1 : 0);
  const int64_t time = runningTime_ < 0 ? 0 : (runningTime_ > INT32_MAX ? INT32_MAX : runningTime_);
  const std::string timeText = std::to_string(time);
  out.push_back(static_cast<char>(timeText.size()));
  out.append(timeText);
  out.push_back(static_cast<char>(sfxVolume_));
  out.push_back(static_cast<char>(musicVolume_));
  out.push_back(mute_ ? 1 : 0);
  return out;
}

bool TZRGameSettings::Save() {
  initialised_ = true;
  if (keepFile_) {
    if (!keptReported_)
      DebugLog("%s: not written: the file found at start is kept as it was for the rest of this run", kFileName);
    keptReported_ = true;
    return false;
  }
  const std::string bytes = Serialise();
  std::string why;
  const bool written = Files().Write(kFileName, {std::string_view(bytes)}, &why);
  TZRPlayerNotices::Get().Saved(Files().Where(kFileName), written, why);
  if (!written) DebugLog("%s: could not be written (%s); the previous file is kept", kFileName, why.c_str());
  return written;
}

void TZRGameSettings::SetCurrProfile(const TString& name) {
  profileName_ = name;
  if (Profiles().SelectByName(name))
    Profiles().Save();
  else
    profileName_ = host_.text("defaultname");
  Save();
}

void TZRGameSettings::SetSfxVolume(float volume) {
  sfxVolume_ = VolumeToPercent(volume);
  Sound().SetSfxVolume(volume);
}

void TZRGameSettings::SetMusicVolume(float volume) {
  musicVolume_ = VolumeToPercent(volume);
  Sound().SetMusicVolume(volume);
}

void TZRGameSettings::ToggleMute() {
  mute_ = !mute_;
  Sound().SetMute(mute_);
}
