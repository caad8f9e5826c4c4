// Tests of mark-up text layout on a fixed-advance synthetic font: tags, wrapping, alignment, links, drawing.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "core/base/debuglog.h"
#include "core/base/tsettings.h"
#include "core/render/tfontcache.h"
#include "core/render/tminivecfont.h"
#include "core/render/trenderertextsink.h"
#include "core/render/ttextlayout.h"
#include "core/render/ttsminivecdraw.h"
#include "font_testutil.h"
#include "tests/support/drawrecorder.h"

namespace {

// Every character is 10 pixels wide at size 25 (40 quarter pixels); the first glyph of a line
// adds a 1-pixel left bearing, and a line is full once 40n + 8 quarter pixels pass 4 x width.
class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fonts.Insert("fonts/test.mvec", TMiniVecFont::Parse(texttest::FixedAdvanceFont()));
    fonts.Insert("fonts/default.mvec", TMiniVecFont::Parse(texttest::FixedAdvanceFont()));
    TFontCache::SetShared(&fonts);
    TTsMiniVecDraw::SetShared(&raster);
  }
  void TearDown() override {
    TTsMiniVecDraw::SetShared(nullptr);
    TFontCache::SetShared(nullptr);
    for (TTextLayout* b : blocks) TTextLayout::Delete(b);
  }
  TTextLayout* Make(const std::string& text, int width = 100, int height = 300, int flags = 0) {
    blocks.push_back(TTextLayout::Create(text.c_str(), width, height, flags, "fonts/test.mvec", 25, TVec4(0, 0, 0, 1)));
    return blocks.back();
  }
  // The characters each line draws, runs joined (tags are never inside runs).
  static std::string LineText(const TTextLayout* b, int line) {
    std::string out;
    const std::string text = b->GetText().CStr();
    for (const TTextRun& r : b->GetLine(line).runs)
      for (int i = r.start; i <= r.end && i < int(text.size()); ++i) {
        const int first = i;
        DecodeUtf8At(text.c_str(), int(text.size()), i);
        out += text.substr(size_t(first), size_t(i - first + 1));
      }
    return out;
  }
  TFontCache fonts;
  TTsMiniVecDraw raster;
  std::vector<TTextLayout*> blocks;
};

TEST_F(LayoutTest, EmptyTextHasNoLines) {
  TTextLayout* b = Make("");
  EXPECT_EQ(b->GetLineCount(), 0);
  EXPECT_EQ(b->GetTotalHeight(), 0);
  EXPECT_EQ(b->GetExtents(1.0f).left, 0);
  EXPECT_EQ(b->GetLinesFitting(1.0f, 0), 0);
}

TEST_F(LayoutTest, RunMetricsFollowTheFont) {
  TTextLayout* b = Make("abc");
  ASSERT_EQ(b->GetLineCount(), 1);
  const TTextLine& line = b->GetLine(0);
  ASSERT_EQ(line.runs.size(), 1u);
  const TTextRun& run = line.runs[0];
  EXPECT_FLOAT_EQ(run.scale, 1.0f);
  EXPECT_EQ(run.baseline, 64 + 15);
  EXPECT_EQ(line.height, 25);
  EXPECT_EQ(run.startX, 0);
  EXPECT_EQ(run.endX, (4 + 120) / 4);
  EXPECT_FLOAT_EQ(line.offsetX, 4 * 0.25f + 0.5f);
  EXPECT_EQ(LineText(b, 0), "abc");
}

TEST_F(LayoutTest, WrapsAtSpacesAndInsideLongWords) {
  TTextLayout* b = Make("aaaa bbbb cccc");
  ASSERT_EQ(b->GetLineCount(), 2);
  EXPECT_EQ(LineText(b, 0), "aaaa bbbb");
  EXPECT_EQ(LineText(b, 1), "cccc");
  EXPECT_EQ(b->GetTotalHeight(), 50);

  // Nine characters fit; the tenth moves on. The first character of a line always stays.
  TTextLayout* word = Make("abcdefghijkl");
  ASSERT_EQ(word->GetLineCount(), 2);
  EXPECT_EQ(LineText(word, 0), "abcdefghi");
  EXPECT_EQ(LineText(word, 1), "jkl");
  TTextLayout* narrow = Make("abc", 5);
  ASSERT_EQ(narrow->GetLineCount(), 3);
  EXPECT_EQ(LineText(narrow, 0), "a");

  // Once "legacylinewrap" is stored (any value) for the run, the overflowing character stays.
  SetConfig("legacylinewrap", "0");
  TTextLayout* legacy = Make("abcdefghijkl");
  ASSERT_EQ(legacy->GetLineCount(), 2);
  EXPECT_EQ(LineText(legacy, 0), "abcdefghij");
}

TEST_F(LayoutTest, NewlinesAndBreakTags) {
  EXPECT_EQ(Make("abc\n")->GetLineCount(), 1);
  TTextLayout* b = Make("ab\ncd");
  ASSERT_EQ(b->GetLineCount(), 2);
  EXPECT_EQ(LineText(b, 0), "ab");

  TTextLayout* pad = Make("a<br pad=\"10\">b");
  ASSERT_EQ(pad->GetLineCount(), 2);
  EXPECT_EQ(pad->GetLine(0).height, 35);
  EXPECT_EQ(pad->GetLine(1).height, 25);
  TTextLayout* twice = Make("<br><br>x");
  ASSERT_EQ(twice->GetLineCount(), 3);
  EXPECT_EQ(twice->GetLine(1).height, 25);  // no glyph, still as tall as the point size
  TTextLayout* spaced = Make("a<b r>b</p>c<p>d");  // the blank is dropped: a break; "p" alone is nothing
  ASSERT_EQ(spaced->GetLineCount(), 3);
  EXPECT_EQ(LineText(spaced, 2), "cd");
}

