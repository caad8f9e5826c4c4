// Game settings and "user:settings.cfg": the byte layout against fixtures, files cut short, values
// out of range, choosing the current profile, volumes as whole per cent and the script functions.
#include <gtest/gtest.h>

#include "core/base/debuglog.h"
#include "core/script/tscript.h"
#include "game/shell/profiles/tzrgamesettings.h"
#include "game/shell/sound/tzrgamesound.h"
#include "game/shell/profiles/tzrprofilemanager.h"
#include "tests/gameshell/shellfixtures.h"
#include "tests/support/silentsoundbackend.h"

namespace {

using gameshell::TMemoryUserFiles;
using testsupport::TSilentSoundBackend;

const std::string kFile = "user:settings.cfg";

// Each test gets a fresh in-memory file store, profile manager and silent sound engine, joined
// through the host struct that a settings object is built from. Most tests build the settings
// object locally; only the script test uses the shared one behind Create and Destroy.
class Settings : public ::testing::Test {
 protected:
  Settings() : profiles(&files), sound(&backend) {
    host.files = &files;
    host.profiles = &profiles;
    host.sound = &sound;
    // The prefix shows in a result that a label went through the text lookup rather than being
    // used raw.
    host.text = [](const TString& label) { return TString::Concat("text of ", label); };
  }
  // Runs while the fixture's members still exist, so a shared settings object goes before the
  // things its host points to. Destroy has to accept that there is no object, as most tests never
  // call Create.
  void TearDown() override { TZRGameSettings::Destroy(); }

