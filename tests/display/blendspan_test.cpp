// Spans of every short length at awkward start columns, checked pixel by pixel against the blend formula.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "displaytest.h"

namespace pdxtest {
namespace {

// Powers of two, so that 1:1 texture coordinates are exact in float.
constexpr uint32_t kTexW = 64, kTexH = 256, kTargetW = kTexW;
constexpr int kMaxLength = 37;

enum class Blend { Normal, Additive };
enum class Sampling { Exact, Halfway };  // 1:1 texels, or every pixel halfway between four texels

struct SpanCase {
  const char* name;
  FormatKind target, texture;
  Blend blend;
  uint32_t tint;  // the diffuse colour; white draws the texture as it is
  Sampling sampling;
};

constexpr uint32_t kWhite = 0xFFFFFFFF, kTint = 0xB4FF7F21;

const SpanCase kCases[] = {
    {"x8_normal", FormatKind::X8R8G8B8, FormatKind::A8R8G8B8, Blend::Normal, kWhite, Sampling::Exact},
    {"x8_normal_tinted", FormatKind::X8R8G8B8, FormatKind::A8R8G8B8, Blend::Normal, kTint, Sampling::Exact},
    {"x8_normal_bilinear", FormatKind::X8R8G8B8, FormatKind::A8R8G8B8, Blend::Normal, kWhite, Sampling::Halfway},
    {"x8_additive", FormatKind::X8R8G8B8, FormatKind::A8R8G8B8, Blend::Additive, kWhite, Sampling::Exact},
    {"x8_additive_tinted", FormatKind::X8R8G8B8, FormatKind::A8R8G8B8, Blend::Additive, kTint, Sampling::Exact},
    {"x8_additive_bilinear", FormatKind::X8R8G8B8, FormatKind::A8R8G8B8, Blend::Additive, kWhite, Sampling::Halfway},
    {"a8_normal", FormatKind::A8R8G8B8, FormatKind::A8R8G8B8, Blend::Normal, kWhite, Sampling::Exact},
    {"a8_normal_tinted", FormatKind::A8R8G8B8, FormatKind::A8R8G8B8, Blend::Normal, kTint, Sampling::Exact},
    {"a8_normal_bilinear", FormatKind::A8R8G8B8, FormatKind::A8R8G8B8, Blend::Normal, kWhite, Sampling::Halfway},
    {"a8_normal_tinted_bilinear", FormatKind::A8R8G8B8, FormatKind::A8R8G8B8, Blend::Normal, kTint, Sampling::Halfway},
    {"a8_additive", FormatKind::A8R8G8B8, FormatKind::A8R8G8B8, Blend::Additive, kWhite, Sampling::Exact},
    {"a8_additive_tinted", FormatKind::A8R8G8B8, FormatKind::A8R8G8B8, Blend::Additive, kTint, Sampling::Exact},
    {"a8_additive_bilinear", FormatKind::A8R8G8B8, FormatKind::A8R8G8B8, Blend::Additive, kWhite, Sampling::Halfway},
    {"a8_additive_opaque_texture", FormatKind::A8R8G8B8, FormatKind::X8R8G8B8, Blend::Additive, kWhite,
     Sampling::Exact},
};

struct Span {
  int x0, n;
};

// One span a row: every length from 1 to kMaxLength at a few start columns, and flush with the right edge.
std::vector<Span> Spans() {
  std::vector<Span> out;
  for (int n = 1; n <= kMaxLength; ++n)
    for (int x0 : {0, 1, 3, 6, static_cast<int>(kTargetW) - n}) out.push_back({x0, n});
  return out;
}

uint32_t Next(uint32_t& seed) {
  seed = seed * 1664525u + 1013904223u;
  return seed >> 8;
}

// Alphas that take every branch: whole groups of 0 or 255 (skipped or copied), mixed groups, and values next
// to the ends. Runs start at the span's first pixel, where the vector groups start.
std::vector<uint32_t> Texels(const std::vector<Span>& spans) {
  static const uint32_t kAlphas[] = {0, 255, 1, 127, 128, 254, 64, 200};
  std::vector<uint32_t> t(kTexW * kTexH);
  uint32_t seed = 12345;
  for (uint32_t y = 0; y < kTexH; ++y) {
    const int x0 = y < spans.size() ? spans[y].x0 : 0;
    const int run = (y % 3 == 0) ? 1 : (y % 3 == 1 ? 4 : 8);
    uint32_t alpha = 0;
    for (uint32_t x = 0; x < kTexW; ++x) {
      const int k = static_cast<int>(x) - x0;
      if (((k % run) + run) % run == 0) {
        // Within a run: all 0, all 255, or each texel its own alpha.
        const uint32_t pick = Next(seed) % 3;
        alpha = pick == 0 ? 0 : (pick == 1 ? 255 : 0x100);
      }
      const uint32_t a = alpha == 0x100 ? kAlphas[Next(seed) % 8] : alpha;
      t[y * kTexW + x] = (a << 24) | (Next(seed) & 0xFFFFFF);
    }
  }
  return t;
}

std::vector<uint32_t> Background(size_t count) {
  std::vector<uint32_t> d(count);
  uint32_t seed = 777;
  for (uint32_t& v : d) {
    v = Next(seed) | (Next(seed) << 24);
    if (Next(seed) % 4 == 0) v |= 0x00F0F0F0;  // near white, so that additive sums saturate
  }
  return d;
}

// Draws one span a row over the background; returns the target's raw pixels and the texture as sampled.
std::vector<uint32_t> Render(const SpanCase& c, const std::vector<Span>& spans, const std::vector<uint32_t>& texels,
                             const std::vector<uint32_t>& background, bool perPixel,
                             std::vector<uint32_t>* texture = nullptr) {
  const uint32_t rows = static_cast<uint32_t>(spans.size());
  Scene s(kTargetW, rows, c.target, perPixel);
  for (uint32_t y = 0; y < rows; ++y)
    for (uint32_t x = 0; x < kTargetW; ++x) s.target->SetPixel(x, y, background[y * kTargetW + x]);
  Surface* t = s.MakeTexture(kTexW, kTexH, c.texture, texels);
  if (texture) *texture = Pixels(t);
  s.Begin2d();
  if (c.blend == Blend::Additive) s.dev->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
  if (perPixel) {
    // A depth test that passes everything sends every pixel through the masked, one-at-a-time blend.
    s.dev->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE);
    s.dev->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
  }
  s.dev->SetTexture(0, t);
  EXPECT_EQ(s.dev->BeginScene(), D3D_OK);
  const float h = c.sampling == Sampling::Halfway ? 0.5f : 0.0f;
  for (uint32_t r = 0; r < rows; ++r) {
    const float x0 = static_cast<float>(spans[r].x0), x1 = x0 + static_cast<float>(spans[r].n);
    const float y0 = static_cast<float>(r), y1 = y0 + 1;
    s.Quad(x0, y0, x1, y1, (x0 + h) / kTexW, (y0 + h) / kTexH, (x1 + h) / kTexW, (y1 + h) / kTexH, c.tint);
  }
  EXPECT_EQ(s.dev->EndScene(), D3D_OK);
  s.target->GetPixel(0, 0);  // finishes any queued drawing
  std::vector<uint32_t> raw(static_cast<size_t>(rows) * kTargetW);
  for (uint32_t y = 0; y < rows; ++y)
    std::memcpy(&raw[y * kTargetW], s.target->bits() + static_cast<ptrdiff_t>(y) * s.target->pitch(), kTargetW * 4);
  return raw;
}

uint32_t Byte(uint32_t v, int shift) { return (v >> shift) & 0xFF; }

uint32_t Halve(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  for (int sh = 0; sh < 32; sh += 8) out |= ((Byte(a, sh) + Byte(b, sh) + 1) / 2) << sh;
  return out;
}

// The stage output for pixel x of row r: the texel (or the average of four, columns first), times the tint.
uint32_t Source(const SpanCase& c, const std::vector<uint32_t>& tex, uint32_t x, uint32_t r) {
  auto at = [&](uint32_t tx, uint32_t ty) { return tex[ty * kTexW + std::min(tx, kTexW - 1)]; };
  const uint32_t t = c.sampling == Sampling::Exact
                         ? at(x, r)
                         : Halve(Halve(at(x, r), at(x, r + 1)), Halve(at(x + 1, r), at(x + 1, r + 1)));
  uint32_t out = 0;
  for (int sh = 0; sh < 32; sh += 8)
    out |= static_cast<uint32_t>(std::lround(Byte(t, sh) * Byte(c.tint, sh) / 255.0)) << sh;
  return out;
}

// min(255, round((s * fs + d * fd) / 255)) on every channel, alpha included; an X8R8G8B8 target reads and
// writes its spare byte as 255.
uint32_t Blended(const SpanCase& c, uint32_t src, uint32_t dst) {
  const bool x8 = c.target == FormatKind::X8R8G8B8;
  if (x8) dst |= 0xFF000000u;
  const uint32_t sa = src >> 24, fd = c.blend == Blend::Normal ? 255 - sa : 255;
  uint32_t out = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    const double v = (static_cast<double>(Byte(src, sh)) * sa + static_cast<double>(Byte(dst, sh)) * fd) / 255.0;
    out |= std::min<uint32_t>(255, static_cast<uint32_t>(std::lround(v))) << sh;
  }
  return x8 ? out | 0xFF000000u : out;
}