TEST_F(LayoutTest, SoftHyphenShowsOnlyWhereTheLineBreaks) {
  TTextLayout* fits = Make("abc\xC2\xAD" "def", 200);
  ASSERT_EQ(fits->GetLineCount(), 1);
  EXPECT_EQ(LineText(fits, 0), "abcdef");
  EXPECT_EQ(fits->GetLine(0).runs.back().endX, (4 + 6 * 40) / 4);  // takes no room

  TTextLayout* breaks = Make("abcde\xC2\xAD" "fghijk", 80);
  ASSERT_EQ(breaks->GetLineCount(), 2);
  EXPECT_EQ(LineText(breaks, 0), "abcde\xC2\xAD");
  EXPECT_EQ(LineText(breaks, 1), "fghijk");
  EXPECT_EQ(breaks->GetLine(0).runs.back().endX, (4 + 6 * 40) / 4);
}

// The run of the laid-out block that holds the byte at the given index.
const TTextRun* RunAt(const TTextLayout* b, int index) {
  for (int l = 0; l < b->GetLineCount(); ++l)
    for (const TTextRun& r : b->GetLine(l).runs)
      if (r.start <= index && index <= r.end) return &r;
  return nullptr;
}

TEST_F(LayoutTest, AWrapBackUndoesTheTagsReadAfterTheBreak) {
  // The line fills inside "cc": the words after the space move on, and the bold that the tag
  // after the space opened may not reach "bbbb".
  const std::string text = "aaaa bbbb<b>cc</b> dd";
  TTextLayout* b = Make(text);
  ASSERT_EQ(b->GetLineCount(), 2);
  EXPECT_EQ(LineText(b, 0), "aaaa");
  EXPECT_EQ(LineText(b, 1), "bbbbcc dd");
  ASSERT_NE(RunAt(b, int(text.find("bbbb"))), nullptr);
  EXPECT_FALSE(RunAt(b, int(text.find("bbbb")))->bold);
  EXPECT_TRUE(RunAt(b, int(text.find("cc")))->bold);
  EXPECT_FALSE(RunAt(b, int(text.find("dd")))->bold);

  // The same for a break at a soft hyphen: the font tag after it is read once, so the colour
  // ends with its closing tag.
  const std::string hyphened = "aaaaaa\xC2\xAD<font color=\"#ff0000\">bbbbbb</font> plain after";
  TTextLayout* h = Make(hyphened);
  ASSERT_GE(h->GetLineCount(), 2);
  EXPECT_EQ(LineText(h, 0), "aaaaaa\xC2\xAD");
  const TTextRun* red = RunAt(h, int(hyphened.find("bbbbbb")));
  const TTextRun* plain = RunAt(h, int(hyphened.find("plain")));
  ASSERT_TRUE(red && plain);
  EXPECT_FLOAT_EQ(red->colour.x, 1.0f);
  EXPECT_FLOAT_EQ(plain->colour.x, 0.0f);
  EXPECT_FLOAT_EQ(plain->colour.w, 1.0f);
}

TEST_F(LayoutTest, TabMovesThePen) {
  TTextLayout* b = Make("a<tab pos=\"100\">b", 300);
  const TTextLine& line = b->GetLine(0);
  ASSERT_EQ(line.runs.size(), 2u);
  EXPECT_EQ(line.runs[0].tab, 400);
  EXPECT_EQ(line.runs[1].startX, 100);
  EXPECT_EQ(line.runs[1].endX, 110);
}

TEST_F(LayoutTest, AlignmentFlagsAndTags) {
  // "abc" is 124 quarter pixels: w = 31.
  TTextLayout* centre = Make("abc", 100, 300, TTextLayout::kHAlignCenter);
  EXPECT_EQ(centre->GetLine(0).anchorX, 50);
  EXPECT_FLOAT_EQ(centre->GetLine(0).offsetX, -15.5f + 1.5f);
  TTextLayout* right = Make("abc", 100, 300, TTextLayout::kHAlignRight);
  EXPECT_EQ(right->GetLine(0).anchorX, 99);
  EXPECT_FLOAT_EQ(right->GetLine(0).offsetX, -31.0f + 1.5f);

  TTextLayout* tags = Make("<center>ab</center>cd<right>ef");
  ASSERT_EQ(tags->GetLineCount(), 4);
  EXPECT_EQ(tags->GetLine(0).height, 0);  // the tag alone ends the first line
  EXPECT_EQ(tags->GetLine(1).anchorX, 50);
  EXPECT_EQ(tags->GetLine(2).anchorX, 0);  // back to the block's flags
  EXPECT_EQ(LineText(tags, 2), "cd");
  EXPECT_EQ(tags->GetLine(3).anchorX, 99);

  TTextLayout* bottom = Make("a\nb", 100, 300, TTextLayout::kVAlignBottom);
  EXPECT_EQ(bottom->GetAnchorY(), 300);
  EXPECT_FLOAT_EQ(bottom->GetVerticalOffset(), -50.0f);
  TTextLayout* middle = Make("a", 100, 300, TTextLayout::kVAlignCenter);
  EXPECT_EQ(middle->GetAnchorY(), 150);
  EXPECT_FLOAT_EQ(middle->GetVerticalOffset(), -12.5f);
}

