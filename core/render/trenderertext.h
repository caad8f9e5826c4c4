// Text on the renderer: the one call that gives the rasteriser its screen, the statistics overlay's
// text, and drawing a text block into a rectangle.
#pragma once

#include <functional>

#include "core/base/trect.h"
#include "core/render/trendertexture.h"

class TTextLayout;
class TTsMiniVecDraw;

// What text needs from the platform that the renderer cannot tell; both may be left empty.
struct TRendererTextHooks {
  std::function<void()> invalidateWindows;  // a texture text was drawn into changed
  std::function<float()> hostScale;         // the host window's scale, 0 when not hosted
};

// For the platform's first display set-up, after the display exists: makes the process-wide
// rasteriser with the renderer as its screen, runs the rasteriser's self-test, clears the screen
// and installs the statistics overlay's text. Later calls change nothing and return false.
bool InstallRendererText(const TRendererTextHooks& hooks = TRendererTextHooks());
// For shut-down, before TRenderer::Destroy: deletes the rasteriser and the overlay's text block.
void UninstallRendererText();
bool IsRendererTextInstalled();
// The overlay's text block; null until the overlay was first drawn.
TTextLayout* GetStatisticsText();

// Draws the block with its top-left corner at the rectangle's, showing as much as the
// rectangle's height allows; an empty target draws on the screen.
void DrawTextObjectAt(TTextLayout* block, const TRect& rect, float scale, int lineSpacing, float alpha,
                      const TRenderTextureRef& target);
