// Tests of the vector rasteriser: coverage, colour ramps, strokes, slant, the glyph cache, targets and the self-test.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/base/debuglog.h"
#include "core/render/ttsminivecdraw.h"
#include "font_testutil.h"

namespace {

using texttest::Bytes;
using texttest::OutlineWriter;

// Records every line list the rasteriser sends to the screen.
class CaptureSink : public TTextSink {
 public:
  void DrawLineList(const TSpanVertex* v, int count) override {
    ++draws;
    vertices.insert(vertices.end(), v, v + count);
  }
  void InvalidateWindows() override { ++invalidations; }
  std::vector<TSpanVertex> vertices;
  int draws = 0;
  int invalidations = 0;
};

// A filled box in quarter pixels when drawn with both scales at 4.
Bytes Box(float x0, float y0, float x1, float y1) {
  return OutlineWriter().Move(x0 / 4, y0 / 4).FillA(1).Line(x1 / 4, y0 / 4).Line(x1 / 4, y1 / 4).Line(x0 / 4, y1 / 4)
      .Line(x0 / 4, y0 / 4).End();
}

uint8_t Red(uint32_t p) { return uint8_t(p >> 16); }

class RasterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    raster.SetSink(&sink);
    raster.horizontalScale = raster.verticalScale = 4.0f;  // one font unit is one pixel
    raster.SetColor(1, TVec4(1, 1, 1, 1), 1.0f);
  }
  // Draws into a fresh black target with opaque alpha 0x80 and returns it.
  std::shared_ptr<TMemoryTextTarget> DrawInto(const Bytes& outline, int w, int h, float x, float y) {
    auto target = std::make_shared<TMemoryTextTarget>(w, h, 0x80000000u);
    EXPECT_TRUE(raster.BeginText(x, y, target));
    raster.DrawOutline(outline.data(), 0, 0);
    raster.EndText();
    return target;
  }
  // Draws a 1 by 4 bar turned upright, as a rotated underline is, stretched along its length, and
  // gives the lowest row it reached.
  float LowestRowOfATurnedBar(float length) {
    raster.rotationCos = 0.0f;
    raster.rotationSin = 1.0f;
    raster.horizontalScale = length;
    raster.verticalScale = 1.0f;
    const Bytes bar = OutlineWriter().Move(0, 0).FillA(1).Line(1, 0).Line(1, 4).Line(0, 4).Line(0, 0).End();
    raster.BeginText(100, 0, TTextTargetRef());
    raster.DrawOutline(bar.data(), 0, 0);
    raster.EndText();
    EXPECT_FALSE(sink.vertices.empty());
    float lowest = 0;
    for (const TSpanVertex& v : sink.vertices) lowest = std::max(lowest, v.y);
    return lowest;
  }
  CaptureSink sink;
  TTsMiniVecDraw raster;
};

TEST_F(RasterTest, ColourRampsFollowTheCoverage) {
  for (int c = 1; c <= 32; ++c) {
    const uint32_t alpha = c <= 16 ? uint32_t(16 * c * 255) >> 8 : 254u;
    EXPECT_EQ(raster.GetRampColor(3, c), (alpha << 24) | 0xFFFFFFu) << c;
  }
  EXPECT_EQ(raster.GetRampColor(3, 1) >> 24, 15u);
  EXPECT_EQ(raster.GetRampColor(3, 2) >> 24, 31u);
  raster.SetColor(255, TVec4(1, 0, 0, 1), 0.5f);  // slot 0, alpha 127
  EXPECT_EQ(raster.GetRampColor(0, 16), 0x7FFF0000u);
  EXPECT_EQ(raster.GetSmallRampColor(255, 3), ((128u * 127u >> 8) << 24) | 0xFF0000u);
  raster.SetColor(7, TVec4(0, 1, 0, 1), 1.0f);  // any other index shares slot 2 with index 0
  EXPECT_EQ(raster.GetRampColor(2, 16), 0xFF00FF00u);
}

