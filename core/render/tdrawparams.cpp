// TDrawParams construction.
#include "core/render/tdrawparams.h"

TDrawParams::TDrawParams(const TVec2& position, float opacity_, float scale, int flags_)
    : opacity(opacity_), flags(flags_) {
  if (scale != 1.0f) transform.ScaleUniform(scale);
  transform.m[2][0] = position.x;
  transform.m[2][1] = position.y;
  transform.m[2][2] = 1.0f;
}
