// Tests of the string table: reading spreadsheet rows, formatting, overrides from the user and common folders.
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <utility>
#include <vector>

#include "core/base/debuglog.h"
#include "core/base/resolvepath.h"
#include "core/base/tsettings.h"
#include "core/base/tstringtable.h"
#include "core/base/txmlnode.h"

namespace {

// Builds a row whose first cell is the label and whose second is the text. Both go in unescaped,
// so a caller writes entities such as &amp; itself. The attributes on the tags make the reader
// cope with more than bare tag names.
std::string Row(const std::string& label, const std::string& text)
{
  return "<Row ss:Index=\"1\"><Cell><Data ss:Type=\"String\">" + label +
         "</Data></Cell><Cell ss:StyleID=\"s1\"><Data ss:Type=\"String\">" + text + "</Data></Cell></Row>\n";
}

std::string Sheet(const std::string& rows)
{
  return "<?xml version=\"1.0\"?>\n<Workbook><Worksheet><Table>\n" + rows + "</Table></Worksheet></Workbook>\n";
}

// The fixture loads one sheet of sample rows before each test. Tests add further files through
// File(), which also notes the name so that TearDown can take it out of the shared asset paths.
class StringTableTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // The settings outlive a test, and a leftover "1" would mask the texts the tests compare.
    SetConfig("stringtest", "0");
    const std::string rows = Row("SCORE", "Score: %1% points") + Row("PCT", "100%% sure") +
                             Row("TAIL", "ends with %") + Row("SALE", "50% off") + Row("NAME", "Velma") +
                             Row("HELLO", "Hello %NAME%!") + Row("MARKED", "has %1% inside") +
                             Row("GREETING", "Hello World") + Row("BYREF", "[%1%]") + Row("ZERO", "%0%") +
                             Row("SIXTH", "%6%") + Row("LINES", "a&#10;b &amp; c") + Row("UNKNOWN", "%NOPE%");
    ASSERT_TRUE(table.Load(File("stringtest/strings.xml", Sheet(rows))));
  }
  void TearDown() override
  {
    SetConfig("stringtest", "0");
    // Keys are removed in lower case, whatever the spelling used at registration. This happens
    // while files_ still holds the bytes the registrations point to.
    for (const auto& f : files_)
      RemoveAssetPath(TString(f.first.c_str()).ToLower());
  }
  // A memory file for this test; list nodes keep the bytes in place while registered.
  TString File(const std::string& name, std::string bytes)
  {
    files_.emplace_back(name, std::move(bytes));
    // Takes the address from the list node, since the argument has been moved from by now.
    RegisterMemoryFile(name.c_str(), files_.back().second.data(), static_cast<uint32_t>(files_.back().second.size()));
    return name.c_str();
  }
  std::string Get(const char* label, const TString& p1 = TString(), const TString& p2 = TString())
  {
    return table.GetString(label, p1, p2).CStr();
  }

  TStringTable table;
  std::list<std::pair<std::string, std::string>> files_;
};

} // namespace

TEST_F(StringTableTest, FormatsParametersReferencesAndPercents)
{
  // A percent opens a reference that runs to the next percent: a number picks a parameter, other
  // text is looked up as a label, and two percents in a row give one. If a reference cannot be
  // resolved, the whole result is "#####", not just that part.
  const struct {
    const char* label;
    const char* p1;
    const char* expected;
    bool nonMatched;  // the "Non-matched percent" line is logged
  } cases[] = {
      {"SCORE", "120", "Score: 120 points", false},
      {"PCT", "", "100% sure", false},
      {"TAIL", "", "ends with %", true},
      {"SALE", "", "#####", true},             // " off" is looked up as a label
      {"HELLO", "", "Hello Velma!", false},    // label reference
      {"BYREF", "%MARKED%", "[has %1% inside]", false},  // a parameter naming a label: inserted unexpanded
      {"BYREF", "%%", "[%]", false},
      {"BYREF", "%x", "#####", false},         // any other two-byte parameter
      {"BYREF", "%abc", "#####", false},       // begins but does not end with "%"
      {"BYREF", "%MISSING%", "#####", false},
      {"BYREF", "plain", "[plain]", false},
      {"ZERO", "", "#####", false},
      {"SIXTH", "", "#####", false},           // GetString passes five parameters
      {"LINES", "", "a\nb & c", false},
      {"UNKNOWN", "", "#####", false},
      {"ABSENT", "", "#####", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " with " + c.p1);
    // A new capture per case keeps lines logged by earlier cases out of the checks.
    TDebugLogCapture log;
    EXPECT_EQ(Get(c.label, c.p1), c.expected);
    EXPECT_EQ(log.Contains("Non-matched percent (%) escape found in string"), c.nonMatched);
    // The line names the label that was asked for, not the part that failed: SALE is reported
    // although " off" is what was not found.
    EXPECT_EQ(log.Contains(" ##### : Missing string for label '" + std::string(c.label) + "'"),
              std::string(c.expected) == "#####");
  }
}

