// Tests of the math value types: rectangles, colours, vectors and row-vector matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/base/tcolor.h"
#include "core/base/tmat.h"
#include "core/base/trect.h"
#include "core/base/tvec.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The right and bottom edges lie outside, so adjoining rectangles never both claim a point: in a
// 10 by 10 rectangle at the origin, 9 is the last coordinate inside.
TEST(TRectTest, ContainsExcludesRightAndBottom) {
  const TRect r(0, 0, 10, 10);
  struct Case {
    int x, y;
    bool inside;
  };
  const Case cases[] = {{0, 0, true},   {9, 9, true},   {10, 5, false}, {5, 10, false},
                        {-1, 5, false}, {5, -1, false}, {9, 0, true}};
  for (const Case& c : cases) EXPECT_EQ(r.Contains(TPoint(c.x, c.y)), c.inside) << c.x << "," << c.y;
  // A rectangle of zero width holds no point, not even its own corner, because x = 5 would have to
  // be both at least 5 and below 5.
  EXPECT_FALSE(TRect(5, 5, 5, 10).Contains(TPoint(5, 5)));
}

TEST(TRectTest, UnionAndIntersect) {
  TRect r;
  // Each edge is the larger left or top and the smaller right or bottom, with no tidying
  // afterwards. Disjoint inputs therefore give an inverted result, left 20 and right 10, which
  // IsEmpty must recognise as well as zero width.
  r.Intersect(TRect(0, 0, 10, 10), TRect(20, 20, 30, 30));
  EXPECT_EQ(r, TRect(20, 20, 10, 10));
  EXPECT_TRUE(r.IsEmpty());
  r.Intersect(TRect(0, 0, 10, 10), TRect(5, -5, 15, 5));
  EXPECT_EQ(r, TRect(5, 0, 10, 5));
  EXPECT_FALSE(r.IsEmpty());
  // If the empty rectangle were skipped, the left and top would stay at 5; its corner at the
  // origin pulls them to 0.
  r.Union(TRect(5, 5, 10, 10), TRect(0, 0, 0, 0));  // an empty rectangle takes part
  EXPECT_EQ(r, TRect(0, 0, 10, 10));
  r.Union(TRect(-5, 2, 3, 4), TRect(1, -2, 8, 3));
  EXPECT_EQ(r, TRect(-5, -2, 8, 4));
  TRect copy;
  copy.Assign(r);
  EXPECT_EQ(copy, r);
  r.Intersect(r, TRect(0, 0, 1, 1));  // the result may be one of the arguments
  EXPECT_EQ(r, TRect(0, 0, 1, 1));
}

TEST(TColorTest, ChannelsAndPacking) {
  TColor c;
  EXPECT_EQ(c.GetRaw(), 0u);
  // Arguments come in the order red, green, blue, alpha, while the packed word holds alpha in its
  // top byte, then red, green and blue.
  c.SetFromBytes(1, 2, 3, 4);
  EXPECT_EQ(c.GetAlpha(), 4);
  EXPECT_EQ(c.GetRed(), 1);
  EXPECT_EQ(c.GetGreen(), 2);
  EXPECT_EQ(c.GetBlue(), 3);
  EXPECT_EQ(c.GetRaw(), 0x04010203u);
  c.SetFromBytes(0x1FF, 0x102, 0x203, 0x304);  // only the low 8 bits count
  EXPECT_EQ(c.GetRaw(), 0x04FF0203u);
  // Each setter must replace its own byte only. Starting from 0x04FF0203, a setter that disturbed
  // a neighbour would show in the final word, whatever order they are called in.
  c.SetRed(0xAA);
  c.SetAlpha(0x11);
  c.SetGreen(0xBB);
  c.SetBlue(0xCC);
  EXPECT_EQ(c.GetRaw(), 0x11AABBCCu);
  c.SetRaw(0xDEADBEEF);
  EXPECT_EQ(c.GetRed(), 0xAD);
}

