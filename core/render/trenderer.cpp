// The renderer front end: block order rules, clip stack, frame timing and the statistics overlay.
#include "core/render/trenderer.h"

#include <cstdlib>

#include "core/base/debuglog.h"
#include "core/base/tplatform.h"
#include "core/base/tsettings.h"

namespace {

// Refuses every frame: the renderer before a display back end was installed.
class TNullBackend : public TDisplayBackend {
 public:
  // The refusal ends up in the renderer's inFrame flag, so no frame counts as begun.
  bool BeginDraw(bool) override { return false; }
  void EndDraw(bool) override {}
  bool Begin2d() override { return true; }
  void End2d() override {}
  bool Begin3d() override { return true; }
  void End3d() override {}
  bool BeginRenderTarget(const TRenderTextureRef&, int) override { return false; }
  void EndRenderTarget() override {}
  void SetBlendMode(int) override {}
  void SetTexture(const TRenderTextureRef&) override {}
  void DrawVertices(int, TVertexList*) override {}
  void DrawIndexedVertices(int, TVertexList*, const uint16_t*, int) override {}
  void FillRect(int, int, int, int, const TVec4&, const TRenderTextureRef&) override {}
  void SetCullMode(int) override {}
  void SetTextureFilter(int) override {}
  void SetTextureAddressMode(int, int) override {}
  bool SetClipRect(const TRect&) override { return true; }
  // All four outputs are written, giving callers an empty viewport at the origin.
  void GetViewport(int* l, int* t, int* r, int* b) override { *l = *t = *r = *b = 0; }
  void PushViewport(int, int, int, int) override {}
  void PopViewport() override {}
  void SetOption(const TString&, const TString&) override {}
  TString GetOption(const TString&) override { return TString(); }
  bool RequiresSquareTextures() override { return false; }
};

TRenderer* g_renderer = nullptr;
// A static inside a function is built on first use, so a factory can be registered during another
// file's static initialisation.
TRenderer::TBackendFactory& BackendFactory() {
  static TRenderer::TBackendFactory factory;
  return factory;
}
TRenderer::TStatisticsDrawer& StatisticsDrawer() {
  static TRenderer::TStatisticsDrawer drawer;
  return drawer;
}

// A setting read as a decimal integer; absent or non-numeric text counts 0.
int SettingAsInt(const char* key) {
  const TString value = GetConfig(key, "");
  return static_cast<int>(std::strtol(value.CStr(), nullptr, 10));
}

constexpr int kVersion[4] = {4, 0, 23, 1};

}  // namespace

// The factory is read only in the constructor. It has to be set before the first Get; a later
// change takes effect only for a renderer created after Destroy.
void TRenderer::SetBackendFactory(TBackendFactory factory) { BackendFactory() = std::move(factory); }
// Unlike the factory, the drawer is looked up at each overlay draw, so it can be changed at any
// time.
void TRenderer::SetStatisticsDrawer(TStatisticsDrawer drawer) { StatisticsDrawer() = std::move(drawer); }

TRenderer* TRenderer::Get() {
  if (!g_renderer) g_renderer = new TRenderer();
  return g_renderer;
}

// Never creates the renderer: null before the first Get and again after Destroy.
TRenderer* TRenderer::Peek() { return g_renderer; }

void TRenderer::Destroy() {
  TRenderer* renderer = g_renderer;
  delete renderer;
  // Cleared only after the delete, so a Get made while the destructor runs returns the old
  // renderer instead of creating a second one.
  g_renderer = nullptr;
}

TRenderer::TRenderer() : state_(std::make_unique<TRendererState>()) {
  if (BackendFactory()) backend_ = BackendFactory()();
  // Covers both a missing factory and one that returned null. From here on backend_ is set, which
  // is why the forwarding methods do not test it.
  if (!backend_) backend_ = std::make_unique<TNullBackend>();
}

TRenderer::~TRenderer() {
  backend_.reset();  // the display handler goes before the state
  state_.reset();
}

bool TRenderer::BeginDraw(bool keepPreviousFrame) {
  state_->inFrame = backend_->BeginDraw(keepPreviousFrame);
  return state_->inFrame;
}

void TRenderer::EndDraw(bool present) {
  MeasureFrame();
  // The overlay opens a 2-D block, which is allowed only while drawing, so it must come before
  // inFrame is cleared and the back end ends the frame.
  if (state_->statisticsShown) DrawStatistics();
  state_->inFrame = false;
  backend_->EndDraw(present);
}

bool TRenderer::Begin2d() {
  if (!MayBeginBlock("Begin2d")) return false;
  // The flag takes the back end's answer, so a refused block does not count as open and needs no
  // End2d.
  state_->in2d = backend_->Begin2d();
  return state_->in2d;
}