TEST_F(RasterTest, SquareGlyphCoverage) {
  // Sample rows sit on whole quarter pixels: y from -0.5 to 31.5 covers rows 0 to 7 fully.
  const auto full = DrawInto(Box(0, -0.5f, 32, 31.5f), 16, 16, 0, 0);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) ASSERT_EQ(full->Pixel(x, y), 0x80FFFFFFu) << x << "," << y;
    // Spans include their right end's quarter column: a quarter of the next pixel.
    EXPECT_EQ(Red(full->Pixel(8, y)), (4 * 16 * 255 >> 8) * 255 / 255) << y;
    EXPECT_EQ(full->Pixel(9, y), 0x80000000u);
  }
  EXPECT_EQ(full->Pixel(3, 8), 0x80000000u);

  // One sample row of four: a quarter of the alpha.
  const auto quarter = DrawInto(Box(0, 0.5f, 32, 1.5f), 16, 16, 0, 0);
  EXPECT_EQ(Red(quarter->Pixel(3, 0)), 63);
  EXPECT_EQ(quarter->Pixel(3, 1), 0x80000000u);
}

TEST_F(RasterTest, TargetKeepsAlphaAndGetsItsLastColumn) {
  const auto target = DrawInto(Box(0, -0.5f, 40, 15.5f), 8, 4, 0, 0);
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(target->Pixel(7, y), 0x80FFFFFFu) << y;
    EXPECT_EQ(target->Pixel(0, y), 0x80FFFFFFu) << y;
  }
  EXPECT_FALSE(target->IsLocked());
  EXPECT_EQ(sink.invalidations, 1);
  EXPECT_TRUE(sink.vertices.empty());  // nothing went to the screen
}

TEST_F(RasterTest, SwitchingTargetsKeepsEachOnesSpans) {
  const Bytes box = Box(0, -0.5f, 16, 15.5f);
  raster.BeginText(0, 0, TTextTargetRef());
  raster.DrawOutline(box.data(), 0, 0);  // still batched for the screen
  auto target = std::make_shared<TMemoryTextTarget>(8, 8, 0xFF000000u);
  ASSERT_TRUE(raster.BeginText(4, 4, target));
  EXPECT_EQ(sink.vertices.size(), 16u);  // flushed to the screen first: 4 rows, a span and its bleed each
  raster.DrawOutline(box.data(), 0, 0);
  raster.EndText();
  EXPECT_EQ(sink.vertices.size(), 16u);
  EXPECT_EQ(target->Pixel(1, 1), 0xFF000000u);
  EXPECT_EQ(target->Pixel(5, 5), 0xFFFFFFFFu);
}

TEST_F(RasterTest, FailedLockIsReportedAndDrawsNothing) {
  auto target = std::make_shared<TMemoryTextTarget>(8, 8, 0);
  target->SetLockFails(true);
  TDebugLogCapture log;
  EXPECT_FALSE(raster.BeginText(0, 0, target));
  EXPECT_FALSE(raster.BeginText(0, 0, target));
  const Bytes box = Box(0, 0, 16, 16);
  raster.DrawOutline(box.data(), 0, 0);
  raster.EndText();
  EXPECT_TRUE(log.Contains("could not be locked"));
  EXPECT_TRUE(sink.vertices.empty());
  for (uint32_t p : target->Pixels()) EXPECT_EQ(p, 0u);
  // The screen works again afterwards.
  EXPECT_TRUE(raster.BeginText(0, 0, TTextTargetRef()));
  raster.DrawOutline(box.data(), 0, 0);
  raster.EndText();
  EXPECT_FALSE(sink.vertices.empty());
}

