// The shell's one way to the string table: the table's text, its missing mark, and the label
// itself where no table is loaded.
#include <gtest/gtest.h>

#include "core/base/tstringtable.h"
#include "game/shell/main/shelltext.h"
#include "tests/support/fakeplatform.h"

namespace {

TEST(ShellText, TheTableTextItsMissingMarkOrTheLabelWithoutATable) {
  testsupport::TFakePlatformScope platform;
  EXPECT_STREQ(ShellText("save_notice_failed", "/u/p.dat", "full").CStr(), "save_notice_failed");

  TStringTable table;
  ASSERT_TRUE(table.Load(TString("::") + MG_SOURCE_DIR + "/assets/strings.xml"));
  table.quiet = true;
  platform.Backend().strings = &table;
  EXPECT_STREQ(ShellText("welcome", "Ann").CStr(), "Welcome, Ann!");
  EXPECT_STREQ(ShellText("save_notice_failed", "/u/p.dat", "full").CStr(),
               "Your progress cannot be saved: /u/p.dat could not be written (full). The game keeps trying and "
               "tells you when saving works again.");
  EXPECT_STREQ(ShellText("no_such_label").CStr(), TStringTable::kMissing);
}

}  // namespace
