// The menu button: its disabled picture and the pointer it lets go of while disabled.
#include "game/shell/widgets/tguimenubutton.h"

#include "core/render/trenderer.h"
#include "core/script/tluatable.h"
#include "core/ui/twindowmanager.h"
#include "core/ui/twindowstyle.h"

TGUI_MenuButton::TGUI_MenuButton() = default;

std::unique_ptr<TWindow> TGUI_MenuButton::Create() { return std::make_unique<TGUI_MenuButton>(); }

void TGUI_MenuButton::Init(const TWindowStyle& style) {
  TButton::Init(style);
  // A push button's fourth picture is its disabled one; a toggle's four are its states, so its
  // disabled picture is named on its own.
  TString disabled = style.GetString("disabledimage", TString());
  if (!disabled.Length() && GetType() == kPush)
    if (std::unique_ptr<TLuaTable> graphics = style.GetTable("graphics"))
      disabled = graphics->GetStringAt(4, TString());
  if (disabled.Length()) disabledImage_ = TTexture::Get(disabled, 0);
  enabled_ = true;
}

void TGUI_MenuButton::Draw() {
  if (enabled_) return;
  if (GetType() == kPush) {
    // Layer 3 holds no state image, so only what is filed under every layer (the label) shows.
    SelectLayer(3);
    DrawDisabledImage(1.0f);
  } else if (GetType() == kToggle) {
    SelectLayer(GetToggleState() ? 1 : 0);
  }
}

void TGUI_MenuButton::PostDraw() {
  // A disabled toggle keeps its state in view under a veil of its disabled picture, label and all.
  if (!enabled_ && GetType() == kToggle) DrawDisabledImage(kToggleVeil);
}

void TGUI_MenuButton::DrawDisabledImage(float alpha) {
  TRenderer* renderer = TRenderer::Peek();
  if (!disabledImage_ || !renderer) return;
  End2dGuard guard(renderer->Begin2d());
  if (guard.Began()) disabledImage_->DrawAt(GetWidth() / 2.0f, GetHeight() / 2.0f, alpha, 1.0f, 0.0f, 0);
}

void TGUI_MenuButton::SetEnabled(bool on) {
  if (enabled_ && !on) {
    if (TWindowManager* manager = GetWindowManager(); manager && manager->IsMouseListener(this))
      manager->RemoveMouseListener(this);
    if (GetState() != kStateNormal) SetState(kStateNormal);
  }
  enabled_ = on;
  if (on && GetType() == kToggle) SelectLayer(GetToggleState() ? 1 : 0);
}

bool TGUI_MenuButton::OnMouseDown(const TPoint& point) { return enabled_ ? TButton::OnMouseDown(point) : false; }

bool TGUI_MenuButton::OnMouseMove(const TPoint& point) {
  if (enabled_) TButton::OnMouseMove(point);
  return false;
}

bool TGUI_MenuButton::OnMouseLeave() { return enabled_ ? TButton::OnMouseLeave() : false; }
