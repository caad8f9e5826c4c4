// TZRHudButton: one button of the interface panel, also the keypad keys, the inventory arrows and
// the intro's buttons: two images, a centre, a hit size, a hover mark and a pulsing draw scale.
#pragma once

#include "core/render/ttexture.h"

struct SPanelServices;

class TZRHudButton {
 public:
  TZRHudButton() = default;
  ~TZRHudButton() = default;

  // With a hover image its size is the hit box (halves by unsigned division); without one the
  // hit width and height are used (signed halves). A disabled button is never hit.
  bool HitTest(int x, int y) const;
  // Plays the hover sound when an enabled button becomes hovered, then stores the mark.
  void SetHover(bool over, const SPanelServices& sounds);
  // Direction 0 shrinks at 3 per second down to 0.5, where it turns; direction 1 grows up to 1.
  void UpdatePulse(float dt);
  // Draws the hover image while hovered and enabled, else the normal image, at the centre.
  void Draw(float alpha, float scale) const;
  // The image Draw would use (may be empty).
  const TTextureRef& CurrentImage() const;

  TTextureRef hoverImage;
  TTextureRef normalImage;
  int centreX = 0;
  int centreY = 0;
  int hitWidth = 0;
  int hitHeight = 0;
  unsigned char bounceDirection = 0;
  unsigned char hoverMark = 0;
  float scale = 1.0f;
  unsigned char enabledMark = 0;
};
