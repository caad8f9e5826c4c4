// TImage: a window that shows one texture, scaled, mirrored and optionally turned by a quarter turn.
#pragma once

#include "core/render/ttexture.h"
#include "core/ui/twindow.h"

class TImage : public TWindow {
 public:
  TImage();
  ~TImage() override;
  MG_WINDOW_CLASS(TImage, TWindow)

  // Factory of the window type "Bitmap".
  static std::unique_ptr<TWindow> Create();
  static TWindowFactory GetCreator() { return &TImage::Create; }

  void Init(const TWindowStyle& style) override;
  void Draw() override;

  // The window takes the scaled image's size (turned when rotated).
  void SetImage(const TTextureRef& texture, float scale = 1.0f);
  // Bits 1 mirror horizontally, 2 vertically.
  void SetMirror(int bits);
  void SetRotated(bool on);
  void SetAlpha(float alpha);
  const TTextureRef& GetTexture() const { return texture_; }
  float GetScale() const { return scale_; }
  float GetAlpha() const { return alpha_; }
  int GetMirror() const { return mirror_; }
  bool IsRotated() const { return rotated_; }

  // The "autoscale" factor for an image on a display of the given size.
  static float AutoScale(int imageWidth, int imageHeight, int displayWidth, int displayHeight);

 private:
  void ApplyImageSize();

  TTextureRef texture_;
  float scale_ = 1.0f;
  float alpha_ = 1.0f;
  int mirror_ = 0;
  bool rotated_ = false;
};