TEST_F(RasterTest, StrokeWidensByItsWidthOnEachSide) {
  raster.SetColor(255, TVec4(1, 0, 0, 1), 1.0f);
  raster.strokeWidth[0] = 2.0f;
  const auto target = DrawInto(Box(0, -0.5f, 32, 31.5f), 48, 48, 20, 20);
  const int row = 24;
  EXPECT_EQ(target->Pixel(17, row), 0x80000000u);
  EXPECT_EQ(target->Pixel(18, row), 0x80FF0000u);  // outline colour, two pixels out
  EXPECT_EQ(target->Pixel(24, row), 0x80FFFFFFu);  // fill on top of the stroke
  EXPECT_EQ(target->Pixel(29, row), 0x80FF0000u);
  EXPECT_EQ(target->Pixel(31, row), 0x80000000u);
  EXPECT_EQ(Red(target->Pixel(24, 18)), 255);  // above and below too
  EXPECT_EQ(target->Pixel(24, 17), 0x80000000u);
  // Pointed ends: the far corner of the square of widths stays empty.
  EXPECT_EQ(target->Pixel(18, 18), 0x80000000u);
}

TEST_F(RasterTest, SlantLeansTheTopRightByAThird) {
  raster.slant = true;
  // 2 wide, 24 tall, standing on the baseline at y 40.
  const auto target = DrawInto(Box(0, -96, 8, 0), 64, 64, 4, 40);
  auto firstLit = [&](int y) {
    for (int x = 0; x < 64; ++x)
      if (Red(target->Pixel(x, y)) > 128) return x;
    return -1;
  };
  EXPECT_NEAR(firstLit(39), 4, 1);
  EXPECT_NEAR(firstLit(17), 4 + 22 / 3.0, 1);
  EXPECT_NEAR(firstLit(28), 4 + 11 / 3.0, 1);
}

TEST_F(RasterTest, CacheReplaysTheSameGlyphAndPhase) {
  const Bytes box = Box(0, 0, 12, 12);
  raster.BeginText(0, 0, TTextTargetRef());
  raster.DrawOutline(box.data(), 0, 0);
  raster.EndText();
  const std::vector<TSpanVertex> first = sink.vertices;
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(raster.GetScanConversions(), 1);

  // Two pixels on, same quarter phase, new colour: replayed, moved, recoloured.
  sink.vertices.clear();
  raster.SetColor(1, TVec4(0, 0, 1, 1), 1.0f);
  raster.BeginText(0, 0, TTextTargetRef());
  raster.DrawOutline(box.data(), 8, 4);
  raster.EndText();
  EXPECT_EQ(raster.GetScanConversions(), 1);
  ASSERT_EQ(sink.vertices.size(), first.size());
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_FLOAT_EQ(sink.vertices[i].x, first[i].x + 2);
    EXPECT_FLOAT_EQ(sink.vertices[i].y, first[i].y + 1);
    EXPECT_EQ(sink.vertices[i].diffuse & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(sink.vertices[i].diffuse >> 24, first[i].diffuse >> 24);
  }

  // Another phase, another scale, a stroke: each scan-converted anew.
  raster.BeginText(0, 0, TTextTargetRef());
  raster.DrawOutline(box.data(), 1, 0);
  raster.horizontalScale = 5.0f;
  raster.DrawOutline(box.data(), 0, 0);
  raster.strokeWidth[0] = 1.0f;
  raster.DrawOutline(box.data(), 0, 0);
  raster.DrawOutline(box.data(), 0, 0);
  raster.EndText();
  EXPECT_EQ(raster.GetScanConversions(), 4);
  EXPECT_EQ(raster.GetCachedGlyphs(), 4u);
}

TEST_F(RasterTest, CacheNeverReplaysOtherBytesAtTheSameAddress) {
  // An outline buffer rewritten in place (as a freed and reused one would be) is a new glyph.
  Bytes box = Box(0, -0.5f, 32, 31.5f);
  const auto full = DrawInto(box, 16, 16, 0, 0);
  box = Box(0, 0.5f, 32, 1.5f);
  const auto quarter = DrawInto(box, 16, 16, 0, 0);
  EXPECT_EQ(raster.GetScanConversions(), 2);
  EXPECT_EQ(Red(full->Pixel(3, 1)), 255);
  EXPECT_EQ(Red(quarter->Pixel(3, 0)), 63);
  EXPECT_EQ(quarter->Pixel(3, 1), 0x80000000u);
}

