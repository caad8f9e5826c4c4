// Command-line switches: whole words only, quoted values, "options=" pairs and the keys they may not set,
// the cheat code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/tplatform.h"
#include "core/base/tsettings.h"
#include "win32/platform/frameworkmain.h"

namespace {

// A switch is looked for only where a word begins. One ending in '=' matches as a prefix, so
// "-pq=" is found in "-pq=1"; any other must fill the word, so "-rel" is not found in "-release".
// A quote before the word does not hide it.
TEST(CommandLine, SwitchesMatchWholeWordsOnly) {
  struct Case {
    const char* line;
    const char* switchText;
    bool found;
  } cases[] = {
      {"-rel", "-rel", true},
      {"--multiple -rel", "-rel", true},
      {"-wd=/x/my-relics", "-rel", false},
      {"-release", "-rel", false},
      {"--multiplex", "--multiple", false},
      {"a --multiple b", "--multiple", true},
      {"-pq=1", "-pq=", true},
      {"x-pq=1", "-pq=", false},
      {"\"--stringtest\"", "--stringtest", true},
      {"", "-vuk", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(HasCommandLineSwitch(c.line, c.switchText), c.found);
  }
}

// The value ends at the first blank outside quotes, and the quotes are dropped. An absent switch
// and one with nothing after its '=' both give an empty string.
TEST(CommandLine, ValuesRunToTheEndOfTheirWord) {
  struct Case {
    const char* line;
    const char* switchText;
    const char* value;
  } cases[] = {
      {"-url=http://a.example/x --multiple", "-url=", "http://a.example/x"},
      {"-wd=\"/tmp/my folder\" -rel", "-wd=", "/tmp/my folder"},
      {"-wd=/plain", "-wd=", "/plain"},
      {"x-url=nope", "-url=", ""},
      {"-url=", "-url=", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_STREQ(CommandLineValue(c.line, c.switchText).CStr(), c.value);
  }
}

// Quotes go after the '=', not before the switch, so the word still begins with "-wd=" and the
// lookup can read back the same path.
TEST(CommandLine, ArgumentsWithBlanksSurviveTheJoin) {
  const TString line = JoinCommandLine({"-wd=/tmp/my folder", "--multiple", "two words"});
  EXPECT_STREQ(line.CStr(), "-wd=\"/tmp/my folder\" --multiple \"two words\"");
  EXPECT_STREQ(CommandLineValue(line, "-wd=").CStr(), "/tmp/my folder");
  EXPECT_TRUE(HasCommandLineSwitch(line, "--multiple"));
}

class OptionsTest : public ::testing::Test {
 protected:
  // The settings are one instance shared by the whole process, so pairs left here would reach
  // later tests.
  void TearDown() override { TSettings::Instance().Clear(); }
};

// A blank separates pairs as '&' does, so "a=1 b=2" stores both, but a blank right after
// "options=" ends the list. A piece without '=', such as "--multiple", adds nothing.
TEST_F(OptionsTest, PairsBecomeSettings) {
  struct Case {
    const char* line;
    std::vector<std::pair<const char*, const char*>> stored;
  } cases[] = {
      {"options=a=1&b=2", {{"a", "1"}, {"b", "2"}}},
      {"options=vsync=1&verbosedebug=1 --multiple", {{"vsync", "1"}, {"verbosedebug", "1"}}},
      {"options=a=1 b=2", {{"a", "1"}, {"b", "2"}}},
      {"options=a", {}},
      {"options= a=1", {}},
      {"xoptions=a=1", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // TearDown runs once after the whole table; without this the size would include the previous
    // case's pairs.
    TSettings::Instance().Clear();
    StoreCommandLineOptions(c.line);
    EXPECT_EQ(TSettings::Instance().Size(), c.stored.size());
    for (const auto& [key, value] : c.stored) EXPECT_STREQ(GetConfig(key, "missing").CStr(), value);
  }
}

// The accepted key comes last, which shows that a refused key is skipped and does not stop the
// rest.
TEST_F(OptionsTest, FrameworkKeysCannotBeSetFromTheCommandLine) {
  StoreCommandLineOptions("options=cheatmode=1&computerid=abc&encryptionkey=k&gamename=x");
  EXPECT_STREQ(GetConfig("cheatmode", "unset").CStr(), "unset");
  EXPECT_STREQ(GetConfig("computerid", "unset").CStr(), "unset");
  EXPECT_STREQ(GetConfig("encryptionkey", "unset").CStr(), "unset");
  EXPECT_STREQ(GetConfig("gamename", "unset").CStr(), "x");
}

TEST(CommandLine, CheatCodeIsTheWordAfterTheSwitch) {
  EXPECT_STREQ(CheatCodeFromCommandLine("--cheat ABC def").CStr(), "ABC");
  EXPECT_STREQ(CheatCodeFromCommandLine("--cheat=XYZ").CStr(), "XYZ");
  EXPECT_STREQ(CheatCodeFromCommandLine("-rel --cheat").CStr(), "");
  EXPECT_STREQ(CheatCodeFromCommandLine("--cheater ABC").CStr(), "");
}

// The word after "--cheat" belongs to it and is not reported, and "--cheat" alone is still known.
// "fps=1" needs its "options=" prefix, and "-wd" its '='.
TEST(CommandLine, UnknownSwitchesAreFound) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> unknown;
  } cases[] = {
      {{"--multiple", "-wd=/x", "options=fps=1", "--cheat", "CODE", "--version"}, {}},
      {{"--cheat=CODE", "-rel", "-url=http://a.example", "-pq=1"}, {}},
      {{"--multipl", "fps=1", "-wd"}, {"--multipl", "fps=1", "-wd"}},
      {{"--help", "--fullscreen", "--cheat"}, {"--fullscreen"}},
  };
  for (const Case& c : cases) EXPECT_EQ(UnknownSwitches(c.arguments), c.unknown);
}

TEST(CommandLine, HelpNamesTheVersionSwitchAndTheOverlayKey) {
  const std::string help = CommandLineHelp();
  for (const char* text : {"--version", "Alt+F1", "options=fps=1", "--multiple"})
    EXPECT_NE(help.find(text), std::string::npos) << text;
}

}  // namespace
