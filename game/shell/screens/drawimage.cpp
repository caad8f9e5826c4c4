// A texture drawn stretched over a rectangle of the screen.
#include "game/shell/screens/drawimage.h"

#include "core/render/tdrawparams.h"

// Draws a texture from the rectangle's middle, each axis scaled by wanted size over texture size:
// 512 pixels across a width of 256 give 0.5.
void DrawImageInRect(const TTextureRef& texture, float x, float y, float w, float h, float alpha) {
  // Written as !(w > 0) so that NaN is turned away too.
  if (!texture || !(w > 0) || !(h > 0)) return;
  const int tw = texture->GetWidth(), th = texture->GetHeight();
  if (tw <= 0 || th <= 0) return;
  TDrawParams params(TVec2{x + w * 0.5f, y + h * 0.5f}, alpha, 1.0f, 0);
  params.transform.m[0][0] = w / static_cast<float>(tw);
  params.transform.m[1][1] = h / static_cast<float>(th);
  texture->Draw(params);
}