TEST_F(LayoutTest, TagsMatchByPrefixAndReadAttributes) {
  TTextFormatState state;
  state.Reset();
  auto apply = [&](const char* tag) {
    return TTextLayout::InterpretTag(tag, int(std::strlen(tag)), 0, state);
  };
  EXPECT_GT(apply("<bold>").consumed, 0);
  EXPECT_TRUE(state.bold);
  apply("<a id=\"go\">");
  apply("<abc>");  // a link tag without "id" keeps the link
  EXPECT_STREQ(state.link.CStr(), "go");
  apply("<FONT size=\"30\" color=\"#ff000080\" face=\"Fonts/My Font.mvec\">");
  EXPECT_EQ(state.styleDepth, 1);
  EXPECT_EQ(state.CurrentStyle().size, 30);
  EXPECT_STREQ(state.CurrentStyle().face.CStr(), "Fonts/My font.mvec");
  EXPECT_FLOAT_EQ(state.CurrentStyle().colour.x, 1.0f);
  EXPECT_FLOAT_EQ(state.CurrentStyle().colour.w, 128 / 255.0f);
  apply("<font color='00ff00'>");
  EXPECT_FLOAT_EQ(state.CurrentStyle().colour.y, 1.0f);
  EXPECT_FLOAT_EQ(state.CurrentStyle().colour.w, 1.0f);
  apply("<outline color=\"#ff000080\">");
  EXPECT_FLOAT_EQ(state.outlineSize, 2.0f);
  EXPECT_FLOAT_EQ(state.outlineColour.x, 0.0f);
  EXPECT_FLOAT_EQ(state.outlineColour.z, 128 / 255.0f);
  EXPECT_FLOAT_EQ(state.outlineColour.w, 1.0f);
  EXPECT_EQ(apply("<tab pos=' -3'>").tab, -12);
  EXPECT_EQ(apply("<zzz>").consumed, 5);
  EXPECT_EQ(apply("<br").consumed, 0);  // no ">" before the end: text

  // A tag ends once 128 characters are kept; the rest is text.
  const std::string longTag = "<" + std::string(200, 'x') + ">";
  EXPECT_EQ(apply(longTag.c_str()).consumed, 128);
}

TEST_F(LayoutTest, BackslashMakesTheNextCharacterLiteral) {
  TTextLayout* b = Make("\\<b>x\\\\", 300);
  ASSERT_EQ(b->GetLineCount(), 1);
  ASSERT_EQ(b->GetLine(0).runs.size(), 1u);
  EXPECT_FALSE(b->GetLine(0).runs[0].bold);
  EXPECT_EQ(b->GetLine(0).runs[0].endX, (4 + 5 * 40) / 4);  // "<b>x\": the escapes take no room
}

TEST_F(LayoutTest, MarkupLiteralShowsTheTextAsItStands) {
  for (const char* text : {"e\\f", "<b>bold</b>", "a\\\\<br>b", "\\", "plain"}) {
    TTextLayout* b = Make(MarkupLiteral(text).CStr(), 1000);
    ASSERT_EQ(b->GetLineCount(), 1) << text;
    EXPECT_FALSE(b->GetLine(0).runs[0].bold) << text;
    // Every character of the text takes its room, and only those.
    EXPECT_EQ(b->GetLine(0).runs.back().endX, (4 + int(std::string(text).size()) * 40) / 4) << text;
  }
}

TEST(LayoutUtf8, DecodesAndNeverReadsPastTheText) {
  const std::vector<char> euro{'\xE2', '\x82', '\xAC'};
  int i = 0;
  EXPECT_EQ(DecodeUtf8At(euro.data(), 3, i), 0x20ACu);
  EXPECT_EQ(i, 2);
  const std::vector<char> cut{'a', '\xE2', '\x82'};  // no terminator: an overread would show
  i = 1;
  EXPECT_EQ(DecodeUtf8At(cut.data(), 3, i), 0xFFFDu);
  EXPECT_EQ(i, 2);
  const std::vector<char> stray{'\x82'};
  i = 0;
  EXPECT_EQ(DecodeUtf8At(stray.data(), 1, i), 0x82u);  // a stray continuation byte stands for itself
}

TEST_F(LayoutTest, CutSequencesAndATrailingBackslashLayOut) {
  EXPECT_EQ(Make("ab\xE2\x82")->GetLineCount(), 1);
  TTextLayout* b = Make("ab\\");
  EXPECT_EQ(b->GetLine(0).runs.back().endX, (4 + 3 * 40) / 4);  // the lone backslash is drawn
}

TEST_F(LayoutTest, DeepAndUnbalancedTagsStayInBounds) {
  std::string deep;
  for (int i = 0; i < 33; ++i) deep += "<font size=\"" + std::to_string(i + 1) + "\">";
  deep += "x";
  for (int i = 0; i < 33; ++i) deep += "</font>";
  deep += "y";
  for (int i = 0; i < 40; ++i) deep += "<center>";
  deep += "z";
  TTextLayout* b = Make(deep, 300);
  const TTextLine& line = b->GetLine(0);
  // The 33rd tag stores nothing: "x" is in the size of the 32nd entry (index 31).
  bool sawX = false;
  for (const TTextRun& r : line.runs) {
    if (r.end >= r.start && b->GetText().CharAt(r.start) == 'x') {
      EXPECT_EQ(r.size, 31);
      EXPECT_EQ(r.styleDepth, 33);
      sawX = true;
    }
  }
  EXPECT_TRUE(sawX);
  const TTextLine& last = b->GetLine(b->GetLineCount() - 1);
  EXPECT_EQ(last.runs.back().styleDepth, 0);

  TTextLayout* odd = Make("</font></b></center></a>ab<font face=>c<<>d");
  EXPECT_GE(odd->GetLineCount(), 1);
  EXPECT_EQ(LineText(odd, odd->GetLineCount() - 1).back(), 'd');
}

