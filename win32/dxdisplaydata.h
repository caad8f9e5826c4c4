// TDxDisplayData: the display handler's record shared by drawing, display modes and render targets.
#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "core/base/tmat.h"
#include "core/base/trect.h"
#include "core/render/trendertexture.h"
#include "platform/display/device.h"
#include "platform/display/direct3d.h"
#include "platform/display/directdraw.h"
#include "win32/dxcontext.h"

// Holds what the drawing code must remember between calls. The viewport, clip and display
// rectangles are intersected whenever the device viewport or a projection is worked out. The
// broken, restore and scene flags decide whether a frame may start or end. The record owns its
// context and holds a counted reference to the render target, so it cannot be copied.
struct TDxDisplayData {
  TDxDisplayData();
  ~TDxDisplayData();
  TDxDisplayData(const TDxDisplayData&) = delete;
  TDxDisplayData& operator=(const TDxDisplayData&) = delete;

  // The context's objects, not owned.
  pdx::DirectDraw* directDraw = nullptr;
  pdx::Direct3D* direct3D = nullptr;
  pdx::Device* device = nullptr;
  std::unique_ptr<TDXContext> context;
  pdx::Surface* renderTarget = nullptr;  // referenced

  std::list<TRect> viewportStack;  // most recent first
  TRect viewport;
  TRect displayRect;
  TRect clipRect;
  TRect savedRenderTargetViewport;
  bool fullScreen = false;
  int blendMode = -1;
  int displayBitDepth = 0;
  bool displaySetUp = false;
  bool directXBroken = false;
  bool lowMemorySwitchPending = false;
  int renderTargetMode = 0;
  TRenderTextureRef renderTargetTexture;
  bool fallbackTried = false;
  bool fatal = false;
  bool separateTextureMemories = false;
  bool noSpecularGouraud = false;
  bool squareTexturesOnly = false;
  uint32_t workingCount = 0;
  uint32_t lastBrokenTime = 0;
  bool lastBrokenTimeSet = false;
  bool fullScreenSucceeded = false;
  bool lowMemoryVideo = false;
  bool inSetDisplay = false;
  // A fall-back to the other mode, run once the re-entry guard is down.
  bool pendingFallback = false;
  bool pendingFallbackFullScreen = false;
  bool pendingFallbackForce = false;
  bool pendingFallbackMessage = false;
  bool inRestore = false;
  bool inScene = false;
  // Set when the viewport or clip rectangle changes and when a 2D block begins, so that
  // SetVertexFormat works out the pixel projection again before the next 2D draw.
  bool projectionDirty = true;
  TMat4 projection;
  float nearPlane = 0.1f;
  float farPlane = 1000.0f;
  bool antialias = false;
  bool hintAntialias = false;
  bool newSubtractive = false;
  bool newRenderBlend = false;
  bool selfTestDone = false;
  // Subtracted from the edges of the 2D projection: with -0.5, a 640 wide view spans 0.5 to 640.5.
  float pixelCentreOffset = -0.5f;
  std::unique_ptr<uint16_t[]> identityIndices;
  uint32_t identityIndexCapacity = 0;
};
