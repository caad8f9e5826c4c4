// Shared fixture for the display tests: a device on an off-screen render target, 2-D helpers, goldens.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/display/d3dx.h"
#include "platform/display/device.h"
#include "platform/display/direct3d.h"
#include "platform/display/directdraw.h"
#include "platform/display/machine.h"
#include "platform/display/pixelformat.h"
#include "platform/display/surface.h"

namespace pdxtest {

using namespace pdx;

// A fresh machine with a DirectDraw object, Direct3D and (optionally) a device on an off-screen target.
class Scene {
 public:
  Scene(uint32_t width, uint32_t height, FormatKind format = FormatKind::X8R8G8B8, bool zBuffer = false);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // A texture filled row by row from ARGB pixels (mips: a full chain filled by averaging).
  Surface* MakeTexture(uint32_t width, uint32_t height, FormatKind format, const std::vector<uint32_t>& argb,
                       bool mips = false);
  // The fixed 2-D state of the display code: blended, alpha-tested, clamped, linear, unlit, no z.
  void Begin2d(float pixelCentre = -0.5f);
  // A triangle fan of four untransformed vertices from corner (x0, y0) to (x1, y1) with texture corners.
  void Quad(float x0, float y0, float x1, float y1, float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1,
            uint32_t diffuse = 0xFFFFFFFF);
  void Fill(uint32_t argb);

  DirectDraw* dd = nullptr;
  Direct3D* d3d = nullptr;
  Surface* target = nullptr;
  Device* dev = nullptr;
  std::vector<Surface*> textures;
};

// A windowed display's primary surface, clipped to `window`; null when it cannot be made.
inline Surface* WindowedPrimary(DirectDraw* dd, WindowHandle window) {
  SurfaceDesc d;
  d.flags = DDSD_CAPS;
  d.caps.caps = DDSCAPS_PRIMARYSURFACE;
  Surface* front = nullptr;
  EXPECT_EQ(dd->CreateSurface(&d, &front, nullptr), DD_OK);
  Clipper* clipper = nullptr;
  EXPECT_EQ(dd->CreateClipper(0, &clipper, nullptr), DD_OK);
  if (!front || !clipper) {
    SafeRelease(clipper);
    return front;
  }
  clipper->SetHWnd(0, window);
  front->SetClipper(clipper);
  clipper->Release();
  return front;
}

// A full-screen display's primary surface with one back buffer (referenced into *back); false when
// they cannot be made.
inline bool FlipChain(DirectDraw* dd, Surface** front, Surface** back) {
  SurfaceDesc d;
  d.flags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  d.caps.caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
  d.backBufferCount = 1;
  *front = *back = nullptr;
  EXPECT_EQ(dd->CreateSurface(&d, front, nullptr), DD_OK);
  if (!*front) return false;
  SurfaceCaps caps{DDSCAPS_BACKBUFFER, 0, 0, 0};
  EXPECT_EQ((*front)->GetAttachedSurface(&caps, back), DD_OK);
  return *back != nullptr;
}

// Compares every pixel with tests/golden/<name>.png (testsupport::MatchesGolden); with MG_UPDATE_GOLDEN=1 the
// golden is written instead.
void ExpectGolden(const Surface* surface, const std::string& name);
std::vector<uint32_t> Pixels(const Surface* surface);

}  // namespace pdxtest