// Sizes and pads are whatever the tags say; line and total heights saturate instead of
// overflowing, and drawing and fitting such a block stay defined.
TEST_F(LayoutTest, HugeSizesAndPadsSaturateTheHeights) {
  TTextLayout* b = Make("<font size=\"99999999999\">x</font><br pad=\"2147483647\">y<br pad=\"2147483647\">z", 300);
  ASSERT_GE(b->GetLineCount(), 3);
  EXPECT_EQ(b->GetLine(0).height, INT_MAX);  // "x" alone: it is wider than the box
  EXPECT_EQ(b->GetTotalHeight(), INT_MAX);
  TTextLayout* low = Make("a<br pad=\"-2147483647\">b<br pad=\"-2147483647\">c<br pad=\"-2147483647\">d", 300);
  EXPECT_EQ(low->GetTotalHeight(), INT_MIN + 25);  // saturated at the third line, then "d" adds its 25
  auto target = std::make_shared<TMemoryTextTarget>(40, 40);
  for (TTextLayout* block : {b, low}) {
    block->Draw(TVec2(0, 0), 40, 1.0f, 5, 1.0f, target);
    block->GetLinesFitting(1.0f, 5);
    block->GetExtents(1.0f);
    const TPoint point(1, 1);
    block->GetLinkAt(point, 5);
  }
}

// A negative font size is refused (the size below it holds); extreme sizes and outline widths
// on a narrow right-aligned line lay out, measure and draw without overflowing.
TEST_F(LayoutTest, NegativeAndExtremeTagSizes) {
  TDebugLogCapture log;
  TTextLayout* negative = Make("<font size=\"-100000\">abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz</font>", 300);
  ASSERT_GE(negative->GetLineCount(), 1);
  const TTextRun& letters = negative->GetLine(0).runs.back();
  EXPECT_EQ(negative->GetText().CharAt(letters.start), 'a');
  EXPECT_EQ(letters.size, 25);
  EXPECT_TRUE(log.Contains("font size -100000 refused"));
  const char* const extremes[] = {
      "<font size=\"536870912\"><right>x<outline size=\"-2147483648\">Wg",
      "<font size=\"2147483647\"><center>x<outline size=\"2147483647\">Wg</outline>y",
      "<right><outline size=\"-2147483648\">a<tab pos=\"-2147483648\">b<br pad=\"-2147483648\">c",
  };
  auto target = std::make_shared<TMemoryTextTarget>(8, 8);
  for (const char* text : extremes) {
    TTextLayout* b = Make(text, 8);
    EXPECT_GE(b->GetLineCount(), 1) << text;
    b->Draw(TVec2(0, 0), 8, 1.0f, 0, 1.0f, target);
    b->GetExtents(1.0f);
    b->GetLinesFitting(1.0f, 0);
    const TPoint point(4, 4);
    b->GetLinkAt(point, 0);
  }
}

TEST_F(LayoutTest, LinksHitTestAndHover) {
  TTextLayout* b = Make("xx <a id=\"go\" color=\"#00ff00\">go</a> yy", 300);
  const TTextLine& line = b->GetLine(0);
  // "go" starts 3 characters in: pixels 1 + 30 .. 1 + 50 plus the 1.5 offset.
  EXPECT_STREQ(b->GetLinkAt(TPoint(40, 10), 0).CStr(), "go");
  EXPECT_STREQ(b->GetLinkAt(TPoint(10, 10), 0).CStr(), "");
  EXPECT_STREQ(b->GetLinkAt(TPoint(40, 30), 0).CStr(), "");
  EXPECT_STREQ(b->GetLinkAt(TPoint(40, -2), 3).CStr(), "go");  // the spacing above counts
  const TPoint over(40, 10);
  EXPECT_TRUE(b->UpdateHoverLink(&over, 0));
  EXPECT_FALSE(b->UpdateHoverLink(&over, 0));
  EXPECT_STREQ(b->GetHoveredLink().CStr(), "go");
  EXPECT_TRUE(b->UpdateHoverLink(nullptr, 0));
  EXPECT_EQ(b->GetHoveredLink().Length(), 0);
  EXPECT_GE(line.runs.size(), 3u);
}

TEST_F(LayoutTest, LinesFittingAndExtents) {
  TTextLayout* b = Make("1\n2\n3\n4\n5\n6\n7\n8\n9\n10", 100, 80);
  ASSERT_EQ(b->GetLineCount(), 10);
  EXPECT_EQ(b->GetLinesFitting(1.0f, 0), 7);
  EXPECT_EQ(b->GetLinesFitting(1.0f, 5), 8);
  b->SetSize(100, 250);
  EXPECT_EQ(b->GetLinesFitting(1.0f, 0), 0);
  const TRect extents = b->GetExtents(1.0f);
  EXPECT_EQ(extents.top, 0);
  EXPECT_EQ(extents.bottom, 250);
  EXPECT_EQ(extents.left, 1);
  EXPECT_EQ(extents.right, 1 + (4 + 80) / 4);
}

