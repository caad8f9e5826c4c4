// TRenderer: the one front end every draw goes through; checks block order and forwards to the display.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/base/trect.h"
#include "core/base/tstring.h"
#include "core/base/tvec.h"
#include "core/render/tdisplaybackend.h"
#include "core/render/trendertexture.h"
#include "core/render/tvertex.h"

struct TRendererState {
  static constexpr int kFrameRing = 15;

  int ringIndex = 0;
  float framesPerSecond = 0.0f;
  uint32_t frameTimes[kFrameRing] = {};
  bool statisticsShown = false;
  TRenderTextureRef currentTexture;
  std::vector<TRect> clipStack;
  bool in2d = false;
  bool in3d = false;
  bool inFrame = false;
  bool inRenderTarget = false;
};

class TRenderer {
 public:
  // Makes the display back end when the renderer is created; the Windows side installs the display
  // handler's, tests install their own. Without one the renderer has a back end that refuses frames.
  using TBackendFactory = std::function<std::unique_ptr<TDisplayBackend>()>;
  static void SetBackendFactory(TBackendFactory factory);

  // Draws the statistics overlay's text inside its 2-D block; InstallRendererText installs it.
  using TStatisticsDrawer = std::function<void(const TString& text)>;
  static void SetStatisticsDrawer(TStatisticsDrawer drawer);

  static TRenderer* Get();
  static void Destroy();
  // The renderer when it exists, without creating one.
  static TRenderer* Peek();

  // Frames and blocks.
  bool BeginDraw(bool keepPreviousFrame);
  void EndDraw(bool present);
  bool Begin2d();
  void End2d();
  bool Begin3d();
  void End3d();
  bool BeginRenderTarget(const TRenderTextureRef& target, int mode);
  void EndRenderTarget();
  bool IsIn2d() const { return state_->in2d; }
  bool IsIn3d() const { return state_->in3d; }
  bool IsDrawing() const { return state_->inFrame || state_->inRenderTarget; }
  bool IsInRenderTarget() const { return state_->inRenderTarget; }

  // Drawing.
  void SetTexture(const TRenderTextureRef& texture);
  TRenderTextureRef GetTexture() const { return state_->currentTexture; }
  void SetBlendMode(int mode);
  void DrawVertices(int kind, TVertexList* list);
  void DrawIndexedVertices(int kind, TVertexList* list, const uint16_t* indices, int count);
  void FillRect(const TRect& rect, const TVec4& colour, const TRenderTextureRef& target);
  void SetCullMode(int mode);
  // See TDisplayBackend::SetDrawsChangeEveryFrame.
  void SetDrawsChangeEveryFrame(bool changing);
  void SetTextureFilter(int mode);
  void SetTextureAddressMode(int u, int v);

  // Clip rectangles and viewports.
  void PushClipRect(const TRect& rect);
  void PopClipRect();
  TRect GetClipRect() const;
  TRect GetViewport() const;
  void PushViewport(const TRect& rect);
  void PopViewport();

  // Options and queries.
  void SetOption(const TString& name, const TString& value);
  TString GetOption(const TString& name);
  bool RequiresSquareTextures();
  bool ToggleStatistics();
  float GetFramesPerSecond() const { return state_->framesPerSecond; }
  // The overlay's text as it would be drawn now.
  TString FormatStatistics() const;

  TDisplayBackend* GetBackend() const { return backend_.get(); }

 private:
  TRenderer();
  ~TRenderer();
  TRenderer(const TRenderer&) = delete;
  TRenderer& operator=(const TRenderer&) = delete;

  bool MayBeginBlock(const char* name) const;
  void MeasureFrame();
  void DrawStatistics();

  std::unique_ptr<TDisplayBackend> backend_;
  std::unique_ptr<TRendererState> state_;
};

// Closes the 2-D block its Begin2d opened, on every way out of a draw operation.
class End2dGuard {
 public:
  explicit End2dGuard(bool began) : began_(began) {}
  End2dGuard() : began_(TRenderer::Get()->Begin2d()) {}
  ~End2dGuard() {
    if (began_) TRenderer::Get()->End2d();
  }
  End2dGuard(const End2dGuard&) = delete;
  End2dGuard& operator=(const End2dGuard&) = delete;
  bool Began() const { return began_; }

 private:
  bool began_;
};
