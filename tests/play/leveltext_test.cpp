// The level text readers: lines from disk files and memory blocks, cutting and splitting.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/play/text/leveltext.h"
#include "playfixture.h"

namespace {

// Every line ReadLine gives for the file, with the answer of each call.
std::vector<std::pair<std::string, bool>> ReadAll(TFile* file, int size = 1024)
{
  std::vector<std::pair<std::string, bool>> lines;
  std::vector<char> buffer(static_cast<size_t>(size));
  // The limit of 100 calls ends the loop even if the reader never reports the end of the file; the
  // comparison then fails instead of the test hanging.
  for (int guard = 0; guard < 100; ++guard) {
    const bool more = ReadLine(file, buffer.data(), size);
    // Stored before the check, because the last line arrives together with the answer false.
    lines.emplace_back(buffer.data(), more);
    if (!more) break;
  }
  return lines;
}

// A line's flag tells whether more follows, so the final line of each case carries false.
struct SLineCase {
  const char* name;
  std::string text;
  std::vector<std::pair<std::string, bool>> lines;
};

// The parameter picks the source: true for a disk file, false for a memory block. Both must give
// the same lines.
class ReadLineTest : public ::testing::TestWithParam<bool> {
 protected:
  play_test::TPlayFiles files_;
  // The same text as a disk file or a memory block (which ends at its last byte, as an archive member does).
  TFile* Open(const std::string& text) { return GetParam() ? files_.OpenDisk(text) : files_.OpenMemory(text); }
};

TEST_P(ReadLineTest, LinesEndingsAndTheEndOfTheFile)
{
  const std::vector<SLineCase> cases = {
      {"lf", "a\nbc", {{"a", true}, {"bc", false}}},
      {"crlf", "a\r\nbc\r\n", {{"a", true}, {"bc", false}}},
      // A lone CR is no line end and is dropped the same way from disk and from memory.
      {"lone crs", "a\rb\r\r\nc\r\rd\r", {{"ab", true}, {"cd", false}}},
      {"final lf adds no empty line", "a\nb\n", {{"a", true}, {"b", false}}},
      {"empty lines inside count", "a\n\nb", {{"a", true}, {"", true}, {"b", false}}},
      {"empty file", "", {{"", false}}},
      {"only a line feed", "\n", {{"", false}}},
  };
  for (const auto& c : cases) {
    TFile* file = Open(c.text);
    ASSERT_NE(file, nullptr) << c.name;
    EXPECT_EQ(ReadAll(file), c.lines) << c.name;
    // Filled beforehand, so an empty result proves that the call past the end cleared it.
    char buffer[8] = "x";
    EXPECT_FALSE(ReadLine(file, buffer, sizeof buffer)) << c.name << ": after the end";
    EXPECT_STREQ(buffer, "") << c.name;
    FileClose(file);
  }
}

// A buffer of 1024 holds 1023 characters and the terminator, so 1500 characters arrive as 1023 +
// 477, and no text is lost.
TEST_P(ReadLineTest, LongLineContinuesAsTheNextLine)
{
  const std::string text = std::string(1500, 'x') + "\nend";
  TFile* file = Open(text);
  const auto lines = ReadAll(file);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].first.size(), 1023u);
  EXPECT_EQ(lines[1].first.size(), 477u);
  EXPECT_EQ(lines[2].first, "end");
  FileClose(file);
}

INSTANTIATE_TEST_SUITE_P(DiskAndMemory, ReadLineTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Disk" : "Memory"; });

TEST(ReadLine, NullFileIsAtItsEnd)
{
  char buffer[4] = "abc";
  EXPECT_FALSE(ReadLine(nullptr, buffer, 4));
  EXPECT_STREQ(buffer, "");
}

TEST(CutToken, CutsInPlaceSkipsBlanksAndRepeatsTheLast)
{
  // A writable array is needed, since the cutter changes the text in place; a string literal must
  // not be written to.
  char text[] = "1, 2,  3";
  char* cursor = text;
  EXPECT_STREQ(CutCommaToken(&cursor), "1");
  EXPECT_STREQ(CutCommaToken(&cursor), "2");
  EXPECT_STREQ(CutCommaToken(&cursor), "3");
  // The last token comes back again and again, so a caller cannot wait for an empty token to find
  // the end.
  EXPECT_STREQ(CutCommaToken(&cursor), "3");

  // Only the first delimiter is cut; the cursor keeps the rest, later '=' included.
  char pair[] = "chest=Open=x";
  cursor = pair;
  EXPECT_STREQ(CutToken(&cursor, '='), "chest");
  EXPECT_STREQ(cursor, "Open=x");

  char empty[] = "";
  cursor = empty;
  EXPECT_STREQ(CutCommaToken(&cursor), "");
  EXPECT_STREQ(CutCommaToken(&cursor), "");
}

// Unlike the cutter, splitting leaves blanks in the pieces: " a , b" gives " a " and " b". Text
// that is empty or holds only delimiters gives no pieces at all.
TEST(SplitString, DropsEmptyPieces)
{
  const struct {
    const char* text;
    char delimiter;
    std::vector<std::string> pieces;
  } cases[] = {
      {",a,,b,", ',', {"a", "b"}},
      {"whole", ',', {"whole"}},
      {"", ',', {}},
      {",,,", ',', {}},
      {"Use:3000:x", ':', {"Use", "3000", "x"}},
      {" a , b", ',', {" a ", " b"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (const TString& piece : SplitString(c.text, c.delimiter)) got.emplace_back(piece.CStr());
    EXPECT_EQ(got, c.pieces) << '"' << c.text << '"';
  }
}

}  // namespace
