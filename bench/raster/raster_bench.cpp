// Benchmark of text: layout of a page of mark-up, and its drawing with a cold and a warm glyph cache.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/render/tfontcache.h"
#include "core/render/ttextlayout.h"
#include "core/render/ttsminivecdraw.h"

namespace {

// Goals on the development machine (Release): a warm page well inside one 60 Hz frame.
constexpr double kWarmDrawGoalMs = 4.0;
constexpr double kLayoutGoalMs = 2.0;

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Sorts the timings and takes the element at half the count: the true middle for an odd number of
// runs, the upper of the two middle ones for an even number. The number of runs must be at least
// 1, or the index would fall outside an empty vector.
template <typename F>
double Median(int runs, F&& f) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    f();
    times.push_back(Ms(std::chrono::steady_clock::now() - start));
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main() {
  TString page;
  for (int i = 0; i < 12; ++i) {
    page += "The <b>quick</b> brown fox jumps over the <i>lazy</i> dog; <font size=\"22\">Velmora</font> "
            "<outline size=\"2\" color=\"ffcc00\">outlined</outline> <a id=\"x\">link</a> 0123456789.\n";
  }
  TTextLayout* block = TTextLayout::Create(page, 1000, 740, 0, "__DEFAULT", 18, TVec4(0, 0, 0, 1));
  auto target = std::make_shared<TMemoryTextTarget>(1024, 768, 0xFFFFFFFFu);
  TTsMiniVecDraw& raster = TTsMiniVecDraw::Shared();

  // Each timed run makes two SetSize calls, hence the halving. The width goes to 999 and back so
  // that neither call asks for the width already set.
  const double layout = Median(21, [&] {
    block->SetSize(999, 740);
    block->SetSize(1000, 740);
  }) / 2;
  // The flush is timed along with the draw, and repeated because each draw would leave the next
  // one a filled cache.
  const double cold = Median(5, [&] {
    raster.FlushGlyphCache();
    block->Draw(TVec2(10, 10), 760, 1.0f, 0, 1.0f, target);
  });
  // Must come after the cold runs, whose last draw left the cache filled.
  const double warm = Median(21, [&] { block->Draw(TVec2(10, 10), 760, 1.0f, 0, 1.0f, target); });

  std::printf("layout of %d lines: %.3f ms (goal %.1f)\n", block->GetLineCount(), layout, kLayoutGoalMs);
  std::printf("page draw, cold cache: %.3f ms\n", cold);
  std::printf("page draw, warm cache: %.3f ms (goal %.1f); %zu glyphs cached, %zu spans\n", warm, kWarmDrawGoalMs,
              raster.GetCachedGlyphs(), raster.GetCachedSpans());
  TTextLayout::Delete(block);
  // The cold figure is only printed; it cannot fail the run.
  return warm <= kWarmDrawGoalMs && layout <= kLayoutGoalMs ? 0 : 1;
}
