// TBlendMode: how a draw combines with what is already in the target; the numbers are also script constants.
#pragma once

enum TBlendMode {
  kBlendNormal = 0,
  kBlendOpaque = 1,
  kBlendAdditiveAlpha = 2,
  kBlendSubtractive = 3,
  kBlendMultiplicative = 4,
};