TEST_F(LayoutTest, SettersLayOutAgainAndRotationSnaps) {
  TTextLayout* b = Make("aaaa bbbb");
  EXPECT_EQ(b->GetLineCount(), 1);
  b->SetSize(60, 300);
  EXPECT_EQ(b->GetLineCount(), 2);
  b->SetPointSize(50);
  EXPECT_EQ(b->GetLine(0).height, 50);
  b->SetText("x");
  EXPECT_EQ(b->GetLineCount(), 1);
  b->SetFont(nullptr);
  EXPECT_STREQ(b->GetFontName().CStr(), "__DEFAULT");
  b->SetRotation(360.0f, 0, 0);
  EXPECT_EQ(b->GetRotationCos(), 1.0f);
  EXPECT_EQ(b->GetRotationSin(), 0.0f);
  b->SetRotation(90.0f, 5, 5);
  EXPECT_NEAR(b->GetRotationSin(), 1.0f, 1e-6);
}

// Drawing: the synthetic glyphs are boxes 8 pixels wide (x 1..9 of each 10).
class LayoutDrawTest : public LayoutTest {
 protected:
  std::shared_ptr<TMemoryTextTarget> Draw(TTextLayout* b, float scroll = 0, float y = 0) {
    auto target = std::make_shared<TMemoryTextTarget>(200, 120, 0xFFFFFFFFu);
    b->SetScrollPosition(scroll);
    b->Draw(TVec2(0, y), 120, 1.0f, 0, 1.0f, target);
    return target;
  }
  static int FirstInkedRow(const TMemoryTextTarget& t) {
    for (int y = 0; y < t.Height(); ++y)
      for (int x = 0; x < t.Width(); ++x)
        if (t.Pixel(x, y) != 0xFFFFFFFFu) return y;
    return -1;
  }
  static int InkedColumns(const TMemoryTextTarget& t, int y) {
    int n = 0;
    for (int x = 0; x < t.Width(); ++x) n += t.Pixel(x, y) != 0xFFFFFFFFu;
    return n;
  }
};

TEST_F(LayoutDrawTest, LinkColourWhileHovered) {
  TTextLayout* b = Make("<font color=\"#0000ff\">xx <a id=\"go\" color=\"#00ff00\">go</a></font>", 300);
  const auto plain = Draw(b);
  const TPoint over(40, 10);
  b->UpdateHoverLink(&over, 0);
  const auto hovered = Draw(b);
  // Pixels well inside the boxes of "g" and of the first "x".
  EXPECT_EQ(plain->Pixel(36, 15), 0xFF0000FFu);
  EXPECT_EQ(hovered->Pixel(36, 15), 0xFF00FF00u);
  EXPECT_EQ(hovered->Pixel(6, 15), 0xFF0000FFu);
}

TEST_F(LayoutDrawTest, BoldShowsWithoutAnOutline) {
  TTextLayout* plainBlock = Make("x", 300);
  TTextLayout* boldBlock = Make("<b>x</b>", 300);
  plainBlock->SetPointSize(100);
  boldBlock->SetPointSize(100);
  const auto plain = Draw(plainBlock);
  const auto bold = Draw(boldBlock);
  // Strokes of 100 * 0.0125 = 1.25 pixels each side.
  EXPECT_GE(InkedColumns(*bold, 60), InkedColumns(*plain, 60) + 2);
}

TEST_F(LayoutDrawTest, UnderlineAndCursorDraw) {
  const auto plain = Draw(Make("ab", 300));
  const auto underlined = Draw(Make("<u>ab</u>", 300));
  const auto cursor = Draw(Make("ab<cursor>", 300));
  // Baseline at 79 / 4 = 19 pixels (+ 0.25 offsets): the line lies 2 to 2.75 below it.
  int extraRows = 0;
  for (int y = 19; y < 26; ++y) extraRows += InkedColumns(*underlined, y) > InkedColumns(*plain, y) + 10;
  EXPECT_GE(extraRows, 1);
  int cursorInk = 0;
  for (int y = 0; y < 40; ++y) cursorInk += InkedColumns(*cursor, y) - InkedColumns(*plain, y);
  EXPECT_GT(cursorInk, 10);
}

// Glyphs far taller than the target (a negative point size turns them over and makes them
// huge) are scanned only over the target's rows.
TEST_F(LayoutDrawTest, HugeGlyphsScanOnlyTheTargetsRows) {
  TTextLayout* b = Make("abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz", 100000);
  b->SetPointSize(-100000);
  const long long before = raster.GetScannedRows();
  Draw(b);
  const int glyphs = 52;
  EXPECT_LE(raster.GetScannedRows() - before, glyphs * 120LL * 4) << "120 rows of 4 samples at most per glyph";
}

// A glyph of a huge size and a huge negative outline, bottom-aligned in a narrow box, reaches over
// a million rows: drawn to the screen it is scanned only over the rows that can show there, hosted
// or not, and not at all where screen text goes nowhere.
TEST_F(LayoutDrawTest, HugeScreenGlyphsScanOnlyTheRowsThatShow) {
  TTextLayout* b = Make("<font size=\"536870912\"><outline size=\"-2147483648\">W", 8, 300, TTextLayout::kVAlignBottom);
  auto scanned = [&] {
    const long long before = raster.GetScannedRows();
    b->Draw(TVec2(0, 0), 300, 1.0f, 0, 1.0f, TTextTargetRef());
    return raster.GetScannedRows() - before;
  };
  EXPECT_EQ(scanned(), 0) << "no screen";
  drawrecorder::TDrawRecorderScope display;  // a viewport of 1024 x 768
  TRendererTextSink sink;
  raster.SetSink(&sink);
  float host = 0.0f;
  sink.SetHostScale([&host] { return host; });
  const struct {
    float host;
    long long rows;  // quarter rows that can show
  } cases[] = {{0.0f, 768 * 4}, {1.5f, 1152 * 4}, {0.5f, 384 * 4}};
  for (const auto& c : cases) {
    host = c.host;
    display.Frame([&] { EXPECT_LE(scanned(), c.rows + 8) << c.host; });
  }
  raster.SetSink(nullptr);
}