TEST_F(RasterTest, CacheIsFlushedPastItsBound) {
  raster.SetCacheLimits(1u << 20, 8);
  const Bytes box = Box(0, 0, 12, 12);
  raster.BeginText(0, 0, TTextTargetRef());
  for (int i = 0; i < 20; ++i) {
    raster.horizontalScale = 4.0f + float(i) / 8.0f;
    raster.DrawOutline(box.data(), 0, 0);
    EXPECT_LE(raster.GetCachedGlyphs(), 8u);
  }
  raster.EndText();
  EXPECT_EQ(raster.GetScanConversions(), 20);
}

TEST_F(RasterTest, OddOutlinesStopSafely) {
  raster.BeginText(0, 0, TTextTargetRef());
  const Bytes unknown = OutlineWriter().Move(0, 0).FillA(1).Line(4, 0).Raw(0x2A).Line(4, 4).Line(0, 0).End();
  raster.DrawOutline(unknown.data(), 0, 0);
  const Bytes zero = OutlineWriter().Move(0, 0).Raw(0).End();
  raster.DrawOutline(zero.data(), 0, 0);
  OutlineWriter layers;
  for (int i = 0; i < 6; ++i) layers.NewLayer().FillA(1).Rect(0, 0, 4, 4);
  const Bytes many = layers.End();
  raster.DrawOutline(many.data(), 0, 0);
  raster.strokeWidth[0] = 1.0f;
  const Bytes dot = OutlineWriter().Move(1, 1).FillA(1).Line(1, 1).Line(3, 1).Line(1, 1).End();  // zero-length piece
  raster.DrawOutline(dot.data(), 0, 0);
  raster.horizontalScale = NAN;
  raster.DrawOutline(many.data(), 0, 0);
  raster.DrawOutline(nullptr, 0, 0);
  raster.EndText();
  SUCCEED();
}

TEST_F(RasterTest, ATurnedBarKeepsItsWholeLength) {
  // Far taller than the vertical scale alone asks for, and drawn down to its end (4000 quarter pixels).
  const float lowest = LowestRowOfATurnedBar(4000.0f);
  EXPECT_LE(lowest, 4000 / 4 + 1);
  EXPECT_GE(lowest, 4000 / 4 - 2);
}

TEST_F(RasterTest, RowsOutsideTheBucketsAreSkipped) {
  // Past the largest bucket layout the outline is cut to the rows there are, never overrun.
  EXPECT_LE(LowestRowOfATurnedBar(1.0e7f), 1024 * 1024 / 2 / 4 + 1);
}

TEST_F(RasterTest, RowsOutsideTheTargetAreNeverScanned) {
  raster.verticalScale = 4.0f * 80.0f;  // the box is 20000 pixel rows tall
  const Bytes tall = Box(0, 0, 32, 1000);
  const size_t cached = raster.GetCachedGlyphs();
  // Started far above the target, so every row of it lies inside the box.
  long long before = raster.GetScannedRows();
  const auto inside = DrawInto(tall, 16, 16, 0, -5000);
  EXPECT_LE(raster.GetScannedRows() - before, 16 * 4);
  for (int y = 0; y < 16; ++y) {
    ASSERT_EQ(inside->Pixel(3, y), 0x80FFFFFFu) << y;
    ASSERT_EQ(inside->Pixel(12, y), 0x80000000u) << y;
  }
  // Its top inside the target, its bottom far below.
  before = raster.GetScannedRows();
  const auto top = DrawInto(tall, 16, 40, 0, 10);
  EXPECT_LE(raster.GetScannedRows() - before, 40 * 4);
  EXPECT_EQ(top->Pixel(3, 9), 0x80000000u);
  for (int y = 11; y < 40; ++y) ASSERT_EQ(top->Pixel(3, y), 0x80FFFFFFu) << y;
  // A glyph cut to one target is never replayed whole elsewhere.
  EXPECT_EQ(raster.GetCachedGlyphs(), cached);
  before = raster.GetScannedRows();
  DrawInto(tall, 16, 16, 0, 100);
  EXPECT_EQ(raster.GetScannedRows(), before) << "wholly below the target";
}

