// The game's display modes: the choice from the desktop, the switch and the side bars.
#include "game/shell/main/displaymodes.h"

#include "core/base/tplatform.h"
#include "core/base/trect.h"
#include "core/base/tvec.h"
#include "core/render/trenderer.h"
#include "core/render/ttexture.h"
#include "core/ui/tscreen.h"
#include "core/ui/twindowmanager.h"
#include "core/ui/twindowscript.h"
#include "platform/display/machine.h"

namespace {

constexpr int kWideWidth = kLogicalWidth + kWideExtraWidth;
// 4:3 as the float the aspect is compared with.
constexpr float kStandardAspect = 4.0f / 3.0f;

// The mode the one display is in. The snapshots, the notice banner, the loading window and the
// play's panel all read it through GetExtraScreenWidth and the side bars; it changes only here.
int gExtraWidth = 0;

void ShowScreenModeMessage(const TZRDisplayHost& host) {
  if (host.showScreenModeMessage) {
    host.showScreenModeMessage();
    return;
  }
  TWindowManager* manager = GetWindowManager();
  if (manager && manager->GetWindowScript())
    manager->GetWindowScript()->DoLuaString("DoModal(\"scripts/screen_msg_ok.lua\");");
}

void FillBars(const TRenderTextureRef& target) {
  const int half = gExtraWidth / 2;
  const TVec4 black(0, 0, 0, 1);
  TRenderer* renderer = TRenderer::Get();
  renderer->FillRect(TRect(0, 0, half, kLogicalHeight), black, target);
  renderer->FillRect(TRect(half + kLogicalWidth, 0, gExtraWidth + kLogicalWidth, kLogicalHeight), black, target);
}

}  // namespace

const TZRDisplayModeInfo* ChooseWideMode(const TZRDesktop& desktop) {
  const TZRDisplayModeInfo& d = desktop.current;
  if (!desktop.attached || d.height <= 0) return nullptr;
  if (static_cast<float>(d.width) / static_cast<float>(d.height) <= kStandardAspect) return nullptr;
  for (const TZRDisplayModeInfo& m : desktop.modes)
    if (m.frequency == d.frequency && m.orientation == d.orientation && m.bitsPerPixel == d.bitsPerPixel &&
        m.driverVersion == d.driverVersion && m.width == kWideWidth && m.height == kLogicalHeight)
      return &m;
  return nullptr;
}

TZRDesktop QueryPlatformDesktop() {
  const pdx::Profile& p = pdx::Machine::Get().profile();
  TZRDesktop desktop;
  desktop.attached = p.desktopWidth > 0 && p.desktopHeight > 0;
  const int frequency = static_cast<int>(p.monitorFrequency);
  desktop.current = {static_cast<int>(p.desktopWidth), static_cast<int>(p.desktopHeight), frequency,
                     static_cast<int>(p.desktopBits), 0, 0};
  for (const pdx::DisplayModeInfo& m : p.modes)
    desktop.modes.push_back({static_cast<int>(m.width), static_cast<int>(m.height), frequency,
                             static_cast<int>(m.bits), 0, 0});
  return desktop;
}

bool SetStandardDisplayMode(bool fullScreen, const TZRDisplayHost& host) {
  TPlatform* platform = TPlatform::GetInstance();
  if (!platform) return false;
  int width = 0, height = 0;
  bool full = false;
  platform->GetDisplayMode(&width, &height, &full);
  if (width != kLogicalWidth) platform->SetDisplayMode(kLogicalWidth, kLogicalHeight, fullScreen);
  const bool ok = platform->SetFullScreen(fullScreen);
  if (!ok) ShowScreenModeMessage(host);
  return ok;
}

bool ApplyDisplayMode(bool fullScreen, const TZRDisplayHost& host) {
  gExtraWidth = 0;
  bool ok = true;
  if (!fullScreen) {
    ok = SetStandardDisplayMode(false, host);
  } else {
    const TZRDesktop desktop = host.queryDesktop ? host.queryDesktop() : QueryPlatformDesktop();
    TPlatform* platform = TPlatform::GetInstance();
    if (ChooseWideMode(desktop) && platform) {
      platform->SetDisplayMode(kWideWidth, kLogicalHeight, true);
      gExtraWidth = kWideExtraWidth;
    } else {
      // Without a desktop to measure the standard mode is tried, so a failure is still reported.
      ok = SetStandardDisplayMode(true, host);
    }
  }
  if (TWindowManager* manager = GetWindowManager()) {
    if (TScreen* root = manager->GetRoot()) {
      root->MoveTo(gExtraWidth / 2, 0);
      root->SetSize(gExtraWidth + kLogicalWidth, kLogicalHeight);
    }
    // The bars are filled over every frame: a screen of the play area's size hides those under it.
    if (gExtraWidth > 0)
      manager->SetShownSize(kLogicalWidth, kLogicalHeight);
    else
      manager->SetShownSize(0, 0);
  }
  return ok;
}

int GetExtraScreenWidth() { return gExtraWidth; }

void FillSideBars() {
  TRenderer* renderer = TRenderer::Peek();
  if (gExtraWidth <= 0 || !renderer || !renderer->IsDrawing()) return;
  FillBars(TRenderTextureRef());
}

void DrawSideBars() {
  if (gExtraWidth <= 0 || !TRenderer::Peek()) return;
  TTextureRef texture = TTexture::CreateRenderTarget(gExtraWidth / 2 + kLogicalWidth, kLogicalHeight, true);
  if (!texture) return;
  TRenderer* renderer = TRenderer::Get();
  if (renderer->BeginRenderTarget(texture, 0)) {
    FillBars(texture);
    renderer->EndRenderTarget();
  }
}