TEST_F(LayoutDrawTest, ScrollingRaisesByTheFraction) {
  TTextLayout* b = Make("a\nb\nc");
  const int whole = FirstInkedRow(*Draw(b, 1.0f, 40));
  const int half = FirstInkedRow(*Draw(b, 1.5f, 40));
  EXPECT_NEAR(whole - half, 12.5, 1.0);
  EXPECT_EQ(FirstInkedRow(*Draw(b, 0.0f, 40)), whole);  // line 1 drawn at the top, like line 0 was
  TTextLayout* none = Make("a");
  none->Draw(TVec2(0, 0), 120, -1.0f, 0, 1.0f, std::make_shared<TMemoryTextTarget>(10, 10));
}

// Through the renderer, a block drawn again sends its kept vertices as they were the first time,
// in one draw, under the block's own tag; spans the rasteriser batched before the block still go first.
TEST_F(LayoutDrawTest, KeptSpansReachTheRendererAsTheyWereSent) {
  drawrecorder::TDrawRecorderScope display;
  TRendererTextSink sink;
  raster.SetSink(&sink);
  TTextLayout* b = Make("<font color=\"#204060\">abc</font>\nsecond <b>line</b>", 300, 100);
  std::vector<uint64_t> tags;
  auto lines = [&tags](const std::vector<drawrecorder::TRecordedDraw>& draws) {
    std::vector<TVertex> out;
    int count = 0;
    for (const auto& d : draws)
      if (d.kind == kPrimLineList) {
        out.insert(out.end(), d.vertices.begin(), d.vertices.end());
        tags.push_back(d.keptTag);
        ++count;
      }
    return std::make_pair(count, out);
  };
  auto draw = [&] { b->Draw(TVec2(10, 20), 120, 1.0f, 0, 0.75f, TTextTargetRef()); };
  const auto first = lines(display.Frame(draw));
  const auto second = lines(display.Frame(draw));
  ASSERT_FALSE(first.second.empty());
  EXPECT_EQ(first.first, 1);
  EXPECT_EQ(second.first, 1);
  ASSERT_EQ(second.second.size(), first.second.size());
  EXPECT_EQ(std::memcmp(second.second.data(), first.second.data(), first.second.size() * sizeof(TVertex)), 0);
  EXPECT_EQ(b->GetSpanBuilds(), 1);
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_NE(tags[0], 0u);
  EXPECT_EQ(tags[1], tags[0]);
  // Another block's kept vertices have a tag of their own.
  TTextLayout* other = Make("<font color=\"#204060\">abc</font>\nsecond <b>line</b>", 300, 100);
  display.Frame([&] { other->Draw(TVec2(10, 20), 120, 1.0f, 0, 0.75f, TTextTargetRef()); });
  ASSERT_EQ(tags.size(), 2u);  // a frame of its own, not through lines
  const auto drawn = display.Frame([&] { other->Draw(TVec2(10, 20), 120, 1.0f, 0, 0.75f, TTextTargetRef()); });
  ASSERT_FALSE(drawn.empty());
  EXPECT_NE(drawn.back().keptTag, 0u);
  EXPECT_NE(drawn.back().keptTag, tags[0]);
  raster.SetSink(nullptr);
}

// The screen as a test sees it: what each frame sent, and where the screen stands.
class FrameSink : public TTextSink {
 public:
  void UnbindTexture() override { ++unbinds; }
  void DrawLineList(const TSpanVertex* v, int count) override {
    ++draws;
    if (changing) ++changingDraws;
    vertices.insert(vertices.end(), v, v + count);
  }
  void SetLinesChangeEveryFrame(bool on) override { changing = on; }
  TPoint GetViewportOrigin() override { return origin; }
  float GetHostScale() override { return host; }
  bool GetVisibleRows(int& t, int& b) override {
    t = top;
    b = bottom;
    return true;
  }
  void NewFrame() {
    vertices.clear();
    draws = unbinds = changingDraws = 0;
  }
  std::vector<TSpanVertex> vertices;
  int draws = 0, unbinds = 0;
  // Whether the lists drawn now are said to change every frame, and how many of a frame's were.
  bool changing = false;
  int changingDraws = 0;
  TPoint origin;
  float host = 0.0f;
  int top = 0, bottom = 600;
};

bool SameVertices(const std::vector<TSpanVertex>& a, const std::vector<TSpanVertex>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(TSpanVertex)) == 0);
}

// What can change between two frames of a block on the screen.
struct ScreenState {
  std::string text = "<font color=\"#204060\">abc <a id=\"go\" color=\"#00ff00\">go</a></font>\nsecond <b>line</b>";
  TVec4 colour = TVec4(0, 0, 0, 1);
  TVec2 position = TVec2(20, 30);
  float alpha = 1.0f;
  unsigned visibleHeight = 120;
  float scroll = 0.0f;
  float rotation = 0.0f;
  bool hovered = false;
  TPoint origin;
  float host = 0.0f;
  int top = 0, bottom = 600;
};