TEST_F(RasterTest, BatchesFlushWhenFull) {
  const Bytes tall = Box(0, 0, 8, 400);  // 100 rows: 100 spans
  raster.BeginText(0, 0, TTextTargetRef());
  raster.DrawOutline(tall.data(), 0, 0);
  raster.EndText();
  EXPECT_GE(sink.draws, 2);
  EXPECT_EQ(sink.vertices.size() % 2, 0u);
}

// A device that lights each pixel whose centre (x + 0.5) a line covers, on row floor(y).
class ExactDevice : public TTextSink {
 public:
  explicit ExactDevice(bool drawsLines, bool canCreate = true) : m_draws(drawsLines), m_create(canCreate) {}
  bool CreateSelfTestTarget(int w, int h) override {
    if (!m_create) return false;
    m_w = w;
    m_h = h;
    m_pixels.assign(size_t(w) * size_t(h), 0);
    return true;
  }
  bool BeginSelfTestTarget() override { return true; }
  void DrawLineList(const TSpanVertex* v, int count) override {
    if (!m_draws) return;
    for (int i = 0; i + 1 < count; i += 2) {
      const int row = int(std::floor(v[i].y));
      for (int x = 0; x < m_w; ++x) {
        if (v[i].x <= x + 0.5f && x + 0.5f < v[i + 1].x && row >= 0 && row < m_h)
          m_pixels[size_t(row) * size_t(m_w) + size_t(x)] = v[i].diffuse;
      }
    }
  }
  bool EndSelfTestTarget(TLockedPixels& out) override {
    out.pixels = reinterpret_cast<uint8_t*>(m_pixels.data());
    out.width = m_w;
    out.height = m_h;
    out.pitch = m_w * 4;
    return true;
  }
  void FinishSelfTest() override { ++finished; }
  int finished = 0;

 private:
  bool m_draws, m_create;
  int m_w = 0, m_h = 0;
  std::vector<uint32_t> m_pixels;
};

TEST(RasterSelfTest, FindsTheOffsetsOfAnExactDevice) {
  TTsMiniVecDraw raster;
  ExactDevice device(true);
  raster.SetSink(&device);
  raster.SelfTest();
  // Good: start -0.25 with any end in -0.25..0.5 and any y; ties go to the last, k = 126.
  EXPECT_FLOAT_EQ(raster.GetStartXOffset(), -0.25f);
  EXPECT_FLOAT_EQ(raster.GetEndXOffset(), 0.5f);
  EXPECT_FLOAT_EQ(raster.GetYOffset(), 0.75f);
  EXPECT_EQ(raster.GetBatchCapacity(), 256);
  EXPECT_EQ(device.finished, 1);
}

TEST(RasterSelfTest, BlankDeviceGetsFallbackOffsetsAndSmallBatches) {
  TTsMiniVecDraw raster;
  ExactDevice device(false);
  raster.SetSink(&device);
  raster.SelfTest();
  EXPECT_FLOAT_EQ(raster.GetStartXOffset(), -0.75f);
  EXPECT_FLOAT_EQ(raster.GetEndXOffset(), -0.75f);
  EXPECT_FLOAT_EQ(raster.GetYOffset(), 0.25f);
  EXPECT_EQ(raster.GetBatchCapacity(), 64);

  TTsMiniVecDraw untouched;
  ExactDevice noTarget(true, false);
  untouched.SetSink(&noTarget);
  untouched.SelfTest();
  EXPECT_FLOAT_EQ(untouched.GetStartXOffset(), 0.25f);
  EXPECT_EQ(untouched.GetBatchCapacity(), 256);
}

}  // namespace
