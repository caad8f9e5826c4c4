// TDxDisplayHandler: the only code that talks to the device. Frames, block states, blend modes,
// texture states, projections, vertex draws, fills and viewports; display set-up, fall-backs and
// recovery; render-target blocks and the pixel-centre self-test.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/base/tmat.h"
#include "core/base/trect.h"
#include "core/base/tsettings.h"
#include "core/base/tstring.h"
#include "core/render/tdisplaybackend.h"
#include "core/render/tvertex.h"
#include "platform/display/pdxtypes.h"
#include "win32/dxdisplaydata.h"

class TDxDisplayHandler : public TDisplayBackend {
 public:
  static TDxDisplayHandler* Create();
  static TDxDisplayHandler* Get();
  TDxDisplayHandler();
  ~TDxDisplayHandler() override;
  TDxDisplayHandler(const TDxDisplayHandler&) = delete;
  TDxDisplayHandler& operator=(const TDxDisplayHandler&) = delete;

  TDxDisplayData* GetData() const { return data_.get(); }
  TDXContext* GetContext() const { return data_->context.get(); }
  void SetCopyIndexedVertices(bool on) { copyIndexedVertices_ = on; }
  bool GetCopyIndexedVertices() const { return copyIndexedVertices_; }

  // Frames and blocks.
  bool BeginDraw(bool keepPreviousFrame) override;
  void EndDraw(bool present) override;
  void WaitForFlip();
  bool IsPresentDone();
  // Milliseconds until IsPresentDone turns true, TPlatform::kPresentUnknown when that cannot be told.
  uint32_t PresentDoneIn();
  bool Begin2d() override;
  void End2d() override;
  bool Begin3d() override;
  void End3d() override {}

  // States.
  void SetBlendMode(int mode) override;
  void SetTexture(const TRenderTextureRef& texture) override;
  void SetTextureFilter(int mode) override;
  void SetTextureAddressMode(int u, int v) override;
  void SetCullMode(int mode) override;
  void SetDrawsChangeEveryFrame(bool changing) override;
  void SetZTest(bool on);
  void SetZWrite(bool on);
  void SetShadeMode(int mode);
  void SetWorldTransform(const TMat4& matrix);
  void SetViewTransform(const TMat4& matrix);
  void SetProjection(const TMat4& matrix);
  void SetPerspective(float zNear, float zFar, float fov, float aspect);
  void SetAmbientLight(const TVec4& colour);
  void SetMaterial(const pdx::Material7& material);
  uint32_t SetVertexFormat(int format);

  // Drawing.
  void DrawVertices(int kind, TVertexList* list) override;
  void DrawIndexedVertices(int kind, TVertexList* list, const uint16_t* indices, int count) override;
  void FillRect(int left, int top, int right, int bottom, const TVec4& colour,
                const TRenderTextureRef& target) override;

  // Viewports and clipping.
  void SetViewport(int left, int top, int right, int bottom);
  void PushViewport(int left, int top, int right, int bottom) override;
  void PopViewport() override;
  void GetViewport(int* left, int* top, int* right, int* bottom) override;
  bool SetClipRect(const TRect& rect) override;
  bool ApplyViewport();

  void SetOption(const TString& name, const TString& value) override;
  TString GetOption(const TString& name) override;
  bool RequiresSquareTextures() override { return data_->squareTexturesOnly; }

  // Display set-up and recovery. SetDisplay is false when the display could not be made; with
  // IsFatal the program cannot run on this machine and start-up should save and leave.
  bool SetDisplay(int width, int height, bool fullScreen, bool force, bool quiet, bool childWindow);
  bool SetFullScreen(bool fullScreen);
  void GetDisplayMode(int* width, int* height, bool* fullScreen) const;
  bool IsFullScreen() const { return data_->fullScreen; }
  bool IsFatal() const { return data_->fatal; }
  void UpdateDesktopMode();
  void MarkDirectXBroken();
  void MarkDirectXBrokenThrottled();
  bool IsDeviceReady();
  bool IsDisplayReady() const;
  void HandleOutOfVideoMemory();
  void Restore();
  void RestoreAssets();
  void ResetWorkingCount() { data_->workingCount = 0; }
  void SetVSync(bool on) { GetContext()->SetWaitForVerticalBlank(on); }
  TPoint GetDisplayOrigin() { return GetContext()->GetDisplayOrigin(); }
  void FlipToGdiSurface();

  // Render targets and the self-test.
  bool BeginRenderTarget(const TRenderTextureRef& texture, int mode) override;
  void EndRenderTarget() override;
  void CopyBackBufferToTexture(const TRenderTextureRef& texture, const TRect& rect);
  void ForceOpaqueAlpha(const TRenderTextureRef& texture);
  void CopyRedToAlpha(const TRenderTextureRef& texture);
  void RunRenderSelfTest();

 private:
  bool IsAlphaTarget() const;
  void ApplyTextureStages(int mode);
  void SetInitialDeviceState();
  void SetReadyDeviceState();
  bool SetDisplayLocked(int width, int height, bool fullScreen, bool force, bool quiet, bool childWindow);
  void Recreate(bool quiet);
  void RenderState(uint32_t state, uint32_t value, int line);
  void StageState(uint32_t type, uint32_t value, int line);
  void RestoreViewportScale();

  std::unique_ptr<TDxDisplayData> data_;
  bool copyIndexedVertices_ = false;
  std::vector<TVertex> copiedVertices_;
  // Asked for every draw: read again only after the settings change.
  TEnabledSetting brokenIndexedVertices_{"brokenindexedverts"};
};

// Maps a renderer address mode to the device's: 1 wrap, 2 mirror, anything else clamp.
uint32_t ToTextureAddress(int mode);
// The device viewport for rect held inside bounds, scaled when the game is hosted.
pdx::Result ApplyDeviceViewport(const TRect& rect, pdx::Device* device, const TRect& bounds);
// Fits a rectangle into the nearest monitor's area (flag 2: work area), centred with flag 1.
void FitRectToMonitor(TRect& rect, int flags);
void CentreWindowOnMonitor(TWindowHandle window, int flags);
// Makes the renderer create the display handler as its back end.
void InstallDxDisplayBackend();

// Render-target textures for the self-test until the texture code supplies its own.
using TRenderTargetFactory = std::function<TRenderTextureRef(int width, int height, bool alpha)>;
void SetRenderTargetFactory(TRenderTargetFactory factory);
TRenderTextureRef CreateRenderTargetTexture(int width, int height, bool alpha);
