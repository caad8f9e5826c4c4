// The interface panel's button record: hit test, hover sound and the pulse of its scale.
#include "game/play/panel/tzrhudbutton.h"

#include <cstdlib>

#include "game/play/panel/panelservices.h"

bool TZRHudButton::HitTest(int x, int y) const {
  if (!enabledMark) return false;
  if (hoverImage) {
    const long halfW = static_cast<unsigned>(hoverImage->GetWidth()) / 2u;
    const long halfH = static_cast<unsigned>(hoverImage->GetHeight()) / 2u;
    return std::labs(static_cast<long>(centreX) - x) < halfW && std::labs(static_cast<long>(centreY) - y) < halfH;
  }
  return std::labs(static_cast<long>(centreX) - x) < hitWidth / 2 &&
         std::labs(static_cast<long>(centreY) - y) < hitHeight / 2;
}

void TZRHudButton::SetHover(bool over, const SPanelServices& sounds) {
  if (!enabledMark) return;
  if (!hoverMark && over) PlayPanelEffect(sounds, "audio/sfx/getabutton.ogg");
  hoverMark = over ? 1 : 0;
}

void TZRHudButton::UpdatePulse(float dt) {
  if (bounceDirection == 0) {
    scale -= 3.0f * dt;
    if (scale < 0.5f) {
      scale = 0.5f;
      bounceDirection = 1;
    }
  } else {
    scale += 3.0f * dt;
    if (scale > 1.0f) scale = 1.0f;
  }
}

const TTextureRef& TZRHudButton::CurrentImage() const {
  return (hoverMark && enabledMark && hoverImage) ? hoverImage : normalImage;
}

void TZRHudButton::Draw(float alpha, float drawScale) const {
  const TTextureRef& image = CurrentImage();
  if (image) image->DrawAt(static_cast<float>(centreX), static_cast<float>(centreY), alpha, drawScale, 0.0f, 0);
}