class LayoutScreenTest : public LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    raster.SetSink(&sink);
  }
  void TearDown() override {
    raster.SetSink(nullptr);
    LayoutTest::TearDown();
  }
  void Apply(TTextLayout* b, const ScreenState& s, FrameSink& to) {
    b->SetText(s.text.c_str());
    b->SetColor(s.colour);
    b->SetScrollPosition(s.scroll);
    b->SetRotation(s.rotation, 50, 20);
    const TPoint over(56, 10);
    b->UpdateHoverLink(s.hovered ? &over : nullptr, 0);
    to.origin = s.origin;
    to.host = s.host;
    to.top = s.top;
    to.bottom = s.bottom;
  }
  // One frame of the block: what it sent.
  std::vector<TSpanVertex> Frame(TTextLayout* b, const ScreenState& s) {
    Apply(b, s, sink);
    sink.NewFrame();
    b->Draw(s.position, s.visibleHeight, 1.0f, 2, s.alpha, TTextTargetRef());
    return sink.vertices;
  }
  // The same state drawn by a block that never drew before, as every frame drew before blocks kept
  // their spans.
  std::vector<TSpanVertex> Fresh(const ScreenState& s) {
    FrameSink freshSink;
    raster.SetSink(&freshSink);
    TTextLayout* b = Make("", 300, 100);
    Apply(b, s, freshSink);
    b->Draw(s.position, s.visibleHeight, 1.0f, 2, s.alpha, TTextTargetRef());
    raster.SetSink(&sink);
    return freshSink.vertices;
  }
  FrameSink sink;
};

