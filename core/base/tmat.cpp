// TMat3 and TMat4 products, rotation, scaling and the display's perspective projection.
#include "core/base/tmat.h"

#include <cmath>

// Builds and combines row-vector matrices: full products, products that leave the translation
// alone, and a perspective projection. Rotation only makes a matrix, while Rotate and Scale pass
// theirs through MultiplyLinear, so the object's own row 2 survives. Factors act on a point from
// left to right.
void TMat3::Set(float m00, float m01, float m02, float m10, float m11, float m12, float m20,
                float m21, float m22) {
  m[0][0] = m00; m[0][1] = m01; m[0][2] = m02;
  m[1][0] = m10; m[1][1] = m11; m[1][2] = m12;
  m[2][0] = m20; m[2][1] = m21; m[2][2] = m22;
}

TMat3 TMat3::Multiply(const TMat3& a, const TMat3& b) {
  TMat3 r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    }
  }
  return r;
}

TMat3 TMat3::MultiplyLinear(const TMat3& a, const TMat3& b) {
  TMat3 r;
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j];
    r.m[i][2] = 0;
  }
  // b's row 2 is never read: a sprite at (5, 7) scaled by 2 stays at (5, 7), where Multiply would
  // move it to (10, 14).
  for (int j = 0; j < 3; ++j) r.m[2][j] = a.m[2][j];
  return r;
}

TMat3 TMat3::Rotation(float radians) {
  const float c = std::cos(radians);
  const float s = std::sin(radians);
  TMat3 r;
  r.Set(c, s, 0, -s, c, 0, 0, 0, 1);
  return r;
}

void TMat3::Scale(float sx, float sy) {
  TMat3 d;
  d.Set(sx, 0, 0, 0, sy, 0, 0, 0, 1);
  *this = MultiplyLinear(*this, d);
}

namespace {

// An offset of exactly one view width gives this fixed value instead of dividing by zero.
constexpr float kEdgeShift = -10000.0f;

}  // namespace

void TMat4::SetPerspective(float zNear, float zFar, float fovY, float ratio, const TVec2& offset) {
  const float c = std::cos(fovY / 2) / std::sin(fovY / 2);
  const float inverseRatio = 1.0f / ratio;
  for (auto& row : m) {
    for (float& e : row) e = 0;
  }
  m[0][0] = c / inverseRatio;
  m[1][1] = c;
  const float ax = std::fabs(offset.x);
  const float ay = std::fabs(offset.y);
  // An offset.x of 0.5 gives -0.5 / 0.5 = -1; y takes the opposite sign.
  m[2][0] = ax == 1.0f ? kEdgeShift : -offset.x / (1.0f - ax);
  m[2][1] = ay == 1.0f ? kEdgeShift : offset.y / (1.0f - ay);
  // With w equal to z (m[2][3] is 1), z = zNear comes out as depth 0 and z = zFar as zFar / zFar =
  // 1. The two distances must differ.
  m[2][2] = zFar / (zFar - zNear);
  m[2][3] = 1;
  m[3][2] = -zNear * zFar / (zFar - zNear);
}
