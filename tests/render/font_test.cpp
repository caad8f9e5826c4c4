// Tests of the vector font: the built-in font's properties, lookups, metrics, refusal of bad data, the font cache.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "core/base/debuglog.h"
#include "core/base/resolvepath.h"
#include "core/render/tfontcache.h"
#include "core/render/tminivecfont.h"
#include "font_testutil.h"

namespace {

using texttest::Bytes;
using texttest::OutlineWriter;
using texttest::SynthGlyph;

// Checks the vector font against its own bytes and against small fonts built by hand. The built-in
// data is parsed and its figures are worked out again from the raw records; synthetic fonts pin
// down ascent, descent, margins and fit factors with round numbers; cut or altered data must give
// a font without glyphs. The last test covers the cache, where the order of requests and
// registered files decides which font a name gets. Ranges include both ends.
struct Range {
  uint32_t first, last;
};
const Range kBuiltInRanges[] = {{0x20, 0x7E},     {0xA1, 0xFF},     {0x2C6, 0x2C6},   {0x2DC, 0x2DC},
                                {0x200E, 0x2027}, {0x202A, 0x206F}, {0x20A0, 0x20CF}, {0x2100, 0x2183}};

// Reads a signed 16-bit value, low byte first, from a glyph's 18-byte record behind the 12-byte
// header. The field is a byte offset within the record: 8 is the top edge and 10 the bottom edge,
// both in 1/128 units. The cast to int16_t restores the sign, as tops above the baseline are
// negative.
int16_t RecordS16(const uint8_t* data, int glyph, int field) {
  const uint8_t* p = data + 12 + 18 * glyph + field;
  return int16_t(uint16_t(p[0] | (p[1] << 8)));
}

// The last line returns to the starting corner, so the outline is closed before End.
Bytes Square(float x0, float y0, float x1, float y1) { return OutlineWriter().Move(x0, y0).FillA(1).Line(x1, y0).Line(x1, y1).Line(x0, y1).Line(x0, y0).End(); }

TEST(FontBuiltIn, HoldsTheListedCodesAndItsOwnFigures) {
  const auto font = TMiniVecFont::Parse(GetBuiltInFontData(), GetBuiltInFontSize());
  const uint8_t* raw = GetBuiltInFontData();
  ASSERT_EQ(std::memcmp(raw, "MVC4", 4), 0);
  const int count = raw[4] | (raw[5] << 8);
  EXPECT_EQ(font->GetGlyphCount(), count);
  EXPECT_GT(count, 400);
  EXPECT_EQ(font->GetDataSize(), GetBuiltInFontSize());

  // Only listed codes, ascending; all of printable ASCII and U+00A1-U+00FF.
  std::set<uint32_t> codes;
  for (int g = 0; g < count; ++g) {
    const uint32_t code = font->GetCode(g);
    if (g > 0) {
      EXPECT_LT(font->GetCode(g - 1), code);
    }
    bool listed = false;
    for (const Range& r : kBuiltInRanges) listed = listed || (code >= r.first && code <= r.last);
    EXPECT_TRUE(listed) << code;
    codes.insert(code);
    EXPECT_EQ(font->FindGlyph(code), g);
  }
  for (uint32_t c = 0x20; c <= 0x7E; ++c) EXPECT_EQ(codes.count(c), 1u) << c;
  for (uint32_t c = 0xA1; c <= 0xFF; ++c) EXPECT_EQ(codes.count(c), 1u) << c;

  // Ascent from "W", descent over ASCII without "_", recomputed from the raw records.
  const int w = font->FindGlyph('W');
  // y grows downwards, so the top of "W" is negative and the sign is turned to get a height.
  EXPECT_FLOAT_EQ(font->GetAscent(), -RecordS16(raw, w, 8) / 128.0f);
  float descent = 0;
  for (int g = 0; g < count; ++g) {
    if (font->GetCode(g) < 128 && font->GetCode(g) != '_') descent = std::max(descent, RecordS16(raw, g, 10) / 128.0f);
  }
  EXPECT_FLOAT_EQ(font->GetDescent(), descent);
  EXPECT_GT(font->GetAscent(), 3 * font->GetDescent());  // a text face: caps well above descenders

  // The space draws nothing; the others start with a move and fill colour A = 1.
  const uint8_t* space = font->GetOutline(font->FindGlyph(' '));
  // A glyph that draws nothing still has an outline, made of the end command alone; a null pointer
  // is kept for indices outside the font.
  ASSERT_NE(space, nullptr);
  EXPECT_EQ(space[0], TMiniVecFont::kCmdEnd);
  const uint8_t* a = font->GetOutline(font->FindGlyph('A'));
  EXPECT_EQ(a[0], TMiniVecFont::kCmdMove);
  // A move is one command byte and two 16-bit coordinates, so the fill command follows at byte 5
  // and its colour at byte 6.
  EXPECT_EQ(a[5], TMiniVecFont::kCmdFillA);
  EXPECT_EQ(a[6], 1);

  // Accented capitals reach above the line's top band and are squeezed a little.
  int squeezed = 0;
  for (int g = 0; g < count; ++g) {
    EXPECT_LE(font->GetFitFactor(g), 1.0f);
    if (font->GetFitFactor(g) < 1.0f) ++squeezed;
  }
  EXPECT_GT(font->GetFitFactor(font->FindGlyph(0xC5)), 0.8f);  // A with ring
  EXPECT_GT(squeezed, 0);
  EXPECT_FLOAT_EQ(font->GetFitFactor(font->FindGlyph('a')), 1.0f);
  EXPECT_FLOAT_EQ(TMiniVecFont::GetBandFraction(), 0.8f);
  // With the sum of ascent and descent filling 0.8 of the line, the whole line is that sum divided
  // by 0.8, and the top margin takes 0.15 of it.
  EXPECT_FLOAT_EQ(font->GetMargin(true), 0.15f * (font->GetAscent() + font->GetDescent()) / 0.8f);
}

TEST(FontLookup, OutsideCodesAndIndicesFail) {
  const auto font = TMiniVecFont::Parse(GetBuiltInFontData(), GetBuiltInFontSize());
  EXPECT_EQ(font->FindGlyph(0x1F), -1);
  EXPECT_EQ(font->FindGlyph(0x10FFFF), -1);
  // Read as a signed number this code would be -1 and sort before the first glyph.
  EXPECT_EQ(font->FindGlyph(0xFFFFFFFFu), -1);  // compared unsigned
  EXPECT_EQ(font->FindGlyph(0xA0), -1);         // between two ranges
  // The two indices just outside the valid range. Measures fall back to 0, but the fit factor to
  // 1, so that scaling by it changes nothing.
  for (int bad : {-1, font->GetGlyphCount()}) {
    EXPECT_EQ(font->GetAdvance(bad), 0.0f);
    EXPECT_EQ(font->GetXMin(bad), 0.0f);
    EXPECT_EQ(font->GetXMax(bad), 0.0f);
    EXPECT_EQ(font->GetFitFactor(bad), 1.0f);
    EXPECT_EQ(font->GetOutline(bad), nullptr);
  }
}

TEST(FontParse, MetricsAndFitFactorsOfASyntheticFont) {
  // Ascent 64 ("W"), descent 16 ("g"); margins 0.15 * 80 / 0.8 = 15 on top, 5 below.
  const Bytes data = texttest::BuildFont({
      SynthGlyph{'W', 0, 40, -64, 0, 40, Square(0, -64, 40, 0)},
      SynthGlyph{'_', 0, 40, 0, 30, 40, Square(0, 0, 40, 30)},  // left out of the descent
      SynthGlyph{'g', 0, 40, -40, 16, 44, Square(0, -40, 40, 16)},
      SynthGlyph{0xC5, 0, 40, -94, 0, 40, Square(0, -94, 40, 0)},  // 94 / 79 above the top band
  });
  const auto font = TMiniVecFont::Parse(data);
  ASSERT_EQ(font->GetGlyphCount(), 4);
  EXPECT_FLOAT_EQ(font->GetAscent(), 64.0f);
  EXPECT_FLOAT_EQ(font->GetDescent(), 16.0f);
  EXPECT_FLOAT_EQ(font->GetMargin(true), 15.0f);
  EXPECT_FLOAT_EQ(font->GetMargin(false), 5.0f);
  EXPECT_FLOAT_EQ(font->GetAdvance(font->FindGlyph('g')), 44.0f);
  // The top band ends at 64 + 15 = 79, so a glyph 94 high is shrunk by 79/94. Below, the band ends
  // at 16 + 5 = 21, which gives the 30 deep underscore 21/30. "W" with its 64 stays under 79 and
  // keeps 1.
  EXPECT_FLOAT_EQ(font->GetFitFactor(font->FindGlyph(0xC5)), 79.0f / 94.0f);
  EXPECT_FLOAT_EQ(font->GetFitFactor(font->FindGlyph('_')), 21.0f / 30.0f);  // deeper than the bottom band
  EXPECT_FLOAT_EQ(font->GetFitFactor(font->FindGlyph('W')), 1.0f);
}

TEST(FontParse, WithoutWTheTallestAsciiGlyphGivesTheAscent) {
  const Bytes data = texttest::BuildFont({
      SynthGlyph{'a', 0, 40, -30, 0, 40, Square(0, -30, 40, 0)},
      SynthGlyph{'k', 0, 40, -50, 0, 40, Square(0, -50, 40, 0)},
      SynthGlyph{0xC5, 0, 40, -90, 0, 40, Square(0, -90, 40, 0)},
  });
  const auto font = TMiniVecFont::Parse(data);
  // The glyph 0xC5 is taller at 90 but is not ASCII, so "k" with 50 decides.
  EXPECT_FLOAT_EQ(font->GetAscent(), 50.0f);
  EXPECT_GT(font->GetFitFactor(0), 0.0f);
}

TEST(FontParse, TruncatedOrCorruptDataIsRefused) {
  const uint8_t* raw = GetBuiltInFontData();
  const size_t size = GetBuiltInFontSize();
  // End of the glyph records and start of the outlines. The lengths below stop on and next to each
  // boundary: magic, header, records, and the last byte of the file.
  const size_t records = 12 + 18 * size_t(raw[4] | (raw[5] << 8));
  TDebugLogCapture log;
  for (size_t length : {size_t(0), size_t(3), size_t(4), size_t(11), size_t(12), records - 1, records, records + 1,
                        size / 2, size - 1}) {
    const auto font = TMiniVecFont::Parse(raw, length);
    EXPECT_EQ(font->GetGlyphCount(), 0) << length;
    EXPECT_EQ(font->FindGlyph('A'), -1);
    EXPECT_EQ(font->GetOutline(0), nullptr);
    EXPECT_EQ(font->GetAscent(), 0.0f);
  }
  EXPECT_TRUE(log.Contains("Font data refused"));

  const Bytes good = texttest::BuildFont({SynthGlyph{'A', 0, 40, -64, 0, 40, Square(0, -64, 40, 0)}});
  // The untouched font has to parse first, or the refusals below would prove nothing about the
  // changed byte.
  ASSERT_EQ(TMiniVecFont::Parse(good)->GetGlyphCount(), 1);
  struct Case {
    const char* what;
    size_t at;
    uint8_t value;
  };
  // With one glyph the record takes bytes 12 to 29 and the outline starts at 30. The record's last
  // field, at 26, is the outline offset: 0x40 in its second byte makes it 0x401E, far past the
  // end, and 5 points into the header. A count of 2 makes bytes 30 to 47 of the outline pass for a
  // second record.
  for (const Case& c : {Case{"offset past the end", 12 + 14 + 1, 0x40}, Case{"offset into the records", 12 + 14, 5},
                        Case{"glyph count too large", 4, 2}, Case{"unknown command", 12 + 18, 0x09},
                        Case{"curve cut by the end", 12 + 18 + 5 + 2, 6}}) {
    Bytes bad = good;
    bad[c.at] = c.value;
    // Byte 37 was the first line command and is now a curve, which needs eight coordinate bytes.
    // The data is cut at 44 and leaves it six.
    if (std::string(c.what) == "curve cut by the end") bad.resize(12 + 18 + 5 + 2 + 1 + 6);
    EXPECT_EQ(TMiniVecFont::Parse(bad)->GetGlyphCount(), 0) << c.what;
  }
  // Not a font at all: empty, quietly.
  log.Clear();
  const Bytes other{'P', 'N', 'G', ' ', 1, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(TMiniVecFont::Parse(other)->GetGlyphCount(), 0);
  EXPECT_EQ(TMiniVecFont::Parse(nullptr, 100)->GetGlyphCount(), 0);
  EXPECT_TRUE(log.Lines().empty());
}

TEST(FontCache, BuiltInFallbacksAndCaching) {
  TFontCache cache;
  TMiniVecFont* builtIn = cache.GetFont("__DEFAULT");
  ASSERT_NE(builtIn, nullptr);
  EXPECT_EQ(builtIn->GetDataSize(), GetBuiltInFontSize());
  // The same pointer shows that the font was not parsed a second time.
  EXPECT_EQ(cache.GetFont("__DEFAULT"), builtIn);

  // Neither the file nor fonts/default.mvec: the built-in data, under the requested name.
  TMiniVecFont* missing = cache.GetFont("fonts/nothere.mvec");
  ASSERT_NE(missing, nullptr);
  EXPECT_NE(missing, builtIn);
  EXPECT_EQ(missing->GetGlyphCount(), builtIn->GetGlyphCount());
  EXPECT_TRUE(cache.Contains("fonts/nothere.mvec"));

  // A present default file stands in for a missing one; a file that is no font gives no glyphs.
  const Bytes fallback = texttest::BuildFont({SynthGlyph{'A', 0, 40, -64, 0, 40, Square(0, -64, 40, 0)}});
  const Bytes junk{'j', 'u', 'n', 'k'};
  RegisterMemoryFile("fonts/default.mvec", fallback.data(), uint32_t(fallback.size()));
  RegisterMemoryFile("fonts/junk.mvec", junk.data(), uint32_t(junk.size()));
  EXPECT_EQ(cache.GetFont("fonts/other.mvec")->GetGlyphCount(), 1);
  EXPECT_EQ(cache.GetFont("fonts/junk.mvec")->GetGlyphCount(), 0);
  EXPECT_EQ(cache.GetFont("fonts/nothere.mvec"), missing);  // cached, not read again
  // Both files are taken out again before their byte vectors go out of scope, and so that a later
  // lookup does not find this one-glyph default.
  RemoveAssetPath("fonts/default.mvec");
  RemoveAssetPath("fonts/junk.mvec");
}

}  // namespace
