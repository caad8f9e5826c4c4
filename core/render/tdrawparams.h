// TDrawParams: what a texture draw takes (placement, tint, opacity, source rectangle, flags, blend mode).
#pragma once

#include "core/base/tmat.h"
#include "core/base/trect.h"
#include "core/base/tvec.h"

struct TDrawParams {
  enum Flags {
    kMirrorHorizontal = 1,
    kMirrorVertical = 2,
    kUseSourceRect = 4,
    kUseCentre = 8,
  };

  // Scaled uniformly (unless scale is exactly 1), then moved to position.
  TDrawParams(const TVec2& position, float opacity, float scale, int flags);

  // Own parameters placed inside the parent's: transforms composed (own first), opacities
  // multiplied, mirror flags exclusive-or, the parent's blend mode when the own one is -1; the
  // rest (colour included) stays the own.
  static TDrawParams Combine(const TDrawParams& own, const TDrawParams& parent);

  TMat3 transform;
  TVec2 centre;
  TVec4 colour{1, 1, 1, 1};
  float opacity;
  TRect sourceRect;
  int flags;
  int blendMode = -1;  // -1 keeps the current blend mode
};
