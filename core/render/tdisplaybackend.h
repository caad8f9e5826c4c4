// The device side the renderer forwards to; the display handler implements it, tests record it.
#pragma once

#include <cstdint>
#include <memory>

#include "core/base/trect.h"
#include "core/base/tstring.h"
#include "core/base/tvec.h"
#include "core/render/trendertexture.h"

class TVertexList;

class TDisplayBackend {
 public:
  virtual ~TDisplayBackend() = default;

  virtual bool BeginDraw(bool keepPreviousFrame) = 0;
  virtual void EndDraw(bool present) = 0;
  virtual bool Begin2d() = 0;
  virtual void End2d() = 0;
  virtual bool Begin3d() = 0;
  virtual void End3d() = 0;
  virtual bool BeginRenderTarget(const TRenderTextureRef& target, int mode) = 0;
  virtual void EndRenderTarget() = 0;

  virtual void SetBlendMode(int mode) = 0;
  virtual void SetTexture(const TRenderTextureRef& texture) = 0;
  virtual void DrawVertices(int kind, TVertexList* list) = 0;
  virtual void DrawIndexedVertices(int kind, TVertexList* list, const uint16_t* indices, int count) = 0;
  virtual void FillRect(int left, int top, int right, int bottom, const TVec4& colour,
                        const TRenderTextureRef& target) = 0;
  virtual void SetCullMode(int mode) = 0;
  // The draws until this is cleared change every frame: a backend that keeps draws to match the next
  // frame's against need not keep these.
  virtual void SetDrawsChangeEveryFrame(bool changing) { (void)changing; }
  virtual void SetTextureFilter(int mode) = 0;
  virtual void SetTextureAddressMode(int u, int v) = 0;

  virtual bool SetClipRect(const TRect& rect) = 0;
  virtual void GetViewport(int* left, int* top, int* right, int* bottom) = 0;
  virtual void PushViewport(int left, int top, int right, int bottom) = 0;
  virtual void PopViewport() = 0;

  virtual void SetOption(const TString& name, const TString& value) = 0;
  virtual TString GetOption(const TString& name) = 0;
  virtual bool RequiresSquareTextures() = 0;
};