void TRenderer::End2d() {
  if (!state_->in2d) {
    DebugLog("End2d called when not in Begin2d state");
    return;
  }
  // Only logged: the block is still closed, since a flag left set would make every later Begin2d
  // and Begin3d refuse.
  if (!IsDrawing()) DebugLog("ERROR: Calling End2d after EndDraw or EndRenderTarget!");
  backend_->End2d();
  state_->in2d = false;
}

bool TRenderer::Begin3d() {
  if (!MayBeginBlock("Begin3d")) return false;
  state_->in3d = backend_->Begin3d();
  return state_->in3d;
}

// The checks both block kinds share, in order; the first that applies is logged and refuses.
bool TRenderer::MayBeginBlock(const char* name) const {
  // Both flags are tested whichever block is asked for, so the two kinds can neither nest in
  // themselves nor in each other.
  if (state_->in2d) {
    DebugLog("%s called when already in Begin2d state", name);
    return false;
  }
  if (state_->in3d) {
    DebugLog("%s called when already in Begin3d state", name);
    return false;
  }
  if (!IsDrawing()) {
    DebugLog("ERROR: Calling %s outside of a BeginDraw or BeginRenderTarget block!", name);
    return false;
  }
  return true;
}

void TRenderer::End3d() {
  if (!state_->in3d) {
    DebugLog("End3d called when not in Begin3d state");
    return;
  }
  // As in End2d, a late call is logged but still closes the block.
  if (!IsDrawing()) DebugLog("Calling End3d after EndDraw or EndRenderTarget!");
  backend_->End3d();
  state_->in3d = false;
}

bool TRenderer::BeginRenderTarget(const TRenderTextureRef& target, int mode) {
  // A simple texture is a plain copy-only surface and cannot be drawn into.
  if (!target || target->IsSimple()) return false;
  // Render targets do not nest and cannot start inside a frame; the caller has to end the current
  // drawing first.
  if (IsDrawing()) return false;
  const bool began = backend_->BeginRenderTarget(target, mode);
  state_->inRenderTarget = began;
  // A render target also counts as a frame. Both flags follow the result, so a failed start leaves
  // both clear.
  state_->inFrame = began;
  return began;
}

void TRenderer::EndRenderTarget() {
  backend_->EndRenderTarget();
  state_->inRenderTarget = false;
  state_->inFrame = false;
}

void TRenderer::SetTexture(const TRenderTextureRef& texture) {
  // Works on a copy, so dropping a simple texture leaves the caller's reference alone. The state
  // then records what is really bound, which is nothing in that case.
  TRenderTextureRef bound = texture;
  if (bound && bound->IsSimple()) bound.reset();
  state_->currentTexture = bound;
  backend_->SetTexture(bound);
}

void TRenderer::SetBlendMode(int mode) { backend_->SetBlendMode(mode); }

void TRenderer::DrawVertices(int kind, TVertexList* list) {
  // Either kind of block will do; outside both, the draw is logged and dropped before it reaches
  // the back end.
  if (!state_->in2d && !state_->in3d) {
    DebugLog("DrawVertices called when not in Begin2d or Begin3d state");
    return;
  }
  backend_->DrawVertices(kind, list);
}

void TRenderer::DrawIndexedVertices(int kind, TVertexList* list, const uint16_t* indices, int count) {
  if (!state_->in2d && !state_->in3d) {
    DebugLog("DrawIndexedVertices called when not in Begin2d or Begin3d state");
    return;
  }
  backend_->DrawIndexedVertices(kind, list, indices, count);
}

void TRenderer::FillRect(const TRect& rect, const TVec4& colour, const TRenderTextureRef& target) {
  // With a target the rectangle is passed on unchanged, in the target's own coordinates and
  // without clipping here.
  if (target) {
    backend_->FillRect(rect.left, rect.top, rect.right, rect.bottom, colour, target);
    return;
  }
  const TRect viewport = GetViewport();
  // Without a target the rectangle is relative to the viewport. For a viewport of 100, 50, 300,
  // 200 the rectangle -10, 0, 50, 20 moves to 90, 50, 150, 70 and is cut to 100, 50, 150, 70.
  const TRect moved(rect.left + viewport.left, rect.top + viewport.top, rect.right + viewport.left,
                    rect.bottom + viewport.top);
  TRect r;
  r.Intersect(moved, viewport);
  backend_->FillRect(r.left, r.top, r.right, r.bottom, colour, TRenderTextureRef());
}

void TRenderer::SetCullMode(int mode) { backend_->SetCullMode(mode); }
void TRenderer::SetDrawsChangeEveryFrame(bool changing) { backend_->SetDrawsChangeEveryFrame(changing); }
void TRenderer::SetTextureFilter(int mode) { backend_->SetTextureFilter(mode); }
void TRenderer::SetTextureAddressMode(int u, int v) { backend_->SetTextureAddressMode(u, v); }

