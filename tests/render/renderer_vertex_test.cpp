// Draw parameters, vertex lists and the textured-quad builder.
#include <gtest/gtest.h>

#include <cmath>

#include "core/render/tdrawparams.h"
#include "core/render/tvertex.h"

namespace {

// Compares placement, colour and texture results with hand-worked numbers. A transform is built
// from position and scale, then rotated; a vertex list is pointed at a caller's array and freed
// again; the quad builder combines corners, matrix, offset, tint and opacity into four vertices.
TEST(RendererDrawParams, ScaleThenMove) {
  const TDrawParams plain(TVec2(3, 4), 0.5f, 1.0f, 8);
  EXPECT_EQ(plain.transform.m[0][0], 1.0f);
  EXPECT_EQ(plain.transform.m[0][1], 0.0f);
  EXPECT_EQ(plain.transform.m[1][0], 0.0f);
  EXPECT_EQ(plain.transform.m[1][1], 1.0f);
  EXPECT_EQ(plain.blendMode, -1);
  EXPECT_EQ(plain.flags, 8);
  EXPECT_EQ(plain.opacity, 0.5f);

  TDrawParams scaled(TVec2(10, 20), 1.0f, 2.0f, 0);
  // Scale acts before the move: (1, 1) becomes (2, 2), then (12, 22).
  TVec2 p = scaled.transform.TransformPoint(TVec2(1, 1));
  EXPECT_FLOAT_EQ(p.x, 12.0f);
  EXPECT_FLOAT_EQ(p.y, 22.0f);
  // A rotation added afterwards turns about the position.
  scaled.transform.Rotate(static_cast<float>(M_PI / 2));
  // (1, 0) is scaled to (2, 0), turned to (0, 2), then moved to (10, 22).
  p = scaled.transform.TransformPoint(TVec2(1, 0));
  EXPECT_NEAR(p.x, 10.0f, 1e-5);
  EXPECT_NEAR(p.y, 22.0f, 1e-5);
}

TEST(RendererVertexList, PointsAtTheCallersVertices) {
  TVertex vertices[4];
  TVertexList list;
  EXPECT_FALSE(list.IsValid());
  list.InitFormat3(vertices, 4);
  EXPECT_EQ(list.GetFormat(), 3);
  EXPECT_EQ(list.GetVertices(), vertices);
  list.SetCount(2);
  EXPECT_EQ(list.GetCount(), 2);
  // The array lives on the stack, so Free may only let go of it, not delete it.
  list.Free();
  EXPECT_FALSE(list.IsValid());
  EXPECT_EQ(list.GetCount(), 0);
}

TEST(RendererQuad, ColoursPositionsAndTextureCorners) {
  struct Case {
    TVec4 colour;
    float opacity;
    uint32_t diffuse;
  };
  // Alpha comes from the opacity, not from the tint's fourth value. Channels are held to 0..1,
  // multiplied by 255 and truncated, so 0.5 gives 127 (7F) and 0.25 gives 63 (3F); NaN becomes 0.
  const Case cases[] = {
      {TVec4(1, 0.5f, 0, 1), 2.0f, 0xFFFF7F00u},
      {TVec4(1.5f, -0.5f, 2.0f, 0), 0.5f, 0x7FFF00FFu},  // out-of-range tints are held, not wrapped
      {TVec4(NAN, 0.25f, 1, 1), -1.0f, 0x00003FFFu},
  };
  for (const Case& c : cases) {
    TVertex out[4];
    TVec2 corners[4] = {TVec2(0, 0), TVec2(16, 0), TVec2(16, 8), TVec2(0, 8)};
    const TVec2 tex[2] = {TVec2(0.25f, 0.5f), TVec2(0.75f, 1.0f)};
    TMat3 move;
    move.m[2][0] = 100;
    move.m[2][1] = 200;
    BuildTexturedQuad(TVec2(-10, -20), out, corners, tex, move, c.opacity, c.colour);
    for (const TVertex& v : out) {
      EXPECT_EQ(v.diffuse, c.diffuse);
      EXPECT_EQ(v.specular, 0xFF000000u);
      EXPECT_FLOAT_EQ(v.z, 0.1f);
      EXPECT_FLOAT_EQ(v.w, 0.5f);
    }
    EXPECT_FLOAT_EQ(corners[2].x, 116.0f);  // the caller's corners hold the transformed points
    // The offset reaches the output only: 16 + 100 - 10 = 106 and 8 + 200 - 20 = 188.
    EXPECT_FLOAT_EQ(out[2].x, 106.0f);
    EXPECT_FLOAT_EQ(out[2].y, 188.0f);
    const float u[4] = {0.25f, 0.75f, 0.75f, 0.25f}, v[4] = {0.5f, 0.5f, 1.0f, 1.0f};
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(out[i].u, u[i]);
      EXPECT_FLOAT_EQ(out[i].v, v[i]);
    }
  }
}

}  // namespace