TEST(TColorTest, FromFloatsTruncatesAndHoldsChannelsInRange) {
  struct Case {
    TVec4 in;
    uint32_t word;
  };
  // Each channel is multiplied by 255 and cut to a whole number: in the third row 0.999 gives
  // 254.7, so 0xFE, and alpha 0.25 gives 63.75, so 0x3F. Converting NaN or an out-of-range float
  // to an integer is undefined in C++, so the limits must apply before the cast; NaN ends as 0.
  const Case cases[] = {
      {TVec4(1, 0.5f, 0, 1), 0xFFFF7F00u},  // 127.5 truncates to 127
      {TVec4(0, 0, 0, 0), 0x00000000u},
      {TVec4(0.999f, 0.002f, 0.5f, 0.25f), 0x3FFE007Fu},
      {TVec4(2.0f, -1.0f, 0, 1), 0xFFFF0000u},  // out of range: held at 255 and 0
      {TVec4(NAN, 0, 1.5f, 0), 0x000000FFu},
  };
  for (const Case& c : cases) {
    TColor color;
    color.SetFromFloats(c.in);
    EXPECT_EQ(color.GetRaw(), c.word) << c.in.x << " " << c.in.y << " " << c.in.z << " " << c.in.w;
  }
}

TEST(TVecTest, Operations) {
  TVec2 a(1, 2);
  a.AddInPlace(TVec2(3, 4));
  EXPECT_EQ(a.x, 4);
  EXPECT_EQ(a.y, 6);
  a.ScaleInPlace(0.5f);
  EXPECT_EQ(a.x, 2);
  EXPECT_EQ(a.y, 3);
  // Negated, Sum and Scaled return new vectors and leave a at (2, 3), which the conversions below
  // rely on.
  EXPECT_EQ(a.Negated().x, -2);
  EXPECT_EQ(TVec2::Sum(a, TVec2(1, 1)).y, 4);
  EXPECT_EQ(TVec2::Scaled(a, 3).x, 6);
  const TVec3 v = TVec3::FromVec2(a, 7);
  EXPECT_EQ(v.z, 7);
  EXPECT_EQ(TVec2::FromVec3(v).y, 3);
  TVec3 w;
  EXPECT_EQ(w.x + w.y + w.z, 0);
  w.AddInPlace(v);
  EXPECT_EQ(TVec3::Sum(w, v).z, 14);
  TVec4 c;
  EXPECT_EQ(c.x + c.y + c.z + c.w, 0);
  // Bytes map to 0..1 by division by 255, so 51 becomes 0.2. That has no exact float form, hence
  // the tolerant comparison.
  c.SetFromBytes(255, 0, 51, 255);
  EXPECT_FLOAT_EQ(c.R(), 1.0f);
  EXPECT_FLOAT_EQ(c.G(), 0.0f);
  EXPECT_FLOAT_EQ(c.B(), 0.2f);
  EXPECT_FLOAT_EQ(c.A(), 1.0f);
}

TEST(TMat3Test, DefaultIsIdentityAndTransformsRowVectors) {
  TMat3 m;
  const TVec2 p = m.TransformPoint(TVec2(3, 4));
  EXPECT_EQ(p.x, 3);
  EXPECT_EQ(p.y, 4);
  // Values are given row by row, and the translation sits in the third row. Using the nines, for
  // instance as a divisor, would change the results 14 and 26.
  m.Set(1, 2, 9, 3, 4, 9, 10, 20, 9);  // the third column takes no part in points
  const TVec2 q = m.TransformPoint(TVec2(1, 1));
  EXPECT_EQ(q.x, 1 + 3 + 10);
  EXPECT_EQ(q.y, 2 + 4 + 20);
}