  // Declaration order matters: profiles takes the address of files and sound that of backend, so
  // each must come after what it points to. Destruction then runs in the reverse order.
  TMemoryUserFiles files;
  TZRProfileManager profiles;
  TSilentSoundBackend backend;
  TZRGameSound sound;
  TZRGameSettingsHost host;
};

TEST_F(Settings, ReadsTheFileAndWritesItBackByteForByte) {
  // Layout: name length and name, full-screen byte, digit count and digits, effects volume, music
  // volume, mute. The explicit 12 keeps the final zero byte, which a plain C string would lose,
  // and the split literals stop \x01 from taking the A as another hex digit.
  const std::string image("\x01" "A" "\x01\x05" "12345" "\x32\x32\x00", 12);
  files.files[kFile] = image;
  TZRGameSettings settings(host);
  EXPECT_EQ(settings.Load(), TZRGameSettings::ELoad::kRead);
  EXPECT_TRUE(settings.IsInited());
  EXPECT_STREQ(settings.GetCurrentProfileName().CStr(), "A");
  EXPECT_TRUE(settings.IsFullScreen());
  EXPECT_EQ(settings.GetRunningTimeBase(), 12345);
  EXPECT_EQ(settings.GetSfxVolume(), 50);
  EXPECT_FALSE(settings.IsMuted());
  // Sets the time to the value just read, so that the digits written match those of the fixture.
  settings.SetRunningTime(12345);
  EXPECT_EQ(settings.Serialise(), image);
}

TEST_F(Settings, ByteValuesReadAsTheFormatSays) {
  // The rows begin with a zero byte, an empty profile name. In the first, 02 is full screen, 01
  // "0" the time, 0A and 14 the volumes 10 and 20, and 02 the mute byte. Only a mute byte of 1
  // mutes, while both 1 and 2 mean full screen.
  struct Case {
    const char* what;
    std::string file;
    bool full, mute;
    int sfx, music;
    int64_t time;
  } cases[] = {
      {"mute 2 is not muted, full screen 2 is full screen", std::string("\0\x02\x01" "0" "\x0A\x14\x02", 7), true, false, 10, 20, 0},
      {"mute 1, window", std::string("\0\0\x01" "7" "\x00\x64\x01", 7), false, true, 0, 100, 7},
      {"volumes above 100 are clamped", std::string("\0\x01\x01" "1" "\xFF\x65\x00", 7), true, false, 100, 100, 1},
      {"no digits", std::string("\0\x01\x03" "abc" "\x01\x02\x00", 9), true, false, 1, 2, 0},
      {"digits then text", std::string("\0\x01\x04" "42ms" "\x01\x02\x00", 10), true, false, 1, 2, 42},
      {"negative", std::string("\0\x01\x02" "-5" "\x01\x02\x00", 9), true, false, 1, 2, 0},
      {"beyond 32 bits saturates", std::string("\0\x01\x0B" "99999999999" "\x01\x02\x00", 18), true, false, 1, 2, 2147483647},
      {"empty time text", std::string("\0\x01\x00\x01\x02\x00", 6), true, false, 1, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    files.files[kFile] = c.file;
    TZRGameSettings settings(host);
    EXPECT_EQ(settings.Load(), TZRGameSettings::ELoad::kRead);
    EXPECT_EQ(settings.IsFullScreen(), c.full);
    EXPECT_EQ(settings.IsMuted(), c.mute);
    EXPECT_EQ(settings.GetSfxVolume(), c.sfx);
    EXPECT_EQ(settings.GetMusicVolume(), c.music);
    EXPECT_EQ(settings.GetRunningTimeBase(), c.time);
  }
}

TEST_F(Settings, AFileCutAfterAnyFieldIsReportedAndKeepsTheRest) {
  const std::string image("\x03" "Bob" "\x00\x02" "99" "\x0A\x14\x01", 11);
  // Indexed by the length of the cut file, which is also the offset of the first missing byte. A
  // cut at 7 leaves one of the two time digits, so the running time is named.
  const char* fields[] = {"profile name", "profile name", "profile name", "profile name", "full-screen flag",
                          "running time", "running time", "running time", "effects volume", "music volume",
                          "mute flag"};
  for (size_t length = 0; length < image.size(); ++length) {
    SCOPED_TRACE(length);
    files.files[kFile] = image.substr(0, length);
    TZRGameSettings settings(host);
    TDebugLogCapture log;
    EXPECT_EQ(settings.Load(), TZRGameSettings::ELoad::kDamaged);
    EXPECT_TRUE(log.Contains(std::string("inside the ") + fields[length] + "; kept as user:settings.cfg.bad"))
        << log.Lines().at(0);
    // Kept aside, not written over: the next save makes a fresh file.
    EXPECT_EQ(files.setAside[kFile + ".bad"], image.substr(0, length));
    // The damaged file is moved, not copied: nothing remains under the original name.
    EXPECT_EQ(files.files.count(kFile), 0u);
    EXPECT_EQ(settings.LoadReport().problem, SUserFileReport::kDamaged);
    EXPECT_STREQ(settings.LoadReport().keptAs.CStr(), "user:settings.cfg.bad");
    // Fields the file did not reach keep their defaults.
    EXPECT_EQ(settings.IsFullScreen(), length < 5);
    EXPECT_FALSE(settings.IsMuted());
    // The effects byte is at offset 8, yet at length 9 the default 50 still holds. Both volumes
    // must have been read before the 10 is taken.
    EXPECT_EQ(settings.GetSfxVolume(), length < 10 ? 50 : 10);
    EXPECT_EQ(settings.GetCurrentProfileName().Length(), length < 4 ? 0 : 3);
  }
  files.files.clear();
  TZRGameSettings settings(host);
  // A missing file is a result of its own, apart from damage, and leaves the settings
  // uninitialised.
  EXPECT_EQ(settings.Load(), TZRGameSettings::ELoad::kNoFile);
  EXPECT_FALSE(settings.IsInited());
}

TEST_F(Settings, AFileThatCannotBeReadOrIsTooLargeIsNeverWrittenOver) {
  const std::string image("\x03" "Bob" "\x00\x02" "99" "\x0A\x14\x01", 11);
  files.files[kFile] = image;
  // The content stays in the store while reading is refused with this reason, so the test can
  // check later that it was not touched.
  files.refused[kFile] = "is a named pipe, not a file";
  {
    TZRGameSettings settings(host);
    TDebugLogCapture log;
    EXPECT_EQ(settings.Load(), TZRGameSettings::ELoad::kRefused);
    EXPECT_TRUE(log.Contains("user:settings.cfg: is a named pipe, not a file; it is left as it is"));
    EXPECT_FALSE(settings.IsInited());
    EXPECT_EQ(settings.GetSfxVolume(), 50);
    EXPECT_EQ(settings.LoadReport().problem, SUserFileReport::kRefused);
    EXPECT_FALSE(settings.Save());
    // The second call is there for the count below: each save fails, but the log tells the reason
    // once.
    EXPECT_FALSE(settings.Save());
    EXPECT_EQ(files.writes, 0);
    int told = 0;
    for (const std::string& line : log.Lines()) told += line.find("not written: the file found at start") != std::string::npos;
    EXPECT_EQ(told, 1) << "the kept file is told once a run";
    EXPECT_EQ(files.files[kFile], image);
  }
  // Bytes beyond the largest file the format holds: not a settings file; kept aside, what its
  // start gives is used.
  files.refused.clear();
  // The padding alone is as long as the limit, so the total exceeds it whatever the limit is.
  files.files[kFile] = image + std::string(TZRGameSettings::kMaxFileSize, '\x07');
  TZRGameSettings settings(host);
  EXPECT_EQ(settings.Load(), TZRGameSettings::ELoad::kDamaged);
  EXPECT_STREQ(settings.GetCurrentProfileName().CStr(), "Bob");
  EXPECT_EQ(files.setAside[kFile + ".bad"].size(), image.size() + TZRGameSettings::kMaxFileSize);
  // Saving is allowed again because the oversized original was moved away whole.
  EXPECT_TRUE(settings.Save());
  // When it cannot be moved aside it stays as it was.
  files.files[kFile] = image.substr(0, 5);
  files.failSetAside = true;
  // A new object is needed, since the earlier one has already loaded and saved. With the damaged
  // file still in place, keptAs stays empty and Save must refuse.
  TZRGameSettings stuck(host);
  EXPECT_EQ(stuck.Load(), TZRGameSettings::ELoad::kDamaged);
  EXPECT_EQ(stuck.LoadReport().keptAs.Length(), 0);
  EXPECT_FALSE(stuck.Save());
  EXPECT_EQ(files.files[kFile], image.substr(0, 5));
}

TEST_F(Settings, TheRunningTimeIsWrittenSaturatedAndAFailedWriteIsReported) {
  TZRGameSettings settings(host);
  // 2 to the power 40 does not fit in 32 bits, so 2147483647 is written. The cast comes before the
  // shift because shifting a plain int that far is undefined.
  settings.SetRunningTime(int64_t(1) << 40);
  EXPECT_TRUE(settings.Save());
  // Offset 2 skips the zero length of the empty name and the full-screen byte. The 11 bytes are
  // the digit count, 0A, and ten digits.
  EXPECT_EQ(files.files[kFile].substr(2, 11), std::string("\x0A" "2147483647", 11));
  files.failWrites = true;
  TDebugLogCapture log;
  EXPECT_FALSE(settings.Save());
  EXPECT_TRUE(log.Contains("user:settings.cfg: could not be written"));
}

TEST_F(Settings, SetCurrProfileWritesBothFilesOrOnlyTheSettings) {
  ASSERT_TRUE(profiles.Add("Ann"));
  TZRGameSettings settings(host);
  settings.SetCurrProfile("Ann");
  EXPECT_STREQ(settings.GetCurrentProfileName().CStr(), "Ann");
  EXPECT_EQ(profiles.GetCurrentIndex(), 0);
  EXPECT_EQ(files.files.count("user:profiles.dat"), 1u);
  EXPECT_EQ(files.files[kFile].substr(0, 4), "\x03" "Ann");

  // Emptied so that the checks below see only what the next call writes.
  files.files.clear();
  settings.SetCurrProfile("Nobody");
  // An unknown name selects no profile, index -1, and the looked-up default name is stored
  // instead. Its length byte is hex 13: 8 characters of prefix plus 11 of label make 19.
  EXPECT_STREQ(settings.GetCurrentProfileName().CStr(), "text of defaultname");
  EXPECT_EQ(profiles.GetCurrentIndex(), -1);
  EXPECT_EQ(files.files.count("user:profiles.dat"), 0u);
  EXPECT_EQ(files.files[kFile].substr(0, 20), "\x13" "text of defaultname");
}

TEST_F(Settings, VolumesAreWholePerCentAndReachTheChannels) {
  struct Case {
    // 0.999 must give 99, which rules out rounding to nearest. 0.29f is stored slightly below
    // 0.29, so cutting off the exact product would give 28, not 29. Values outside 0 to 1 are
    // clamped.
    float volume;
    int percent;
  } cases[] = {{0.999f, 99}, {1.0f, 100}, {0.29f, 29}, {0.57f, 57}, {0.0f, 0}, {1.5f, 100}, {-0.2f, 0}};
  TZRGameSettings settings(host);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.volume);
    settings.SetSfxVolume(c.volume);
    settings.SetMusicVolume(c.volume);
    EXPECT_EQ(settings.GetSfxVolume(), c.percent);
    EXPECT_EQ(settings.GetMusicVolume(), c.percent);
  }
  // Every value a slider shows as n / 100 comes back as n.
  for (int n = 0; n <= 100; ++n) EXPECT_EQ(VolumeToPercent(static_cast<float>(n) / 100.0f), n);
  settings.SetSfxVolume(0.25f);
  EXPECT_FLOAT_EQ(sound.GetBaseVolume(3), 0.25f);
  settings.ToggleMute();
  EXPECT_TRUE(settings.IsMuted());
  // Muting acts on the backend's master volume.
  EXPECT_EQ(backend.master, 0.0f);
}

