// TRendererTextSink: screen text through the renderer, and the rasteriser's self-test target.
#pragma once

#include <functional>
#include <vector>

#include "core/render/ttexttarget.h"
#include "core/render/ttexture.h"
#include "core/render/tvertex.h"

// Reaches the renderer through TRenderer::Peek on every call, so a renderer destroyed and made
// again (display tests, shut-down) is never held stale; without a renderer nothing is drawn.
class TRendererTextSink : public TTextSink {
 public:
  // The window manager's redraw request and the host window's scale belong to the platform;
  // either may be left empty (no redraw, not hosted).
  using TInvalidate = std::function<void()>;
  using THostScale = std::function<float()>;

  TRendererTextSink() = default;
  ~TRendererTextSink() override;
  TRendererTextSink(const TRendererTextSink&) = delete;
  TRendererTextSink& operator=(const TRendererTextSink&) = delete;

  void SetInvalidate(TInvalidate invalidate) { m_invalidate = std::move(invalidate); }
  void SetHostScale(THostScale hostScale) { m_hostScale = std::move(hostScale); }

  void UnbindTexture() override;
  void DrawLineList(const TSpanVertex* vertices, int count) override;
  void SetLinesChangeEveryFrame(bool changing) override;
  // Kept as renderer vertices, so that no frame copies them again.
  std::unique_ptr<TKeptLineList> KeepLineList(const TSpanVertex* vertices, int count) override;
  void DrawKeptLineList(const TKeptLineList& kept, int piece) override;
  bool SetKeptAlphas(TKeptLineList& kept, const uint8_t* alphas, int pairs) override;
  void InvalidateWindows() override;
  TPoint GetViewportOrigin() override;
  float GetHostScale() override;
  bool GetVisibleRows(int& top, int& bottom) override;

  bool CreateSelfTestTarget(int width, int height) override;
  bool BeginSelfTestTarget() override;
  bool EndSelfTestTarget(TLockedPixels& out) override;
  void FinishSelfTest() override;

 private:
  TInvalidate m_invalidate;
  THostScale m_hostScale;
  std::vector<TVertex> m_lineVertices;  // span vertices as the renderer's type, reused per batch
  TTextureRef m_selfTestTarget;
  bool m_selfTestLocked = false;
};
