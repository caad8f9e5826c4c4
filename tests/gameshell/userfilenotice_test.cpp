// The player's notice on a damaged or unreadable profiles or settings file: what it says for each
// case, and the script function that gives it once.
#include <gtest/gtest.h>

#include "core/base/tstringtable.h"
#include "core/script/tscript.h"
#include "game/shell/profiles/tzrprofilemanager.h"
#include "game/shell/profiles/userfilenotice.h"
#include "game/shell/screens/gamescriptfunctions.h"

namespace {

// Shows each text as its label with the parameters in brackets.
TString Shown(const char* label, const TString& p1, const TString& p2) {
  return TString::Format("%s[%s|%s]", label, p1.CStr(), p2.CStr());
}

SUserFileReport Report(SUserFileReport::EProblem problem, int recovered, const char* keptAs, const char* why = "") {
  SUserFileReport r;
  r.problem = problem;
  r.recovered = recovered;
  r.where = "/home/p/profiles.dat";
  r.keptAs = keptAs;
  r.why = why;
  return r;
}

TEST(UserFileNotice, SaysWhatHappenedHowManyWereRecoveredAndWhereTheFileIsKept) {
  const SUserFileReport none;
  struct Case {
    const char* what;
    SUserFileReport profiles, settings;
    const char* said;
  } cases[] = {
      {"nothing wrong", none, none, ""},
      {"two of three recovered", Report(SUserFileReport::kDamaged, 2, "/home/p/profiles.dat.bad"), none,
       "userfile_profiles_damaged[userfile_recovered_many[2|]|/home/p/profiles.dat.bad]"},
      {"one recovered", Report(SUserFileReport::kDamaged, 1, "/b"), none,
       "userfile_profiles_damaged[userfile_recovered_one[|]|/b]"},
      {"none recovered", Report(SUserFileReport::kDamaged, 0, "/b"), none,
       "userfile_profiles_damaged[userfile_recovered_none[|]|/b]"},
      {"damaged and not moved", Report(SUserFileReport::kDamaged, 0, ""), none,
       "userfile_profiles_stuck[userfile_recovered_none[|]|/home/p/profiles.dat]"},
      {"unreadable", Report(SUserFileReport::kRefused, 0, "", "cannot be read (Permission denied)"), none,
       "userfile_profiles_refused[/home/p/profiles.dat|cannot be read (Permission denied)]"},
      {"settings damaged", none, Report(SUserFileReport::kDamaged, 0, "/s.bad"), "userfile_settings_damaged[/s.bad|]"},
      {"settings not moved", none, Report(SUserFileReport::kDamaged, 0, ""),
       "userfile_settings_stuck[/home/p/profiles.dat|]"},
      {"both", Report(SUserFileReport::kDamaged, 1, "/b"), Report(SUserFileReport::kRefused, 0, "", "is a folder, not a file"),
       "userfile_profiles_damaged[userfile_recovered_one[|]|/b] "
       "userfile_settings_refused[/home/p/profiles.dat|is a folder, not a file]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_STREQ(ComposeUserFileNotice(c.profiles, c.settings, Shown).CStr(), c.said);
  }
}

TEST(UserFileNotice, TheShippedStringTableHoldsEveryText) {
  TStringTable table;
  ASSERT_TRUE(table.Load(TString("::") + MG_SOURCE_DIR + "/assets/strings.xml"));
  auto text = [&](const char* label, const TString& p1, const TString& p2) {
    return table.GetString(label, p1, p2);
  };
  SUserFileReport damaged = Report(SUserFileReport::kDamaged, 2, "/home/p/profiles.dat.bad");
  EXPECT_STREQ(ComposeUserFileNotice(damaged, SUserFileReport(), text).CStr(),
               "The players' file was damaged. 2 players were recovered. The damaged file is kept as "
               "/home/p/profiles.dat.bad.");
  SUserFileReport refused = Report(SUserFileReport::kRefused, 0, "", "cannot be read (Permission denied)");
  EXPECT_STREQ(ComposeUserFileNotice(refused, SUserFileReport(), text).CStr(),
               "The players' file /home/p/profiles.dat cannot be read (Permission denied). It is left as it is, and "
               "no player can be saved in this session.");
  for (auto problem : {SUserFileReport::kDamaged, SUserFileReport::kRefused})
    for (int recovered : {0, 1, 3})
      for (const char* kept : {"", "/k"}) {
        const SUserFileReport r = Report(problem, recovered, kept, "why");
        EXPECT_EQ(ComposeUserFileNotice(r, r, text).Find("#####"), -1) << problem << recovered << kept;
      }
}

TEST(UserFileNotice, TheScriptFunctionGivesTheNoticeOnceThenNil) {
  TScript script;
  RegisterGameScriptFunctions(script.GetState());
  auto run = [&](const char* text) {
    script.DoLuaString(text, -1, 1);
    return script.PopString();
  };
  TZRProfileManager::Get().Clear();
  EXPECT_STREQ(run("return tostring(GetUserFileNotice())").CStr(), "nil");
  TZRProfileManager::Get().LoadReport() = Report(SUserFileReport::kDamaged, 2, "/b");
  EXPECT_STREQ(run("return type(GetUserFileNotice())").CStr(), "string");
  EXPECT_STREQ(run("return tostring(GetUserFileNotice())").CStr(), "nil");
  TZRProfileManager::Get().Clear();
}

}  // namespace
