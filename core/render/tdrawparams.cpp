// TDrawParams construction.
#include "core/render/tdrawparams.h"

// Builds the placement of a texture draw, with the translation in row 2 of the matrix, and folds a
// child's parameters into those of its parent.
TDrawParams::TDrawParams(const TVec2& position, float opacity_, float scale, int flags_)
    : opacity(opacity_), flags(flags_) {
  if (scale != 1.0f) transform.ScaleUniform(scale);
  transform.m[2][0] = position.x;
  transform.m[2][1] = position.y;
  transform.m[2][2] = 1.0f;
}

TDrawParams TDrawParams::Combine(const TDrawParams& own, const TDrawParams& parent) {
  TDrawParams result = own;
  result.transform = TMat3::Multiply(own.transform, parent.transform);
  result.opacity = parent.opacity * own.opacity;
  const int mirrors = kMirrorHorizontal | kMirrorVertical;
  // Mirrors cancel in pairs: own flags 3 inside parent flags 1 give 2.
  result.flags = (own.flags & ~mirrors) | ((own.flags ^ parent.flags) & mirrors);
  if (own.blendMode == -1) result.blendMode = parent.blendMode;
  return result;
}
