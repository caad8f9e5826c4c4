// The player's notice on a damaged or unreadable profiles or settings file: what it says for each
// case, and the script function that gives it once.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "core/base/debuglog.h"

#include "core/base/tstringtable.h"
#include "core/script/tscript.h"
#include "game/shell/profiles/tzrprofilemanager.h"
#include "game/shell/profiles/userfilenotice.h"
#include "game/shell/screens/gamescriptfunctions.h"
#include "game/shell/screens/screenflow.h"
#include "game/shell/screens/tzrnoticebanner.h"
#include "platform/os/durablefile.h"
#include "tests/gameshell/shellfixtures.h"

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

SUserFileReport Folder(const char* why) {
  SUserFileReport r;
  r.problem = SUserFileReport::kRefused;
  r.where = "/home/p";
  r.why = why;
  return r;
}

TEST(UserFileNotice, SaysWhatHappenedHowManyWereRecoveredAndWhereTheFileIsKept) {
  const SUserFileReport none;
  struct Case {
    const char* what;
    SUserFileReport profiles, settings, folder;
    const char* said;
  } cases[] = {
      {"nothing wrong", none, none, none, ""},
      {"two of three recovered", Report(SUserFileReport::kDamaged, 2, "/home/p/profiles.dat.bad"), none, none,
       "userfile_profiles_damaged[userfile_recovered_many[2|]|/home/p/profiles.dat.bad]"},
      {"one recovered", Report(SUserFileReport::kDamaged, 1, "/b"), none, none,
       "userfile_profiles_damaged[userfile_recovered_one[|]|/b]"},
      {"none recovered", Report(SUserFileReport::kDamaged, 0, "/b"), none, none,
       "userfile_profiles_damaged[userfile_recovered_none[|]|/b]"},
      {"damaged and not moved", Report(SUserFileReport::kDamaged, 0, ""), none, none,
       "userfile_profiles_stuck[userfile_recovered_none[|]|/home/p/profiles.dat]"},
      {"unreadable", Report(SUserFileReport::kRefused, 0, "", "cannot be read (Permission denied)"), none, none,
       "userfile_profiles_refused[/home/p/profiles.dat|cannot be read (Permission denied)]"},
      {"settings damaged", none, Report(SUserFileReport::kDamaged, 0, "/s.bad"), none,
       "userfile_settings_damaged[/s.bad|]"},
      {"settings not moved", none, Report(SUserFileReport::kDamaged, 0, ""), none,
       "userfile_settings_stuck[/home/p/profiles.dat|]"},
      {"both", Report(SUserFileReport::kDamaged, 1, "/b"), Report(SUserFileReport::kRefused, 0, "", "is a folder, not a file"),
       none,
       "userfile_profiles_damaged[userfile_recovered_one[|]|/b] "
       "userfile_settings_refused[/home/p/profiles.dat|is a folder, not a file]"},
      {"a folder that takes no file", none, none, Folder("Read-only file system"),
       "userfolder_refused[/home/p|Read-only file system]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_STREQ(ComposeUserFileNotice(c.profiles, c.settings, c.folder, Shown).CStr(), c.said);
  }
}

TEST(UserFileNotice, TheShippedStringTableHoldsEveryText) {
  TStringTable table;
  ASSERT_TRUE(table.Load(TString("::") + MG_SOURCE_DIR + "/assets/strings.xml"));
  auto text = [&](const char* label, const TString& p1, const TString& p2) {
    return table.GetString(label, p1, p2);
  };
  SUserFileReport damaged = Report(SUserFileReport::kDamaged, 2, "/home/p/profiles.dat.bad");
  EXPECT_STREQ(ComposeUserFileNotice(damaged, SUserFileReport(), SUserFileReport(), text).CStr(),
               "The players' file was damaged. 2 players were recovered. The damaged file is kept as "
               "/home/p/profiles.dat.bad.");
  SUserFileReport refused = Report(SUserFileReport::kRefused, 0, "", "cannot be read (Permission denied)");
  EXPECT_STREQ(ComposeUserFileNotice(refused, SUserFileReport(), SUserFileReport(), text).CStr(),
               "The players' file /home/p/profiles.dat cannot be read (Permission denied). It is left as it is, and "
               "no player can be saved in this session.");
  for (auto problem : {SUserFileReport::kDamaged, SUserFileReport::kRefused})
    for (int recovered : {0, 1, 3})
      for (const char* kept : {"", "/k"}) {
        const SUserFileReport r = Report(problem, recovered, kept, "why");
        EXPECT_EQ(ComposeUserFileNotice(r, r, r, text).Find("#####"), -1) << problem << recovered << kept;
      }
}

TEST(UserFileNotice, TheShippedStringTableHoldsThePlayNotices) {
  TStringTable table;
  ASSERT_TRUE(table.Load(TString("::") + MG_SOURCE_DIR + "/assets/strings.xml"));
  for (const char* label : {"userfolder_refused", "save_notice_failed", "save_notice_works", "progress_kept_aside",
                            "progress_held", "profiles_changed_elsewhere"}) {
    const TString text = table.GetString(label, "P1", "P2");
    EXPECT_EQ(text.Find("#####"), -1) << label;
    EXPECT_EQ(text.Find("%"), -1) << label;
  }
  EXPECT_STREQ(table.GetString("save_notice_failed", "/u/profiles.dat", "No space left on device").CStr(),
               "Your progress cannot be saved: /u/profiles.dat could not be written (No space left on device). The "
               "game keeps trying and tells you when saving works again.");
}

// The save notices: the first failure while all was written, nothing more while any file still
// fails, and once when none does; a start that already said nothing can be saved says no more
// about the failures, but still says when saving works.
TEST(PlayerNotices, AFailingSaveIsToldOnceAndSavingThatWorksAgainOnce) {
  TZRPlayerNotices notices;
  notices.SetText([](const char* label, const TString& p1, const TString& p2) {
    return TString::Format("%s[%s|%s]", label, p1.CStr(), p2.CStr());
  });
  auto all = [&notices] {
    std::string said;
    for (TString t = notices.Take(); t.Length(); t = notices.Take()) said += std::string(t.CStr()) + ";";
    return said;
  };
  notices.Saved("/p", true, "");
  EXPECT_EQ(all(), "");
  notices.Saved("/p", false, "No space left on device");
  notices.Saved("/p", false, "No space left on device");
  notices.Saved("/s", false, "No space left on device");
  EXPECT_EQ(all(), "save_notice_failed[/p|No space left on device];");
  EXPECT_TRUE(notices.IsFailing());
  notices.Saved("/p", true, "");
  EXPECT_EQ(all(), "") << "the settings still fail";
  notices.Saved("/s", true, "");
  EXPECT_EQ(all(), "save_notice_works[|];");
  EXPECT_FALSE(notices.IsFailing());
  notices.Saved("/p", false, "Permission denied");
  EXPECT_EQ(all(), "save_notice_failed[/p|Permission denied];");
  notices.Reset();
  notices.FailingToldAtStart();
  notices.Saved("/p", false, "Read-only file system");
  EXPECT_EQ(all(), "");
  notices.Saved("/p", true, "");
  EXPECT_EQ(all(), "save_notice_works[|];");
}

// The start's trial write in the player's folder: a folder that takes no new file is logged and
// told at start, and the save failures after it are not told again. The trial goes through the
// durable-file writer's fault hook, so the test holds for a process that permissions do not stop.
TEST(PlayerNotices, AFolderThatTakesNoFileIsFoundAtStart) {
  gameshell::TUserFolder folder;
  TZRDiskUserFiles disk;
  TZRPlayerNotices::Get().Reset();
  EXPECT_TRUE(CheckUserFolder(disk));
  EXPECT_EQ(TZRPlayerNotices::Get().FolderReport().problem, SUserFileReport::kNone);
  EXPECT_TRUE(std::filesystem::is_empty(folder.path)) << "the trial leaves nothing behind";
  plat::DurableFile::SetFaultHook([](plat::DurableFile::Step, const std::string&) { return EROFS; });
  TDebugLogCapture log;
  EXPECT_FALSE(CheckUserFolder(disk));
  EXPECT_TRUE(log.Contains("takes no new file (Read-only file system): no profile, progress or setting of this "
                           "session can be saved"));
  EXPECT_STREQ(TZRPlayerNotices::Get().FolderReport().where.CStr(), folder.path.c_str());
  TZRProfileManager::Get().Clear();
  EXPECT_NE(TakeUserFileNotice(Shown).Find("userfolder_refused["), -1);
  EXPECT_STREQ(TakeUserFileNotice(Shown).CStr(), "");
  TZRPlayerNotices::Get().Saved("/p", false, "Read-only file system");
  EXPECT_FALSE(TZRPlayerNotices::Get().HasWaiting());
  plat::DurableFile::SetFaultHook(nullptr);
  TZRPlayerNotices::Get().Reset();
  TZRPlayerNotices::Get().FolderReport() = SUserFileReport();
}

// The banner shows each waiting notice for its time, one after another, then nothing.
TEST(PlayerNotices, TheBannerShowsEachNoticeForItsTimeInTurn) {
  TZRPlayerNotices& notices = TZRPlayerNotices::Get();
  notices.Reset();
  notices.SetText([](const char* label, const TString&, const TString&) { return TString(label); });
  TZRNoticeBanner banner;
  EXPECT_STREQ(banner.Update(100).CStr(), "");
  notices.Queue("first");
  notices.Queue("second");
  EXPECT_STREQ(banner.Update(1000).CStr(), "first");
  EXPECT_STREQ(banner.Update(1000 + TZRNoticeBanner::kShowMs - 1).CStr(), "first");
  EXPECT_STREQ(banner.Update(1000 + TZRNoticeBanner::kShowMs).CStr(), "second");
  EXPECT_STREQ(banner.Update(1000 + 2 * TZRNoticeBanner::kShowMs).CStr(), "");
  EXPECT_FALSE(notices.HasWaiting());
  notices.SetText(nullptr);
}

TEST(UserFileNotice, TheScriptFunctionGivesTheNoticeOnceThenNil) {
  TScript script;
  TZRScreenFlow flow;
  RegisterGameScriptFunctions(script.GetState(), flow);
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