TEST(TMat3Test, ProductAppliesTheLeftMatrixFirst) {
  TMat3 scale;
  scale.Set(2, 0, 0, 0, 2, 0, 0, 0, 1);
  TMat3 move;
  move.Set(1, 0, 0, 0, 1, 0, 5, 0, 1);
  // With row vectors the left factor acts first: (1, 1) doubles to (2, 2), then moves by 5 to (7,
  // 2). Swapped, it moves to (6, 1) and then doubles to (12, 2).
  const TVec2 scaledThenMoved = TMat3::Multiply(scale, move).TransformPoint(TVec2(1, 1));
  EXPECT_EQ(scaledThenMoved.x, 7);
  EXPECT_EQ(scaledThenMoved.y, 2);
  const TVec2 movedThenScaled = TMat3::Multiply(move, scale).TransformPoint(TVec2(1, 1));
  EXPECT_EQ(movedThenScaled.x, 12);

  TMat3 a, b;
  a.Set(1, 2, 3, 4, 5, 6, 7, 8, 9);
  b.Set(9, 8, 7, 6, 5, 4, 3, 2, 1);
  const TMat3 full = TMat3::Multiply(a, b);
  const float expected[3][3] = {{30, 24, 18}, {84, 69, 54}, {138, 114, 90}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(full.m[i][j], expected[i][j]) << i << j;
  // Only the upper 2 by 2 parts are multiplied, so the first entry is 1*9 + 2*6 = 21 instead of
  // 30. The bottom row is taken unchanged from the left matrix, and the third column of the upper
  // rows becomes 0.
  const TMat3 linear = TMat3::MultiplyLinear(a, b);
  const float expectedLinear[3][3] = {{21, 18, 0}, {66, 57, 0}, {7, 8, 9}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(linear.m[i][j], expectedLinear[i][j]) << i << j;
}

TEST(TMat3Test, RotationAndScaleKeepTheTranslation) {
  const TVec2 p = TMat3::Rotation(kPi / 2).TransformPoint(TVec2(1, 0));
  EXPECT_NEAR(p.x, 0, 1e-6);
  EXPECT_NEAR(p.y, 1, 1e-6);  // clockwise on a screen whose y axis points down

  TMat3 m;
  m.Set(1, 0, 0, 0, 1, 0, 100, 50, 1);
  // Rotate, Scale and ScaleUniform change only the linear part. The translation is never
  // recomputed, so it can be compared exactly even after a rotation by 0.7.
  m.Rotate(0.7f);
  EXPECT_EQ(m.m[2][0], 100);
  EXPECT_EQ(m.m[2][1], 50);
  m.Scale(2, 3);
  m.ScaleUniform(0.5f);
  EXPECT_EQ(m.m[2][0], 100);
  EXPECT_EQ(m.m[2][1], 50);

  TMat3 s;
  s.Rotate(kPi / 2);
  // The order shows in the result: (1, 0) turns to (0, 1) and then scales to (0, 3). Scaling first
  // would give (0, 2).
  s.Scale(2, 3);  // after the rotation
  const TVec2 q = s.TransformPoint(TVec2(1, 0));
  EXPECT_NEAR(q.x, 0, 1e-6);
  EXPECT_NEAR(q.y, 3, 1e-6);

  TMat3 copy;
  copy.Assign(s);
  copy.Assign(copy);
  EXPECT_EQ(copy.m[0][1], s.m[0][1]);
}

TEST(TMat4Test, Perspective) {
  TMat4 id;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(id.m[i][j], i == j ? 1 : 0);

  struct Case {
    TVec2 offset;
    float m20, m21;
  };
  // Inside the range, m20 takes the opposite sign of the x offset and m21 the same sign as the y
  // offset. At an offset of 1 or -1 both entries are -10000, whichever side it lies on.
  const Case cases[] = {
      {TVec2(0, 0), 0, 0},
      {TVec2(0.5f, 0.5f), -1, 1},
      {TVec2(-0.5f, -0.5f), 1, -1},
      {TVec2(1, -1), -10000, -10000},
      {TVec2(-1, 1), -10000, -10000},
  };
  for (const Case& c : cases) {
    TMat4 m;
    // With near 1, far 101 and a right angle of view, m11 is 1 / tan(45 degrees) = 1, and m00 is
    // that times 0.75. The entry m23 = 1 copies z into w. After division by w, z = 1 gives (1.01 -
    // 1.01) / 1 = 0 and z = 101 gives (102.01 - 1.01) / 101 = 1, so depth runs from 0 to 1.
    m.SetPerspective(1, 101, kPi / 2, 0.75f, c.offset);
    EXPECT_FLOAT_EQ(m.m[2][0], c.m20) << c.offset.x;
    EXPECT_FLOAT_EQ(m.m[2][1], c.m21) << c.offset.y;
    EXPECT_FLOAT_EQ(m.m[0][0], 0.75f);
    EXPECT_FLOAT_EQ(m.m[1][1], 1.0f);
    EXPECT_FLOAT_EQ(m.m[2][2], 101.0f / 100.0f);
    EXPECT_EQ(m.m[2][3], 1);
    EXPECT_FLOAT_EQ(m.m[3][2], -101.0f / 100.0f);
    EXPECT_EQ(m.m[3][3], 0);
    EXPECT_EQ(m.m[0][1] + m.m[0][2] + m.m[0][3] + m.m[1][0] + m.m[1][2] + m.m[1][3] + m.m[3][0] +
                  m.m[3][1],
              0);
  }
  TMat4 copy;
  TMat4 p;
  p.SetPerspective(1, 2, 1, 1, TVec2());
  copy.Assign(p);
  EXPECT_EQ(copy.m[2][2], p.m[2][2]);
}

}  // namespace