TEST(BlendSpan, EveryLengthAndStartMatchesTheFormula) {
  const std::vector<Span> spans = Spans();
  ASSERT_LE(spans.size() + 1, kTexH);
  const std::vector<uint32_t> texels = Texels(spans);
  for (const SpanCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint32_t> background = Background(spans.size() * kTargetW);
    std::vector<uint32_t> tex;
    const std::vector<uint32_t> got = Render(c, spans, texels, background, false, &tex);
    int wrong = 0;
    for (uint32_t r = 0; r < spans.size(); ++r) {
      const Span& sp = spans[r];
      for (uint32_t x = 0; x < kTargetW; ++x) {
        const size_t i = r * kTargetW + x;
        // The background as stored: an X8R8G8B8 target keeps 255 in its spare byte.
        const uint32_t before = c.target == FormatKind::X8R8G8B8 ? background[i] | 0xFF000000u : background[i];
        const bool inside = static_cast<int>(x) >= sp.x0 && static_cast<int>(x) < sp.x0 + sp.n;
        const uint32_t src = inside ? Source(c, tex, x, r) : 0;
        const uint32_t want = inside ? Blended(c, src, before) : before;
        if (got[i] != want && ++wrong <= 5)
          ADD_FAILURE() << "span x0=" << sp.x0 << " n=" << sp.n << " pixel " << x - sp.x0 << (inside ? "" : " (outside)")
                        << std::hex << ": source " << src << " over " << before << " gave " << got[i] << ", want "
                        << want;
      }
    }
    EXPECT_EQ(wrong, 0);
    // The same scene through the one-pixel-at-a-time blend gives the same bits.
    const std::vector<uint32_t> perPixel = Render(c, spans, texels, background, true);
    int differing = 0;
    for (size_t i = 0; i < got.size(); ++i)
      if (got[i] != perPixel[i] && ++differing <= 5)
        ADD_FAILURE() << "row " << i / kTargetW << " column " << i % kTargetW << std::hex << ": span blend " << got[i]
                      << ", per-pixel blend " << perPixel[i];
    EXPECT_EQ(differing, 0);
  }
}

}  // namespace
}  // namespace pdxtest
