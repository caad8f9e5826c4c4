// Golden image of a paragraph of mark-up text in DejaVu Sans, blended into a memory target.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/render/tfontcache.h"
#include "core/render/tminivecfont.h"
#include "core/render/ttextlayout.h"
#include "core/render/ttsminivecdraw.h"
#include "font_testutil.h"
#include "tests/support/golden.h"

namespace {

constexpr int kWidth = 360;
constexpr int kHeight = 200;

// The committed asset font rather than the built-in one made from the system's DejaVu at build
// time, so that another DejaVu release cannot move the glyphs.
std::vector<uint8_t> AssetFont() {
  std::ifstream in(std::string(MG_SOURCE_DIR) + "/assets/fonts/default.mvec", std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::shared_ptr<TMemoryTextTarget> RenderParagraph() {
  TFontCache fonts;
  TFontCache::SetShared(&fonts);
  const std::vector<uint8_t> data = AssetFont();
  EXPECT_GT(data.size(), 1000u);
  fonts.Insert("fonts/default.mvec", TMiniVecFont::Parse(data));
  TTsMiniVecDraw raster;
  TTsMiniVecDraw::SetShared(&raster);
  auto target = std::make_shared<TMemoryTextTarget>(kWidth, kHeight, 0xFFFFFFFFu);
  const TString text =
      "<center><font size=\"22\">Velmora</font></center>"
      "The quick brown fox jumps over the lazy dog: <b>bold</b>, <i>italic</i>, <u>underlined</u> and "
      "<font color=\"#c02020\">red</font> text.\n"
      "<outline size=\"2\" color=\"e0c040\"><font color=\"#ffffff\">Outlined</font></outline> "
      "<a id=\"go\" color=\"#2040ff\">a link</a>, <tab pos=\"230\">tabbed;\n"
      "\xC3\x87" "a, \xC3\x85" "se, \xC3\x9F, \xE2\x82\xAC" " 12,50 \\<not a tag>";
  TTextLayout* block = TTextLayout::Create(text, kWidth - 20, kHeight - 20, 0, "fonts/default.mvec", 16, TVec4(0.1f, 0.1f, 0.1f, 1));
  block->Draw(TVec2(10, 10), kHeight - 10, 1.0f, 2, 1.0f, target);
  TTextLayout::Delete(block);
  TTsMiniVecDraw::SetShared(nullptr);
  return target;
}

TEST(LayoutGolden, ParagraphMatchesCommittedImage) {
  const auto target = RenderParagraph();
  const std::vector<uint32_t>& pixels = target->Pixels();
  int inked = 0;
  for (uint32_t p : pixels) inked += (p & 0xFFFFFF) != 0xFFFFFF;
  EXPECT_GT(inked, 3000);
  // Float rounding may differ between compilers by a sample here and there; a changed
  // rasteriser or layout moves whole glyphs.
  testsupport::GoldenTolerance tolerance;
  tolerance.channel = 40;
  tolerance.differingShare = 1.0 / 500;
  tolerance.alpha = false;
  EXPECT_TRUE(testsupport::MatchesGolden("text_paragraph", kWidth, kHeight, pixels, tolerance));
  for (uint32_t p : target->Pixels()) ASSERT_EQ(p >> 24, 0xFFu) << "the target's alpha must stay";
}

}  // namespace