void TRenderer::PushClipRect(const TRect& rect) {
  // The new rectangle replaces the one below and is not intersected with it, so a nested clip may
  // be larger than its parent. Callers who want nesting must intersect first.
  state_->clipStack.push_back(rect);
  backend_->SetClipRect(rect);
}

void TRenderer::PopClipRect() {
  if (state_->clipStack.size() < 2) return;  // the bottom rectangle stays
  state_->clipStack.pop_back();
  // The back end knows only the current rectangle, so the uncovered one has to be sent again.
  backend_->SetClipRect(state_->clipStack.back());
}

// Before the first push this is a default rectangle, not the viewport.
TRect TRenderer::GetClipRect() const {
  return state_->clipStack.empty() ? TRect() : state_->clipStack.back();
}

TRect TRenderer::GetViewport() const {
  TRect r;
  backend_->GetViewport(&r.left, &r.top, &r.right, &r.bottom);
  return r;
}

// Viewports are stacked by the back end, while clip rectangles are stacked here.
void TRenderer::PushViewport(const TRect& rect) {
  backend_->PushViewport(rect.left, rect.top, rect.right, rect.bottom);
}

void TRenderer::PopViewport() { backend_->PopViewport(); }

// "fps" is the game's switch for the frame-rate overlay; the display sees every option as well.
void TRenderer::SetOption(const TString& name, const TString& value) {
  // The value is read as a number: "1" shows the overlay, while "0", an empty value or a word such
  // as "on" hides it.
  if (name.Equals(TString("fps"))) state_->statisticsShown = std::strtol(value.CStr(), nullptr, 10) > 0;
  backend_->SetOption(name, value);
}
TString TRenderer::GetOption(const TString& name) { return backend_->GetOption(name); }
bool TRenderer::RequiresSquareTextures() { return backend_->RequiresSquareTextures(); }

// Returns the state before the switch, so false means the overlay has just been turned on.
bool TRenderer::ToggleStatistics() {
  const bool was = state_->statisticsShown;
  state_->statisticsShown = !was;
  return was;
}

// Every 15th frame the rate is taken over the 14 intervals the ring spans; an interval sum of zero
// (a frozen clock) keeps the last value.
void TRenderer::MeasureFrame() {
  const uint32_t now = TPlatform::GetTimer();
  state_->frameTimes[state_->ringIndex] = now;
  state_->ringIndex = (state_->ringIndex + 1) % TRendererState::kFrameRing;
  // The index is back at 0 only when the last slot was just filled, so slot 0 then holds the
  // oldest time of this round.
  if (state_->ringIndex != 0) return;
  // Unsigned subtraction stays right when the millisecond timer wraps past its maximum between the
  // two readings.
  const uint32_t span = now - state_->frameTimes[0];
  if (span == 0) return;
  // Fourteen intervals over 224 ms give 14 * 1000 / 224 = 62.5 frames per second.
  state_->framesPerSecond =
      static_cast<float>((TRendererState::kFrameRing - 1) * 1000.0 / static_cast<double>(span));
}

TString TRenderer::FormatStatistics() const {
  // Taken in this order, so that the peak shown is never below the figure beside it.
  const int memory = GetMemoryAllocated() / 1024;
  const int peak = GetMaxMemoryAllocated() / 1024;
  // Sprite and texture figures come from settings that other code has to keep up to date; one that
  // is absent shows as 0. The markup is left for the installed drawer to interpret.
  return TString::Format(
      "Marrowgate Version %d.%d.%d.%d<br>%f FPS<tab pos='150'>Sprites: %d<br>Mem: %dkB<tab pos='150'>TexMem: "
      "%dkB<br>MaxMem: %dkB<tab pos='150'>MaxTexMem: %dkB<br>",
      kVersion[0], kVersion[1], kVersion[2], kVersion[3], static_cast<double>(state_->framesPerSecond),
      SettingAsInt("current_sprite_count"), memory, SettingAsInt("texture_ram_allocated") / 1024, peak,
      SettingAsInt("max_texture_ram_allocated") / 1024);
}

void TRenderer::DrawStatistics() {
  // Fails if the caller left a block open. The overlay is then drawn inside that block, and began
  // makes sure that only a block opened here is closed here.
  const bool began = Begin2d();
  FillRect(TRect(0, 0, 300, 64), TVec4(0, 0, 0, 0), TRenderTextureRef());
  // Without a drawer only the backing rectangle is filled, and the text is not even formatted.
  if (StatisticsDrawer()) StatisticsDrawer()(FormatStatistics());
  if (began) End2d();
}
