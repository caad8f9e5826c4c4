// Installing text on the renderer, the statistics overlay's text block, and DrawTextObjectAt.
#include "core/render/trenderertext.h"

#include <memory>

#include "core/render/trenderer.h"
#include "core/render/trenderertextsink.h"
#include "core/render/ttextlayout.h"
#include "core/render/ttexturetexttarget.h"
#include "core/render/ttsminivecdraw.h"

namespace {

// One process-wide record, g_text, holds the sink, the rasteriser and the overlay's text block.
// Installing goes in a fixed order: the hooks go into the sink, the rasteriser gets the sink and
// becomes the shared one, and the renderer learns of the statistics drawer last. The drawer fills
// its block and passes it to DrawTextObjectAt, which hands it to TTextLayout::Draw. Uninstalling
// starts from the drawer and works back.
struct TLayoutDeleter {
  void operator()(TTextLayout* block) const { TTextLayout::Delete(block); }
};

// The sink outlives the rasteriser: ending its text may still flush spans to the screen.
struct TRendererText {
  TRendererTextSink sink;
  std::unique_ptr<TTsMiniVecDraw> rasteriser;
  std::unique_ptr<TTextLayout, TLayoutDeleter> statistics;
};

std::unique_ptr<TRendererText> g_text;

constexpr int kStatisticsBox = 512;
constexpr int kStatisticsPointSize = 16;

void DrawStatisticsText(const TString& text) {
  if (!g_text) return;
  if (!g_text->statistics) {
    // Made on the first overlay draw and kept from then on; SetText lays out again only when the
    // text differs.
    g_text->statistics.reset(TTextLayout::Create(TString(), kStatisticsBox, kStatisticsBox, 0, nullptr,
                                                 kStatisticsPointSize, TVec4(1, 0, 0, 1)));
  }
  g_text->statistics->SetText(text);
  DrawTextObjectAt(g_text->statistics.get(), TRect(0, 0, kStatisticsBox, kStatisticsBox), 1.0f, 0, 1.0f,
                   TRenderTextureRef());
}

}  // namespace

bool InstallRendererText(const TRendererTextHooks& hooks) {
  if (g_text) return false;
  g_text = std::make_unique<TRendererText>();
  g_text->sink.SetInvalidate(hooks.invalidateWindows);
  g_text->sink.SetHostScale(hooks.hostScale);
  g_text->rasteriser = std::make_unique<TTsMiniVecDraw>();
  g_text->rasteriser->SetSink(&g_text->sink);
  TTsMiniVecDraw::SetShared(g_text->rasteriser.get());
  g_text->rasteriser->SelfTest();
  // Peek and not Get, so that installing text does not itself create a renderer; without one there
  // is nothing to clear.
  if (TRenderer* renderer = TRenderer::Peek()) {
    const TRect viewport = renderer->GetViewport();
    renderer->FillRect(TRect(0, 0, viewport.right - viewport.left, viewport.bottom - viewport.top), TVec4(0, 0, 0, 0),
                       TRenderTextureRef());
  }
  TRenderer::SetStatisticsDrawer(DrawStatisticsText);
  return true;
}

void UninstallRendererText() {
  if (!g_text) return;
  // The drawer goes first, so that no overlay draw can make a new block while the rest is taken
  // down.
  TRenderer::SetStatisticsDrawer(nullptr);
  g_text->statistics.reset();
  g_text->rasteriser.reset();  // uninstalls itself as the shared rasteriser
  g_text.reset();
}

bool IsRendererTextInstalled() { return g_text != nullptr; }

TTextLayout* GetStatisticsText() { return g_text ? g_text->statistics.get() : nullptr; }

void DrawTextObjectAt(TTextLayout* block, const TRect& rect, float scale, int lineSpacing, float alpha,
                      const TRenderTextureRef& target) {
  if (block == nullptr) return;
  const TTextTargetRef textTarget = TTextureTextTarget::For(target);
  const int height = rect.bottom - rect.top;
  // A rectangle whose bottom lies above its top counts as height 0; cast straight to unsigned, a
  // height of -1 would become 4294967295 and lift the limit.
  block->Draw(TVec2(float(rect.left), float(rect.top)), height > 0 ? unsigned(height) : 0u, scale, lineSpacing, alpha,
              textTarget);
}
