// Tests of the settings store and the side effects of storing keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/tsettings.h"

namespace {

// The settings store is a single instance shared by the whole program, so it is emptied on both
// sides of a test. Hooks are handled separately: a test that installs one also removes it.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { TSettings::Instance().Clear(); }
  void TearDown() override { TSettings::Instance().Clear(); }
};

TEST_F(SettingsTest, GetConfigGivesTheDefaultUntilStoredThenTheValueEvenWhenEmpty) {
  EXPECT_STREQ(GetConfig("gamename", "fallback").CStr(), "fallback");
  SetConfig("gamename", "Velmora");
  EXPECT_STREQ(GetConfig("gamename", "fallback").CStr(), "Velmora");
  // An empty value counts as stored, so the default no longer applies.
  SetConfig("gamename", "");
  EXPECT_STREQ(GetConfig("gamename", "fallback").CStr(), "");
  // Reading never inserts.
  GetConfig("neverstored", "x");
  EXPECT_FALSE(TSettings::Instance().Has("neverstored"));
}

TEST_F(SettingsTest, IsEnabledReadsTheValueAsAnInteger) {
  struct Case {
    const char* value;
    bool enabled;
  };
  // The leading integer decides, and a value is on when that is not zero: "7abc" reads as 7, while
  // "abc" and the empty text read as 0.
  const Case cases[] = {{"1", true}, {"12", true}, {"-1", true}, {"7abc", true},
                        {"", false}, {"0", false}, {"abc", false}, {" 0", false}};
  for (const Case& c : cases) {
    SetConfig("flag", c.value);
    EXPECT_EQ(IsEnabled("flag"), c.enabled) << "value '" << c.value << "'";
  }
  EXPECT_FALSE(IsEnabled("missing"));
}

// A switch kept between draws follows every way the store changes.
TEST_F(SettingsTest, AKeptSwitchFollowsTheStore) {
  TEnabledSetting flag("flag");
  EXPECT_FALSE(flag.Get());
  SetConfig("flag", "1");
  EXPECT_TRUE(flag.Get());
  EXPECT_TRUE(flag.Get());
  // Writes through the reference and not through SetConfig, so the kept switch has to notice this
  // way of changing the store as well.
  TSettings::Instance().Lookup("flag") = TString("0");
  EXPECT_FALSE(flag.Get());
  SetConfig("flag", "2");
  TSettings::Instance().Clear();
  EXPECT_FALSE(flag.Get());
}

TEST_F(SettingsTest, KeysAreCaseSensitiveAndOrdered) {
  SetConfig("b", "2");
  SetConfig("a", "1");
  SetConfig("B", "3");
  EXPECT_STREQ(GetConfig("B").CStr(), "3");
  EXPECT_STREQ(GetConfig("b").CStr(), "2");
  // a, b and B are three separate entries.
  EXPECT_EQ(TSettings::Instance().Size(), 3u);
}

TEST_F(SettingsTest, StoringACheatKeyCreatesTheOtherAsEmpty) {
  SetConfig("encryptionkey", "somekey");
  EXPECT_TRUE(TSettings::Instance().Has("cheatcode"));
  // The default is not returned because the partner key now exists with an empty value.
  EXPECT_STREQ(GetConfig("cheatcode", "default").CStr(), "");
  // No code: the cheat mode is left alone.
  EXPECT_FALSE(TSettings::Instance().Has("cheatmode"));
}

TEST_F(SettingsTest, LegacyLineWrapTurnsOnWhateverTheValue) {
  std::vector<std::string> seen;
  SetSettingHook("legacylinewrap", [&](const TString& value) { seen.push_back(value.CStr()); });
  // Even "0" turns the wrap on, while the hook still receives the text as it was given.
  SetConfig("legacylinewrap", "0");
  EXPECT_TRUE(IsLegacyLineWrapRequested());
  EXPECT_EQ(seen, std::vector<std::string>{"0"});
  // The hook refers to the local list above, so it must go before the test ends.
  SetSettingHook("legacylinewrap", nullptr);
}

TEST_F(SettingsTest, OwnerHooksRunAfterTheValueIsStoredAndCanBeRemoved) {
  std::vector<std::string> seen;
  SetSettingHook("vsync", [&](const TString& value) {
    // The new value is already readable from inside the hook.
    seen.push_back(std::string(value.CStr()) + "/" + GetConfig("vsync").CStr());
  });
  SetConfig("vsync", "1");
  SetConfig("viewportscale", "2.5");  // no hook installed: just stored
  SetSettingHook("vsync", nullptr);
  SetConfig("vsync", "0");
  // The parts are the value handed over and the value read from the store. The later "0" is
  // missing because the hook was already removed.
  EXPECT_EQ(seen, std::vector<std::string>{"1/1"});
  EXPECT_STREQ(GetConfig("viewportscale").CStr(), "2.5");
}

TEST_F(SettingsTest, AHookMayRemoveItselfWhileItRuns) {
  int calls = 0;
  SetSettingHook("memorymax", [&](const TString&) {
    ++calls;
    // Replaces the function while its body is still running, so the captured counter is raised
    // before this and not touched after it.
    SetSettingHook("memorymax", nullptr);
  });
  SetConfig("memorymax", "100000000");
  SetConfig("memorymax", "5");
  EXPECT_EQ(calls, 1);
}

TEST_F(SettingsTest, CommandLinePairsMayNotSetTheFrameworksOwnKeys) {
  // encryptionkey is refused although its partner cheatcode is accepted below.
  for (const char* key : {"cheatmode", "computerid", "encryptionkey"}) EXPECT_FALSE(IsCommandLineSettingAllowed(key)) << key;
  for (const char* key : {"vsync", "cheatcode", "gamename"}) EXPECT_TRUE(IsCommandLineSettingAllowed(key)) << key;
}

}  // namespace
