// TSlider: a rail of three images with a draggable thumb; a value from 0 to 1 reported to the parent.
#pragma once

#include "core/render/ttexture.h"
#include "core/ui/twindow.h"

class TImage;

class TSlider : public TWindow {
 public:
  TSlider();
  ~TSlider() override;
  MG_WINDOW_CLASS(TSlider, TWindow)

  // Factory of the window type "Slider".
  static std::unique_ptr<TWindow> Create();
  static TWindowFactory GetCreator() { return &TSlider::Create; }

  void Init(const TWindowStyle& style) override;
  void Draw() override;
  bool OnMouseDown(const TPoint& point) override;
  bool OnMouseUp(const TPoint& point) override;
  bool OnMouseMove(const TPoint& point) override;
  bool OnMouseLeave() override;

  float GetValue() const { return value_; }
  // Clamped to [0, 1]; unless silent the parent hears kSliderValChanged, changed or not.
  void SetValue(float value, bool silent);
  void SetRailImages(const TTextureRef& top, const TTextureRef& middle, const TTextureRef& bottom);
  void SetThumbImages(const TTextureRef& normal, const TTextureRef& rollover);
  void SetHorizontal(bool on) { horizontal_ = on; }
  bool IsHorizontal() const { return horizontal_; }
  void SetScale(float scale) { scale_ = scale; }
  void SetCrossOffset(int offset) { crossOffset_ = offset; }
  bool IsDragging() const { return dragging_ != 0; }
  int GetThickness() const { return thickness_; }
  // Not owned: a child of the slider (null only when a script removed it).
  TImage* GetThumb() const;
  void PlaceThumb();
  void UpdateThickness();

 private:
  // The thumb's rectangle in slider coordinates.
  TRect ThumbRect() const;
  void ShowThumbImage(bool rollover);
  void Notify(int kind);
  // Draws one piece at position along the axis; returns its length along the axis.
  int DrawRailPiece(const TTextureRef& texture, int position, int stretchedLength);

  int dragging_ = 0;
  bool initialised_ = false;
  TImage* thumb_ = nullptr;
  uint32_t thumbSerial_ = 0;
  std::unique_ptr<TImage> ownedThumb_; // until the thumb is attached
  TTextureRef thumbImages_[2];
  TTextureRef railImages_[3];
  float value_ = 0.0f;
  float scale_ = 1.0f;
  int crossOffset_ = 0;
  int thickness_ = 0;
  bool horizontal_ = false;
};
