// TGUI_Slider: the volume slider, a moving light over a background instead of a rail and a thumb.
#pragma once

#include <memory>

#include "core/render/ttexture.h"
#include "core/ui/tslider.h"

class TGUI_Slider : public TSlider {
 public:
  static constexpr float kDisabledAlpha = 0.35f;

  TGUI_Slider();
  MG_WINDOW_CLASS(TGUI_Slider, TSlider)
  static std::unique_ptr<TWindow> Create();
  static TWindowFactory GetCreator() { return &TGUI_Slider::Create; }

  void Init(const TWindowStyle& style) override;
  void Draw() override;
  bool OnMouseDown(const TPoint& point) override;
  bool OnMouseMove(const TPoint& point) override;
  bool OnMouseLeave() override;

  // Places the light for a value; the value back, or 0 below half the light's width.
  float PlaceLight(float value);
  // A disabled slider is drawn faint and takes no pointer.
  void SetEnabled(bool on);
  bool IsEnabled() const { return enabled_; }
  int GetLightX() const { return lightX_; }
  int GetLightY() const { return lightY_; }
  float GetLightWidth() const { return lightWidth_; }
  bool IsLit() const { return lit_; }

 private:
  void GripByTheLight();
  TTextureRef background_, light_, litLight_;
  int lightX_ = 0, lightY_ = 0;
  float lightWidth_ = 0.0f;
  TString hoverSound_, pressSound_;
  bool lit_ = false;
  bool enabled_ = true;
};
