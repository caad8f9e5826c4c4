// An opaque 32-bit texture drawn 1:1 is written straight to the target: the pixels must be those that
// blending the same texels as an A8R8G8B8 texture of alpha 255 leaves, whatever its unused byte holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/display/pixelformat.h"
#include "platform/display/rasteriser.h"
#include "tests/support/testrandom.h"

namespace {

using namespace pdx;

// Compares two renderings pixel by pixel for each pairing of three blend set-ups, two target
// formats and two offsets. Draw wraps plain vectors as texture and target, fills the target with a
// fixed pattern, draws a square as two triangles and returns the pixels. Both calls of a pair
// share state, offset and starting pattern, so a difference can come only from the texture's
// format and top byte.
constexpr int kSize = 40;

std::vector<uint32_t> Draw(FormatKind textureKind, const std::vector<uint32_t>& texels, FormatKind targetKind,
                           const raster::State& base, float offset) {
  raster::Texture t;
  t.levels[0] = raster::Level{reinterpret_cast<const uint8_t*>(texels.data()), kSize * 4, kSize, kSize,
                              PixelCodec(MakeFormat(textureKind))};
  t.count = 1;
  std::vector<uint32_t> pixels(kSize * kSize);
  // The background depends on i alone, so both draws of a pair start alike; being uneven, it shows
  // up wherever a blend lets the target through.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0x40000000u * (i % 3) + static_cast<uint32_t>(i * 2654435761u);
  raster::Target tg{reinterpret_cast<uint8_t*>(pixels.data()), kSize * 4, kSize, kSize,
                    PixelCodec(MakeFormat(targetKind))};
  // A copy, because t lives only until this call returns.
  raster::State st = base;
  st.texture = &t;
  st.scissor = Rect{0, 0, kSize, kSize};
  // A square over the target whose texel centres fall on pixel centres (with offset 0).
  const float lo = -0.5f + offset, hi = kSize - 0.5f + offset;
  // With offset 0, pixel x samples u = (x + 0.5) / 40, a texel's centre; with offset 0.5 it
  // samples x / 40, midway between two texels.
  const raster::Vertex a{lo, lo, 0, 1, 0, 0}, b{hi, lo, 0, 1, 1, 0}, c{hi, hi, 0, 1, 1, 1}, d{lo, hi, 0, 1, 0, 1};
  raster::DrawTriangle(st, tg, a, b, c);
  raster::DrawTriangle(st, tg, a, c, d);
  return pixels;
}

TEST(OpaqueCopy, WritesWhatTheBlendOfOpaqueTexelsWrites) {
  testsupport::TestRandom r(4747);
  std::vector<uint32_t> texels(kSize * kSize), opaque(kSize * kSize);
  for (size_t i = 0; i < texels.size(); ++i) {
    texels[i] = r.Next();  // the unused byte too
    opaque[i] = texels[i] | 0xFF000000u;
  }
  struct Way {
    const char* name;
    bool blend, alphaTest;
    uint32_t filter;
  };
  const Way ways[] = {{"blended, linear", true, false, D3DTFG_LINEAR},
                      {"blended, point, alpha test", true, true, D3DTFG_POINT},
                      {"unblended", false, false, D3DTFG_LINEAR}};
  for (const Way& w : ways)
    for (FormatKind target : {FormatKind::A8R8G8B8, FormatKind::X8R8G8B8})
      for (float offset : {0.0f, 0.5f}) {
        SCOPED_TRACE(testing::Message() << w.name << ", target " << static_cast<int>(target) << ", offset " << offset);
        raster::State st;
        st.blend = w.blend;
        st.srcBlend = D3DBLEND_SRCALPHA;
        st.destBlend = D3DBLEND_INVSRCALPHA;
        st.alphaTest = w.alphaTest;
        // Alpha 255 passes this test, while an unused byte of 0 taken for alpha would drop its
        // pixel.
        st.alphaFunc = D3DCMP_GREATEREQUAL;
        st.alphaRef = 1;
        st.magFilter = w.filter;
        st.minFilter = w.filter == D3DTFG_LINEAR ? D3DTFN_LINEAR : D3DTFN_POINT;
        const std::vector<uint32_t> direct = Draw(FormatKind::X8R8G8B8, texels, target, st, offset);
        EXPECT_EQ(direct, Draw(FormatKind::A8R8G8B8, opaque, target, st, offset));
      }
}

}  // namespace