TEST_F(Settings, ScriptFunctionsReachTheSettingsOfTheMoment) {
  TScript script;
  // Registered before any settings object exists and never again, so the functions must look up
  // the current object at each call.
  TZRGameSettings::RegisterScriptFunctions(script.GetState());
  auto run = [&](const char* text) {
    script.DoLuaString(text, -1, 1);
    return script.PopString();
  };
  // No settings object: the functions answer safely.
  EXPECT_STREQ(run("return tostring(SettingsInited())").CStr(), "false");
  run("SetCurrProfile('Ann')");
  TZRGameSettings::Create(host);
  ASSERT_TRUE(profiles.Add("Ann"));
  EXPECT_STREQ(run("return tostring(SettingsInited())").CStr(), "false");
  EXPECT_STREQ(run("return tostring(GetNumUsers())").CStr(), "1");
  // Names are compared with regard to case.
  EXPECT_STREQ(run("return tostring(IsNameInUse('Ann')) .. tostring(IsNameInUse('ann'))").CStr(), "truefalse");
  run("SetCurrProfile('Ann')");
  EXPECT_EQ(profiles.GetCurrentIndex(), 0);
  // SetCurrProfile has already written the settings file; without this the count below would not
  // prove that SaveSettings writes it.
  files.files.clear();
  run("SaveSettings()");
  EXPECT_EQ(files.files.count(kFile), 1u);
  // No file was ever loaded here; writing one is enough to count as initialised.
  EXPECT_STREQ(run("return tostring(SettingsInited())").CStr(), "true");
  TZRGameSettings::Destroy();
  EXPECT_STREQ(run("return tostring(SettingsInited())").CStr(), "false");
}

}  // namespace
