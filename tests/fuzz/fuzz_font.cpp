// Fuzz target: arbitrary bytes as an "MVC4" font that lays out and draws a small mark-up text,
// and as mark-up text laid out and drawn with the built-in font.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/base/tstring.h"
#include "core/base/tvec.h"
#include "core/render/tfontcache.h"
#include "core/render/tminivecfont.h"
#include "core/render/ttextlayout.h"
#include "core/render/ttexttarget.h"

namespace {

const char kSample[] =
    "Wg <b>bold</b> <i>italic</i> <u>under</u><br pad=\"2\"><font size=\"30\" color=\"#ff000080\">big "
    "s\xC2\xADoft\xC2\xADhy\xC2\xADphen</font><center>mid<cursor></center><tab pos=\"40\">x "
    "<outline size=\"1\">o</outline> <a id=\"l\">link</a>\n\xE2\x82\xAC end";

void LayOut(const TString &text, const char *font, int width, int flags) {
  std::unique_ptr<TTextLayout> block(TTextLayout::Create(text, width, 64, flags, font, 16, TVec4(1, 1, 1, 1)));
  auto target = std::make_shared<TMemoryTextTarget>(96, 48);
  block->Draw(TVec2(2, 2), 48, 1.0f, 2, 1.0f, target);
  block->SetRotation(30.0f, 10, 10);
  block->Draw(TVec2(0, 0), 48, 0.5f, 0, 1.0f, target);
  block->GetExtents(1.0f);
  block->GetLinesFitting(1.0f, 0);
  TPoint point(5, 5);
  block->UpdateHoverLink(&point, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 64 * 1024) return 0;
  // A private cache, emptied now and then so that the faces texts ask for do not pile up; in
  // between, the built-in font keeps its address and so its glyphs stay in the span cache.
  static TFontCache cache;
  static int inputs = 0;
  if (inputs++ % 512 == 0) cache.Clear();
  TFontCache::SetShared(&cache);

  TMiniVecFont *font = cache.Insert("fuzz.mvec", TMiniVecFont::Parse(data, size));
  for (int g = 0; g < font->GetGlyphCount(); ++g) {
    font->GetFitFactor(g);
    font->GetOutline(g);
  }
  LayOut(kSample, "fuzz.mvec", 120, TTextLayout::kHAlignLeft);
  LayOut(kSample, "fuzz.mvec", 30, TTextLayout::kHAlignRight | TTextLayout::kVAlignCenter);

  const TString text(reinterpret_cast<const char *>(data), static_cast<int>(size));
  LayOut(text, nullptr, 100, TTextLayout::kHAlignLeft);
  LayOut(text, nullptr, 8, TTextLayout::kHAlignCenter | TTextLayout::kVAlignBottom);
  return 0;
}
