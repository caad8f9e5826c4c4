// TZRGameSettings: the installation's options (current profile name, full screen, volumes, mute)
// and the game's accumulated running time, in "user:settings.cfg", with their script functions.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/base/tstring.h"
#include "core/script/lua/lua.h"
#include "game/shell/profiles/tzruserfiles.h"

class TZRGameSound;
class TZRProfileManager;

// What the settings reach besides their own fields; an empty member takes the game's own.
struct TZRGameSettingsHost {
  TZRUserFiles* files = nullptr;
  TZRProfileManager* profiles = nullptr;
  TZRGameSound* sound = nullptr;
  // The string table's text of a label ("defaultname").
  std::function<TString(const TString& label)> text;
};

class TZRGameSettings {
 public:
  static constexpr const char* kFileName = "user:settings.cfg";
  static constexpr int kDefaultVolume = 50;
  static constexpr int kMaxVolume = 100;

  // The largest file the format holds: a name and a running-time text of 255 bytes each.
  static constexpr size_t kMaxFileSize = 1 + 255 + 1 + 1 + 255 + 3;

  // kDamaged: the file ended inside a field or was larger than the format holds; it is moved
  // aside and what it gave is used. kRefused: a file is there that could not be read; the
  // defaults are used and it is never written in this run.
  enum class ELoad { kNoFile, kRead, kDamaged, kRefused };

  // Replaces the settings object Get returns.
  static TZRGameSettings* Create(TZRGameSettingsHost host = {});
  static void Destroy();
  static TZRGameSettings* Get();

  // The running time: the base read from the file plus the milliseconds of this run, kept in
  // 64 bits; the file holds it saturated to what its decimal text was made for.
  int64_t GetRunningTimeBase() const { return runningTimeBase_; }
  void SetRunningTimeBase(int64_t milliseconds) { runningTimeBase_ = milliseconds; }
  int64_t GetRunningTime() const { return runningTime_; }
  void SetRunningTime(int64_t milliseconds) { runningTime_ = milliseconds; }

  explicit TZRGameSettings(TZRGameSettingsHost host = {});

  // Reads the file. A damaged file is logged and moved aside; the fields it lacks keep their values.
  ELoad Load();
  // What the last Load found wrong, for the player's notice.
  SUserFileReport& LoadReport() { return report_; }
  // Writes the file; false (logged) when it could not be written, the previous file kept, or when
  // the file found at start is kept as it was.
  bool Save();
  // The profile becomes current and both files are written; a name without a profile stores the
  // "defaultname" text and writes only the settings.
  void SetCurrProfile(const TString& name);
  TString GetCurrentProfileName() const { return profileName_; }
  bool IsInited() const { return initialised_; }
  bool IsFullScreen() const { return fullScreen_; }
  void SetFullScreen(bool on) { fullScreen_ = on; }
  int GetSfxVolume() const { return sfxVolume_; }
  int GetMusicVolume() const { return musicVolume_; }
  bool IsMuted() const { return mute_; }
  // 0..1; stored as whole per cent.
  void SetSfxVolume(float volume);
  void SetMusicVolume(float volume);
  void ToggleMute();

  // The file image and its reader (tests and fuzzing use both); the reader fills what the bytes
  // give and says in why where they ended (kDamaged).
  std::string Serialise() const;
  ELoad Parse(const std::string& bytes, std::string* why);

  // SetCurrProfile, GetNumUsers, IsNameInUse, SaveSettings, SettingsInited on a script state; they
  // reach the settings through Get, so they outlive any one settings object safely.
  static void RegisterScriptFunctions(lua_State* L);

  TZRProfileManager& Profiles() const;

 private:
  TZRUserFiles& Files() const;
  TZRGameSound& Sound() const;

  TZRGameSettingsHost host_;
  TString profileName_;
  bool fullScreen_ = true;
  bool initialised_ = false;
  int sfxVolume_ = kDefaultVolume;
  int musicVolume_ = kDefaultVolume;
  bool mute_ = false;
  int64_t runningTimeBase_ = 0;
  int64_t runningTime_ = 0;
  bool keepFile_ = false;
  bool keptReported_ = false;
  SUserFileReport report_;
};

// A volume of 0..1 as whole per cent; values a slider showed as n / 100 come back as n.
int VolumeToPercent(float volume);