// A block drawn again as it was sends what it sent before, in one draw, without laying out or
// replaying a glyph; a change of anything the spans depend on sends what a fresh block would.
TEST_F(LayoutScreenTest, UnchangedTextIsResentAndChangesSendTheNewSpans) {
  const struct {
    const char* what;
    void (*change)(ScreenState&);
    bool differs = true;
    bool laidOut = true;  // false: the kept spans take the change
  } cases[] = {
      {"colour", [](ScreenState& s) { s.colour = TVec4(1, 0, 0, 1); }},
      {"x", [](ScreenState& s) { s.position.x += 1.0f; }},
      {"y by a quarter pixel", [](ScreenState& s) { s.position.y += 0.25f; }},
      {"alpha", [](ScreenState& s) { s.alpha = 0.5f; }, true, false},
      {"visible height", [](ScreenState& s) { s.visibleHeight = 30; }},
      // Glyphs kept whole replay whole; the device clips them.
      {"rows that show", [](ScreenState& s) { s.top = 45; }, false},
      {"viewport origin", [](ScreenState& s) { s.origin = TPoint(7, 3); }},
      {"host scale", [](ScreenState& s) { s.host = 1.5f; }},
      {"scroll", [](ScreenState& s) { s.scroll = 1.0f; }},
      {"rotation", [](ScreenState& s) { s.rotation = 30.0f; }},
      {"hovered link", [](ScreenState& s) { s.hovered = true; }},
      {"text", [](ScreenState& s) { s.text = "abd"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TTextLayout* b = Make("", 300, 100);
    ScreenState state;
    const std::vector<TSpanVertex> first = Frame(b, state);
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(SameVertices(first, Fresh(state)));

    const int layouts = b->GetLayoutCount(), builds = b->GetSpanBuilds();
    const long long replays = raster.GetReplays();
    const int scans = raster.GetScanConversions();
    EXPECT_TRUE(SameVertices(Frame(b, state), first)) << "unchanged";
    EXPECT_EQ(sink.draws, 1) << "one draw for the whole block";
    EXPECT_EQ(sink.unbinds, 1);
    EXPECT_EQ(b->GetLayoutCount(), layouts);
    EXPECT_EQ(b->GetSpanBuilds(), builds);
    EXPECT_EQ(raster.GetReplays(), replays);
    EXPECT_EQ(raster.GetScanConversions(), scans);

    c.change(state);
    const std::vector<TSpanVertex> changed = Frame(b, state);
    EXPECT_EQ(!SameVertices(changed, first), c.differs);
    EXPECT_TRUE(SameVertices(changed, Fresh(state)));
    EXPECT_EQ(b->GetSpanBuilds(), builds + (c.laidOut ? 1 : 0));
  }
}

// A moving block is drawn as it comes, frame by frame, without keeping what it throws away, and says
// so to the sink; once it stands still it keeps its spans again and sends them as they were.
TEST_F(LayoutScreenTest, ABlockChangingEveryDrawIsDrawnAsItComes) {
  TTextLayout* b = Make("", 300, 100);
  ScreenState state;
  for (int frame = 1; frame <= 4; ++frame) {
    state.position.x = 20.0f + float(frame);
    EXPECT_TRUE(SameVertices(Frame(b, state), Fresh(state))) << frame;
    // The first change may be the last: only from the second on is the block drawn as it comes.
    EXPECT_EQ(sink.changingDraws, frame == 1 ? 0 : sink.draws) << frame;
    EXPECT_GT(sink.draws, 0) << frame;
    EXPECT_FALSE(sink.changing) << frame;
  }
  EXPECT_EQ(b->GetSpanBuilds(), 4);
  const std::vector<TSpanVertex> still = Frame(b, state);
  EXPECT_EQ(sink.changingDraws, 0);
  const long long replays = raster.GetReplays();
  EXPECT_TRUE(SameVertices(Frame(b, state), still));
  EXPECT_EQ(raster.GetReplays(), replays);
  EXPECT_EQ(sink.draws, 1);
  EXPECT_EQ(b->GetSpanBuilds(), 5);
}

// A block fading in or out keeps its spans and gives them, frame by frame, the alphas a fresh block
// drawn at that alpha gives its own, without laying out or replaying a glyph again: colours with an
// alpha of their own, outlines and bold strokes among them, and factors past either end. A change
// besides the alpha lays the spans out again.
TEST_F(LayoutScreenTest, AFadingBlockKeepsItsSpansAndTakesTheAlphasOfEachFrame) {
  TTextLayout* b = Make("", 300, 100);
  ScreenState state;
  state.text =
      "<font color=\"#20406080\">abc</font> <outline color=\"#ff000080\">out <b>bold</b></outline>\n"
      "second <b>line</b>";
  state.colour = TVec4(0.2f, 0.8f, 0.4f, 0.7f);
  state.alpha = 0.0f;
  ASSERT_FALSE(Frame(b, state).empty() && Fresh(state).empty());
  const int builds = b->GetSpanBuilds();
  for (float alpha : {0.05f, 0.3f, 0.55f, 0.8f, 1.0f, 1.4f, 3.0f, -0.5f, 0.999f}) {
    state.alpha = alpha;
    const long long replays = raster.GetReplays();
    const int scans = raster.GetScanConversions();
    const std::vector<TSpanVertex> sent = Frame(b, state);
    EXPECT_EQ(raster.GetReplays(), replays);
    EXPECT_EQ(raster.GetScanConversions(), scans);
    ASSERT_FALSE(sent.empty());
    EXPECT_TRUE(SameVertices(sent, Fresh(state))) << alpha;
    EXPECT_EQ(sink.draws, 1) << alpha;
  }
  EXPECT_EQ(b->GetSpanBuilds(), builds);
  state.position.x += 1.0f;
  state.alpha = 0.5f;
  EXPECT_TRUE(SameVertices(Frame(b, state), Fresh(state)));
  EXPECT_EQ(b->GetSpanBuilds(), builds + 1);
}

// Through the renderer, a fading block's kept vertices take each frame's alphas under a tag of their
// own each time, and are those a fresh block sends.
TEST_F(LayoutDrawTest, AFadingBlockReachesTheRendererUnderANewTagEachFrame) {
  drawrecorder::TDrawRecorderScope display;
  TRendererTextSink sink;
  raster.SetSink(&sink);
  auto lines = [](const std::vector<drawrecorder::TRecordedDraw>& draws, std::vector<uint64_t>* tags) {
    std::vector<TVertex> out;
    for (const auto& d : draws)
      if (d.kind == kPrimLineList) {
        out.insert(out.end(), d.vertices.begin(), d.vertices.end());
        if (tags) tags->push_back(d.keptTag);
      }
    return out;
  };
  const char* text = "<font color=\"#204060\">abc</font>\nsecond <b>line</b>";
  TTextLayout* b = Make(text, 300, 100);
  std::vector<uint64_t> tags;
  for (float alpha : {1.0f, 0.25f, 0.5f, 0.5f}) {
    const std::vector<TVertex> sent =
        lines(display.Frame([&] { b->Draw(TVec2(10, 20), 120, 1.0f, 0, alpha, TTextTargetRef()); }), &tags);
    TTextLayout* fresh = Make(text, 300, 100);
    const std::vector<TVertex> expected =
        lines(display.Frame([&] { fresh->Draw(TVec2(10, 20), 120, 1.0f, 0, alpha, TTextTargetRef()); }), nullptr);
    ASSERT_EQ(sent.size(), expected.size()) << alpha;
    EXPECT_EQ(std::memcmp(sent.data(), expected.data(), sent.size() * sizeof(TVertex)), 0) << alpha;
  }
  EXPECT_EQ(b->GetSpanBuilds(), 1);
  ASSERT_EQ(tags.size(), 4u);
  EXPECT_NE(tags[1], tags[0]);
  EXPECT_NE(tags[2], tags[1]);
  EXPECT_EQ(tags[3], tags[2]);  // drawn as the last time
  raster.SetSink(nullptr);
}

// Spans the rasteriser had batched before a block is drawn go out ahead of the block's own.
TEST_F(LayoutScreenTest, SpansBatchedBeforeABlockKeepTheirPlace) {
  const texttest::Bytes dot =
      texttest::OutlineWriter().Move(0, 0).FillA(1).Line(2, 0).Line(2, 2).Line(0, 2).Line(0, 0).End();
  raster.horizontalScale = raster.verticalScale = 4.0f;
  raster.SetColor(1, TVec4(1, 1, 1, 1), 1.0f);
  sink.NewFrame();
  raster.BeginText(5, 5, TTextTargetRef());
  raster.DrawOutline(dot.data(), 0, 0);
  const size_t before = sink.vertices.size();
  EXPECT_EQ(before, 0u) << "still batched";
  TTextLayout* b = Make("ab", 300, 100);
  b->Draw(TVec2(20, 30), 120, 1.0f, 0, 1.0f, TTextTargetRef());
  ASSERT_GE(sink.vertices.size(), 4u);
  EXPECT_EQ(sink.vertices[0].x, 5.0f + raster.GetStartXOffset()) << "the dot first";
  EXPECT_EQ(sink.vertices[0].diffuse & 0xFFFFFFu, 0xFFFFFFu);
}

}  // namespace
