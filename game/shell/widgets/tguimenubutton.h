// TGUI_MenuButton: the menu button that can be disabled, its disabled picture shown in place of
// (a push button) or over (a toggle) its state.
#pragma once

#include <memory>

#include "core/render/ttexture.h"
#include "core/ui/tbutton.h"

class TGUI_MenuButton : public TButton {
 public:
  TGUI_MenuButton();
  MG_WINDOW_CLASS(TGUI_MenuButton, TButton)
  static std::unique_ptr<TWindow> Create();
  static TWindowFactory GetCreator() { return &TGUI_MenuButton::Create; }

  void Init(const TWindowStyle& style) override;
  void Draw() override;
  void PostDraw() override;
  bool OnMouseDown(const TPoint& point) override;
  bool OnMouseMove(const TPoint& point) override;
  bool OnMouseLeave() override;
  bool OnKeyDown(int, int) override { return false; }

  bool IsEnabled() const { return enabled_; }
  // Disabling also lets go of the pointer: a disabled button ignores the moves and the leave that
  // would otherwise end its hold on the mouse.
  void SetEnabled(bool on);
  const TTextureRef& GetDisabledImage() const { return disabledImage_; }

 private:
  // How much of a disabled toggle its disabled picture covers.
  static constexpr float kToggleVeil = 0.7f;
  void DrawDisabledImage(float alpha);
  bool enabled_ = true;
  TTextureRef disabledImage_;
};