TEST_F(StringTableTest, FormatHonoursTheParameterCount)
{
  const TString parameters[2] = {"a", "b"};
  EXPECT_STREQ(table.Format("SCORE", 2, parameters).CStr(), "Score: a points");
  // With a count of 0, %1% is out of range even though the array holds a value.
  EXPECT_STREQ(table.Format("SCORE", 0, parameters).CStr(), "#####");
}

TEST_F(StringTableTest, QuietSilencesOnlyTheMissingLine)
{
  // SALE causes both kinds of line, so it shows that the percent line is still logged while the
  // other is silenced.
  table.quiet = true;
  TDebugLogCapture log;
  EXPECT_EQ(Get("ABSENT"), "#####");
  EXPECT_EQ(Get("SALE"), "#####");
  EXPECT_FALSE(log.Contains("Missing string"));
  EXPECT_TRUE(log.Contains("Non-matched percent"));
}

TEST_F(StringTableTest, StringTestMasksEveryNonBlankByte)
{
  SetConfig("stringtest", "1");
  EXPECT_EQ(Get("GREETING"), "xxxxx xxxxx");
  EXPECT_EQ(Get("ABSENT"), "#####");
  // The last letter takes two bytes in UTF-8, so "caf" plus that letter is masked with five x, not
  // four.
  table.AddFile(File("stringtest/utf8.xml", Sheet(Row("CAFE", "caf\xC3\xA9"))));
  EXPECT_EQ(Get("CAFE"), "xxxxx");
}

TEST_F(StringTableTest, RowsAndCellsAreScannedAsText)
{
  // The rows are bare text without a sheet around them, and still load. The four that count are
  // EMPTY2, the one with an empty label, FMT and SPACES.
  const std::string text = "<Row><Cell><Data>EMPTY2</Data></Cell></Row>"  // no second cell: empty text
                           "<Row><Cell>no data here</Cell></Row>"          // no cell: skipped
                           "<Row><Cell><Data></Data></Cell><Cell><Data>blank label</Data></Cell></Row>"
                           "<Row><Cell><Data>FMT</Data></Cell><Cell><Data><B>bold</B> rest</Data></Cell></Row>"
                           "<Row><Cell><Data>SPACES</Data></Cell><Cell><Data>  two  blanks </Data></Cell></Row>"
                           "<Row><Cell><Data>CUT";  // cell without a closing "<"
  const size_t before = table.Size();
  ASSERT_TRUE(table.AddFile(File("stringtest/rows.xml", text)));
  EXPECT_EQ(table.Size(), before + 4);
  EXPECT_TRUE(table.Has("EMPTY2"));
  EXPECT_EQ(Get("EMPTY2"), "");
  // An empty label is a key like others and can be asked for.
  EXPECT_EQ(Get(""), "blank label");
  EXPECT_EQ(Get("FMT"), "");  // formatting cuts the cell at its "<"
  EXPECT_EQ(Get("SPACES"), "  two  blanks ");
  EXPECT_FALSE(table.Has("CUT"));
}

TEST_F(StringTableTest, LaterFilesWinAndLoadStartsOver)
{
  EXPECT_TRUE(table.AddFile(File("stringtest/later.xml", Sheet(Row("NAME", "Marrow")))));
  // HELLO itself was not reloaded. Its reference to NAME is resolved at the time of the call, so
  // the newer text shows through.
  EXPECT_EQ(Get("HELLO"), "Hello Marrow!");
  EXPECT_TRUE(table.Load("stringtest/later.xml"));
  // Load empties the table first, so the rows from SetUp are gone. The failed AddFile that follows
  // leaves the table as it is.
  EXPECT_EQ(table.Size(), 1u);
  EXPECT_FALSE(table.AddFile("stringtest/absent.xml"));
  EXPECT_EQ(table.Size(), 1u);
}

