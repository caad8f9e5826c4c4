// TMat3 and TMat4: row-vector matrices (p' = p * M) for 2-D transforms and the 3-D projection.
#pragma once

#include "core/base/tvec.h"

// For 2-D work rows 0 and 1 are the linear part and row 2 is the translation (m[2][0], m[2][1]).
// A * B applied to a point applies A first, then B.
struct TMat3 {
  float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

  TMat3() = default;

  void Set(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
           float m22);
  TMat3& Assign(const TMat3& o) {
    if (this != &o) *this = o;
    return *this;
  }

  TVec2 TransformPoint(const TVec2& p) const {
    return TVec2(p.x * m[0][0] + p.y * m[1][0] + m[2][0], p.x * m[0][1] + p.y * m[1][1] + m[2][1]);
  }

  static TMat3 Multiply(const TMat3& a, const TMat3& b);
  // The linear parts multiplied; a's translation is kept as it is.
  static TMat3 MultiplyLinear(const TMat3& a, const TMat3& b);
  // With the screen's y axis down a positive angle turns clockwise.
  static TMat3 Rotation(float radians);

  // These change only the linear part, so a transformed sprite stays where it is.
  void Rotate(float radians) { *this = MultiplyLinear(*this, Rotation(radians)); }
  void Scale(float sx, float sy);
  void ScaleUniform(float s) { Scale(s, s); }
};

struct TMat4 {
  float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

  TMat4() = default;

  TMat4& Assign(const TMat4& o) {
    if (this != &o) *this = o;
    return *this;
  }

  // Projection for depth 0..1. ratio is the view's height over its width; offset shifts the
  // view's centre.
  void SetPerspective(float zNear, float zFar, float fovY, float ratio, const TVec2& offset);
};
