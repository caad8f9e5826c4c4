// The slider: the light placed for a value, lit under the pointer, and the grip it lends the thumb.
#include "game/shell/widgets/tguislider.h"

#include <cstdlib>

#include "core/render/trenderer.h"
#include "core/ui/timage.h"
#include "core/ui/twindowmanager.h"
#include "core/ui/twindowstyle.h"
#include "game/shell/sound/tzrgamesound.h"

TGUI_Slider::TGUI_Slider() = default;

std::unique_ptr<TWindow> TGUI_Slider::Create() { return std::make_unique<TGUI_Slider>(); }

void TGUI_Slider::Init(const TWindowStyle& style) {
  TSlider::Init(style);
  // The framework slider sizes its cross axis to its rail and thumb; this one has neither, which
  // would leave it zero high (nothing drawn, nothing to click). It keeps the size it was given.
  const int w = style.GetInt("w", 0), h = style.GetInt("h", 0);
  if (IsHorizontal() && h > GetHeight()) SetSize(GetWidth(), h);
  if (!IsHorizontal() && w > GetWidth()) SetSize(w, GetHeight());
  lightX_ = 0;
  background_ = TTexture::Get(style.GetString("bg", "assets/menu/light_on"), 0);
  light_ = TTexture::Get(style.GetString("roll", "assets/menu/light_on"), 0);
  litLight_ = TTexture::Get(style.GetString("rollover", "assets/menu/light_on"), 0);
  const TRect r = GetRect();
  lightY_ = r.top + (r.bottom - r.top) / 2;
  // A slider without width has no light to size.
  const int width = GetWidth();
  lightWidth_ = width > 0 ? static_cast<float>(style.GetInt("rollw", 0)) / static_cast<float>(width) : 0.0f;
  hoverSound_ = style.GetString("soundover", "");
  pressSound_ = style.GetString("soundpress", "");
  lit_ = false;
  GripByTheLight();
}

// Without a thumb picture the framework thumb is nothing wide, and no press could land on it to
// drag: an invisible thumb the light's size is the grip. A press first moves the value to the
// pointer, so the thumb then lies under it and the drag starts wherever the slider is pressed.
void TGUI_Slider::GripByTheLight() {
  TImage* thumb = GetThumb();
  if (!thumb || thumb->GetWidth() > 0 || thumb->GetHeight() > 0) return;
  // The light's width along the rail ("rollw"), else its picture's.
  int grip = static_cast<int>(lightWidth_ * static_cast<float>(GetWidth()) + 0.5f);
  if (grip <= 0 && light_) grip = IsHorizontal() ? light_->GetWidth() : light_->GetHeight();
  if (grip <= 0) return;
  if (IsHorizontal())
    thumb->SetSize(grip, GetHeight());
  else
    thumb->SetSize(GetWidth(), grip);
  PlaceThumb();
}

void TGUI_Slider::SetEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  if (!on) {
    lit_ = false;
    TSlider::OnMouseLeave();
  }
  if (TWindowManager* manager = GetWindowManager()) manager->Invalidate();
}

float TGUI_Slider::PlaceLight(float value) {
  const float half = lightWidth_ / 2.0f;
  float placed = value < half ? half : value;
  if (placed > 1.0f - half) placed = 1.0f - half;
  const int x = static_cast<int>(static_cast<float>(GetRect().left) + static_cast<float>(GetWidth()) * placed);
  // The frame is drawn again only when something asks for it: a light that moved does.
  if (x != lightX_)
    if (TWindowManager* manager = GetWindowManager()) manager->Invalidate();
  lightX_ = x;
  return value < half ? 0.0f : value;
}

bool TGUI_Slider::OnMouseDown(const TPoint& point) {
  if (!enabled_) return false;
  if (pressSound_.Length()) GetGameSound().PlayEffect(pressSound_);
  const int width = GetWidth();
  if (width > 0) SetValue(static_cast<float>(point.x) / static_cast<float>(width), false);
  return TSlider::OnMouseDown(point);
}

bool TGUI_Slider::OnMouseMove(const TPoint& point) {
  if (!enabled_) return false;
  const TRect r = GetRect();
  const int halfW = light_ ? light_->GetWidth() / 2 : 0;
  const int halfH = light_ ? light_->GetHeight() / 2 : 0;
  if (!lit_ && std::abs(r.left + point.x - lightX_) < halfW && std::abs(r.top + point.y - lightY_) < halfH) {
    lit_ = true;
    if (TWindowManager* manager = GetWindowManager()) manager->Invalidate();
    if (hoverSound_.Length()) GetGameSound().PlayEffect(hoverSound_);
  }
  return TSlider::OnMouseMove(point);
}

bool TGUI_Slider::OnMouseLeave() {
  if (lit_)
    if (TWindowManager* manager = GetWindowManager()) manager->Invalidate();
  lit_ = false;
  return TSlider::OnMouseLeave();
}

void TGUI_Slider::Draw() {
  TRenderer* renderer = TRenderer::Peek();
  if (!renderer) return;
  End2dGuard guard(renderer->IsIn2d() ? false : renderer->Begin2d());
  if (!guard.Began() && !renderer->IsIn2d()) return;
  // The light's place is kept in the parent's coordinates. The slider is drawn both by its screen
  // (in the screen's viewport) and by the window tree (in its own): the offset from whatever
  // viewport is current to the parent's origin puts both paintings on the same pixels.
  const TRect r = GetRect();
  const TRect screen = GetScreenRect();
  const TRect viewport = renderer->GetViewport();
  const float dx = static_cast<float>(screen.left - r.left - viewport.left);
  const float dy = static_cast<float>(screen.top - r.top - viewport.top);
  const float alpha = enabled_ ? 1.0f : kDisabledAlpha;
  if (background_)
    background_->DrawAt(dx + r.left + GetWidth() / 2.0f, dy + r.top + GetHeight() / 2.0f, alpha, 1.0f, 0.0f, 0);
  const TTextureRef& light = (lit_ || IsDragging()) ? litLight_ : light_;
  if (light) light->DrawAt(dx + static_cast<float>(lightX_), dy + static_cast<float>(lightY_), alpha, 1.0f, 0.0f, 0);
}
