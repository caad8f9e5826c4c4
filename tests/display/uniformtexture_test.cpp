// A small texture of one colour is drawn as that colour without sampling it (MarkUniform): the pixels
// must be those that sampling a texture of the same colour too large for the shortcut leaves, whatever
// the filter, address mode, level, format, blend or shape; and one texel of another colour keeps the
// sampling.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/display/pixelformat.h"
#include "platform/display/rasteriser.h"
#include "tests/support/testrandom.h"

namespace {

using namespace pdx;

struct Picture {
  int width, height;
  PixelCodec codec;
  std::vector<uint8_t> bits;
  int32_t pitch;
  Picture(int w, int h, const PixelFormat& f, uint32_t argb) : width(w), height(h), codec(f) {
    pitch = w * static_cast<int32_t>(codec.bytes);
    bits.resize(static_cast<size_t>(pitch) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) Set(x, y, argb);
  }
  void Set(int x, int y, uint32_t argb) {
    codec.Write(bits.data() + static_cast<ptrdiff_t>(y) * pitch + x * static_cast<int>(codec.bytes), codec.Pack(argb));
  }
  raster::Level AsLevel() const { return raster::Level{bits.data(), pitch, width, height, codec}; }
};

// A texture of `levels` pictures halving from w x h, every texel one colour.
struct Uniform {
  std::vector<Picture> pictures;
  raster::Texture texture;
  Uniform(int w, int h, int levels, const PixelFormat& f, uint32_t argb) {
    for (int i = 0; i < levels; ++i) pictures.emplace_back(std::max(1, w >> i), std::max(1, h >> i), f, argb);
    for (const Picture& p : pictures) texture.levels[texture.count++] = p.AsLevel();
    raster::MarkUniform(texture);
  }
};

TEST(UniformTexture, DrawsAsSamplingDoes) {
  testsupport::TestRandom r(47);
  PixelFormat swapped = MakeFormat(FormatKind::A8R8G8B8);
  swapped.rMask = 0xFF;
  swapped.bMask = 0xFF0000;
  const PixelFormat formats[] = {MakeFormat(FormatKind::A8R8G8B8), MakeFormat(FormatKind::X8R8G8B8),
                                 MakeFormat(FormatKind::R5G6B5), MakeFormat(FormatKind::A4R4G4B4), swapped};
  const uint32_t blends[][2] = {{D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
                                {D3DBLEND_SRCALPHA, D3DBLEND_ONE},
                                {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO}};
  for (int round = 0; round < 200; ++round) {
    const PixelFormat& f = formats[round % 5];
    const uint32_t colour = r.Next();
    const int levels = r.Int(1, 4);
    const Uniform small(16, 16, levels, f, colour), large(128, 64, levels, f, colour);
    ASSERT_TRUE(small.texture.uniform);
    ASSERT_FALSE(large.texture.uniform);  // too large to be looked at: sampled
    raster::State st;
    st.blend = r.Int(0, 3) != 0;
    const auto& b = blends[r.Int(0, 2)];
    st.srcBlend = b[0];
    st.destBlend = b[1];
    st.magFilter = r.Int(0, 1) ? D3DTFG_LINEAR : D3DTFG_POINT;
    st.minFilter = r.Int(0, 1) ? D3DTFN_LINEAR : D3DTFN_POINT;
    st.mipFilter = r.Int(0, 2) == 0 ? D3DTFP_NONE : (r.Int(0, 1) ? D3DTFP_LINEAR : D3DTFP_POINT);
    const uint32_t modes[] = {D3DTADDRESS_WRAP, D3DTADDRESS_MIRROR, D3DTADDRESS_CLAMP};
    st.addressU = modes[r.Int(0, 2)];
    st.addressV = modes[r.Int(0, 2)];
    st.colorOp = r.Int(0, 1) ? D3DTOP_MODULATE : D3DTOP_ADD;
    st.alphaOp = r.Int(0, 1) ? D3DTOP_MODULATE : D3DTOP_SELECTARG1;
    st.alphaTest = r.Int(0, 1) != 0;
    st.alphaRef = static_cast<uint32_t>(r.Int(0, 255));
    st.alphaFunc = D3DCMP_GREATEREQUAL;
    st.specular = r.Int(0, 3) == 0;
    st.scissor = Rect{0, 0, 48, 40};
    raster::Vertex v[3];
    const uint32_t diffuse = r.Next(), specular = r.Next();
    for (raster::Vertex& x : v) {
      x.x = static_cast<float>(r.Int(-200, 600)) / 10;
      x.y = static_cast<float>(r.Int(-200, 500)) / 10;
      x.u = static_cast<float>(r.Int(-300, 300)) / 100;
      x.v = static_cast<float>(r.Int(-300, 300)) / 100;
      x.rhw = r.Int(0, 2) ? 1.0f : static_cast<float>(r.Int(5, 20)) / 10;
      x.diffuse = r.Int(0, 4) ? diffuse : r.Next();
      x.specular = specular;
    }
    std::vector<uint32_t> shortcut(48 * 40, 0xFF405060u), sampled = shortcut;
    auto draw = [&](std::vector<uint32_t>& pixels, const raster::Texture& t) {
      raster::Target tg;
      tg.bits = reinterpret_cast<uint8_t*>(pixels.data());
      tg.pitch = 48 * 4;
      tg.width = 48;
      tg.height = 40;
      tg.codec = PixelCodec(MakeFormat(FormatKind::A8R8G8B8));
      raster::State s = st;
      s.texture = &t;
      raster::DrawTriangle(s, tg, v[0], v[1], v[2]);
    };
    draw(shortcut, small.texture);
    draw(sampled, large.texture);
    ASSERT_EQ(shortcut, sampled) << "round " << round;
  }
}

TEST(UniformTexture, OneTexelOfAnotherColourIsSampled) {
  for (const int at : {0, 3 * 16 + 5, 15 * 16 + 15}) {
    Picture p(16, 16, MakeFormat(FormatKind::A8R8G8B8), 0xFF000000u);
    p.Set(at % 16, at / 16, 0xFFFF8040u);
    raster::Texture t;
    t.levels[t.count++] = p.AsLevel();
    raster::MarkUniform(t);
    EXPECT_FALSE(t.uniform) << at;
    raster::State st;
    st.texture = &t;
    st.colorOp = D3DTOP_SELECTARG1;
    st.scissor = Rect{0, 0, 16, 16};
    std::vector<uint32_t> pixels(16 * 16, 0);
    raster::Target tg{reinterpret_cast<uint8_t*>(pixels.data()), 64, 16, 16, PixelCodec(MakeFormat(FormatKind::A8R8G8B8))};
    // A 1:1 square, texel centres on pixel centres.
    const raster::Vertex a{-0.5f, -0.5f, 0, 1, 0, 0}, b{15.5f, -0.5f, 0, 1, 1, 0}, c{15.5f, 15.5f, 0, 1, 1, 1},
        d{-0.5f, 15.5f, 0, 1, 0, 1};
    raster::DrawTriangle(st, tg, a, b, c);
    raster::DrawTriangle(st, tg, a, c, d);
    EXPECT_EQ(pixels[static_cast<size_t>(at)], 0xFFFF8040u) << at;
    EXPECT_EQ(pixels[static_cast<size_t>(at == 0 ? 1 : 0)], 0xFF000000u) << at;
  }
}

}  // namespace
