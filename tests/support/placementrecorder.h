// The draw recorder extended with the viewport and clip stacks, for tests of code that places its drawing.
#pragma once

#include <string>
#include <vector>

#include "core/base/trect.h"
#include "tests/support/drawrecorder.h"

namespace testsupport {

inline std::string RectText(const TRect& r)
{
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// Viewports stack as on the device (each in screen coordinates) above the screen itself; every
// vertex draw also notes the viewport and clip in force. Extra lines in calls:
// "Viewport(l,t,r,b)", "PopViewport", "Clip(l,t,r,b)", "FillRect(l,t,r,b)", "Draw".
class TPlacementRecorder : public drawrecorder::TDrawRecorder {
 public:
  explicit TPlacementRecorder(TRect screen = TRect(0, 0, 1024, 768)) : viewports_{screen} {}

  struct TPlacement {
    TRect viewport;
    TRect clip;
  };
  std::vector<TPlacement> placements; // one per entry of draws
  bool beginDrawResult = true;

  std::vector<std::string> Calls(const std::string& prefix) const
  {
    std::vector<std::string> out;
    for (const auto& c : calls)
      if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
    return out;
  }
  void Clear()
  {
    calls.clear();
    draws.clear();
    placements.clear();
  }

  bool BeginDraw(bool keep) override
  {
    drawrecorder::TDrawRecorder::BeginDraw(keep);
    return beginDrawResult;
  }
  void DrawVertices(int kind, TVertexList* list) override
  {
    drawrecorder::TDrawRecorder::DrawVertices(kind, list);
    calls.push_back("Draw");
    placements.push_back({viewports_.back(), clip_});
  }
  void DrawIndexedVertices(int kind, TVertexList* list, const uint16_t*, int) override { DrawVertices(kind, list); }
  void FillRect(int l, int t, int r, int b, const TVec4&, const TRenderTextureRef& target) override
  {
    calls.push_back("FillRect(" + RectText(TRect(l, t, r, b)) + (target ? ",target)" : ")"));
  }
  bool SetClipRect(const TRect& rect) override
  {
    clip_ = rect;
    calls.push_back("Clip(" + RectText(rect) + ")");
    return true;
  }
  void GetViewport(int* l, int* t, int* r, int* b) override
  {
    const TRect& v = viewports_.back();
    *l = v.left;
    *t = v.top;
    *r = v.right;
    *b = v.bottom;
  }
  void PushViewport(int l, int t, int r, int b) override
  {
    viewports_.push_back(TRect(l, t, r, b));
    calls.push_back("Viewport(" + RectText(viewports_.back()) + ")");
  }
  void PopViewport() override
  {
    if (viewports_.size() > 1) viewports_.pop_back();
    calls.push_back("PopViewport");
  }
  size_t ViewportDepth() const { return viewports_.size(); }

 private:
  std::vector<TRect> viewports_;
  TRect clip_;
};

// Installs a placement recorder as the renderer's back end (with memory texture data) for the
// scope's life, with the screen as the clip stack's bottom rectangle.
class TPlacementRecorderScope {
 public:
  explicit TPlacementRecorderScope(TRect screen = TRect(0, 0, 1024, 768))
  {
    TRenderer::Destroy();
    TRenderer::SetBackendFactory([this, screen] {
      auto backend = std::make_unique<TPlacementRecorder>(screen);
      recorder_ = backend.get();
      return std::unique_ptr<TDisplayBackend>(std::move(backend));
    });
    TTexture::SetTextureDataFactory([] { return std::make_unique<drawrecorder::TMemoryTextureData>(); });
    TRenderer::Get()->PushClipRect(screen);
    recorder_->Clear();
  }
  ~TPlacementRecorderScope()
  {
    TRenderer::Destroy();
    TRenderer::SetBackendFactory(nullptr);
    TTexture::SetTextureDataFactory(nullptr);
  }
  TPlacementRecorderScope(const TPlacementRecorderScope&) = delete;
  TPlacementRecorderScope& operator=(const TPlacementRecorderScope&) = delete;

  TPlacementRecorder& Recorder() { return *recorder_; }

 private:
  TPlacementRecorder* recorder_ = nullptr;
};

} // namespace testsupport