TEST_F(StringTableTest, PackedFilesReadLikePlainOnesAndBadOnesChangeNothing)
{
  const std::string sheet = Sheet(Row("PACKED", "from a packed file"));
  // The name ends in plain .xml, so the packed form has to be recognised by the content.
  EXPECT_TRUE(table.AddFile(File("stringtest/packed.xml", PackZxml(sheet))));
  EXPECT_EQ(Get("PACKED"), "from a packed file");

  std::string broken = PackZxml(Sheet(Row("BROKEN", "never")));
  // Loses the last four bytes, which must make the file fail as a whole and add no row.
  broken.resize(broken.size() - 4);
  const size_t before = table.Size();
  TDebugLogCapture log;
  EXPECT_FALSE(table.AddFile(File("stringtest/broken.xml", broken)));
  EXPECT_EQ(table.Size(), before);
  EXPECT_TRUE(log.Contains("ZXML"));
}

TEST_F(StringTableTest, StartupFilesLetUserThenCommonOverride)
{
  File("strings.xml", Sheet(Row("WHO", "assets") + Row("BASE", "base") + Row("USERONLY", "assets")));
  File("user:strings_user.xml", Sheet(Row("WHO", "user") + Row("USERONLY", "user")));
  // This name and the one in a subfolder below must be passed over; if either were read from the
  // user folder, WHO would be wrong in a run without a common file.
  File("user:other.xml", Sheet(Row("WHO", "not a string file")));
  File("user:sub/strings.xml", Sheet(Row("WHO", "not directly in the folder")));
  // The name ends in .z but the content is plain text, and it is accepted all the same.
  File("common:string-common.xml.z", Sheet(Row("WHO", "common")));
  // A table of its own, so that the rows from SetUp do not mix with the start-up files.
  TStringTable startup;
  EXPECT_TRUE(startup.LoadStartupFiles());
  // The three files are applied in the order assets, user, common. WHO is in all of them and ends
  // as common, USERONLY stops at user, and BASE keeps the first text.
  EXPECT_STREQ(startup.GetString("WHO").CStr(), "common");
  EXPECT_STREQ(startup.GetString("USERONLY").CStr(), "user");
  EXPECT_STREQ(startup.GetString("BASE").CStr(), "base");
}

TEST_F(StringTableTest, CollectsFlashLabels)
{
  TStringTable flash;
  flash.AddFile(File("stringtest/flash.xml", Sheet(Row("flash01_02", "a") + Row("flash3", "b") + Row("other", "c"))));
  std::vector<TString> labels;
  flash.CollectFlashLabels(labels);
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_STREQ(labels[0].CStr(), "flash01_02");
  EXPECT_STREQ(labels[1].CStr(), "flash3");

  // Once a FLASH_TITLE label exists it is the sole result: the two numbered labels are still in
  // the table but are no longer collected.
  flash.AddFile(File("stringtest/flash2.xml", Sheet(Row("FLASH_TITLE", "t"))));
  labels.clear();
  flash.CollectFlashLabels(labels);
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_STREQ(labels[0].CStr(), "FLASH_TITLE");
}

// Rows without cells, and a cell whose "<Data" has no ">" after it, are each read once: a
// table of many such rows loads in one pass over the text (it used to rescan the rest per row).
TEST_F(StringTableTest, ManyRowsWithoutCellsReadInOnePass)
{
  std::string rows;
  for (int i = 0; i < 200000; ++i)
    rows += "<Row>";
  // From here on no ">" follows, so the search for the end of a tag fails for the rest of the
  // text. That tail is about 2 MB; rescanning it for each of 200000 rows would take some 200
  // billion steps.
  rows += Row("AFTER", "still read") + "<Row <Data";
  for (int i = 0; i < 200000; ++i)
    rows += "<Row <Data";
  const size_t before = table.Size();
  ASSERT_TRUE(table.AddFile(File("stringtest/manyrows.xml", rows)));
  // Just the AFTER row is added; the rows without a usable cell leave no entry.
  EXPECT_EQ(table.Size(), before + 1);
  EXPECT_EQ(Get("AFTER"), "still read");

  // A cell that runs into the next row is still read up to its "<", and a zero byte ends the text.
  TString text;
  const std::string spanning = std::string("<Row><Data") + "<Row>x>cell<";
  // Offset 10 is the start of the second "<Row>". The cell opens before it, and the first ">"
  // after "<Data" is the one closing that second tag, so the text begins at "x" and runs to the
  // final "<".
  const char* rowEnd = spanning.c_str() + 10;
  ASSERT_NE(ReadStringTableCell(rowEnd, spanning.c_str() + 1, text), nullptr);
  EXPECT_STREQ(text.CStr(), "x>cell");
  // The length is given because the text holds a zero byte, at which the constructor would
  // otherwise stop. The cell lies behind that byte but before the row end at 14, so without the
  // stop at zero it would be found.
  const std::string cut("<Row>\0<Data>no<Row>", 19);
  EXPECT_EQ(ReadStringTableCell(cut.c_str() + 14, cut.c_str() + 1, text), nullptr);
}
