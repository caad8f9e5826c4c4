// A recording display back end and in-memory texture data: what reached the device, without a device.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/render/tdisplaybackend.h"
#include "core/render/trenderer.h"
#include "core/render/ttexture.h"
#include "core/render/ttexturedata.h"
#include "core/render/tvertex.h"

namespace drawrecorder {

// One vertex draw: the texture bound, the blend mode and clip rectangle in force and the vertices
// as sent.
struct TRecordedDraw {
  // Not owned: good for comparing addresses while the texture lives. Null if none was bound.
  const TRenderTexture* texture = nullptr;
  int blendMode = -1;
  TRect clip;
  int kind = 0;
  std::vector<TVertex> vertices;
  uint64_t keptTag = 0;  // the list's

  // The first flag picks the x axis, the second the largest value instead of the smallest.
  float MinX() const { return Extreme(true, false); }
  float MaxX() const { return Extreme(true, true); }
  float MinY() const { return Extreme(false, false); }
  float MaxY() const { return Extreme(false, true); }
  // Alpha byte of the first vertex's diffuse colour.
  int Alpha() const { return vertices.empty() ? -1 : static_cast<int>(vertices[0].diffuse >> 24); }

 private:
  float Extreme(bool x, bool most) const
  {
    float best = 0;
    for (size_t i = 0; i < vertices.size(); ++i) {
      const float v = x ? vertices[i].x : vertices[i].y;
      // The first vertex is taken unconditionally, so the starting 0 never competes: for 5 and 9
      // the minimum is 5. Without vertices the result stays 0.
      if (i == 0 || (most ? v > best : v < best))
        best = v;
    }
    return best;
  }
};

// Frames, blocks and render targets always succeed; options are kept as set.
class TDrawRecorder : public TDisplayBackend {
 public:
  // Frame empties this list before each run; calls and options keep growing for the recorder's
  // life.
  std::vector<TRecordedDraw> draws;
  std::vector<std::string> calls;
  std::vector<std::pair<std::string, std::string>> options;

  bool BeginDraw(bool) override { return Call("BeginDraw"); }
  void EndDraw(bool) override { Call("EndDraw"); }
  bool Begin2d() override { return Call("Begin2d"); }
  void End2d() override { Call("End2d"); }
  bool Begin3d() override { return Call("Begin3d"); }
  void End3d() override { Call("End3d"); }
  bool BeginRenderTarget(const TRenderTextureRef&, int mode) override
  {
    // The mode becomes part of the text, as in "BeginRenderTarget(1)", so a test can check it in
    // the list of calls.
    return Call("BeginRenderTarget(" + std::to_string(mode) + ")");
  }
  void EndRenderTarget() override { Call("EndRenderTarget"); }
  // State setters leave no entry in calls; the value is remembered and copied into each later
  // draw.
  void SetBlendMode(int mode) override { blendMode_ = mode; }
  void SetTexture(const TRenderTextureRef& texture) override { texture_ = texture.get(); }
  void DrawVertices(int kind, TVertexList* list) override
  {
    TRecordedDraw draw;
    draw.texture = texture_;
    draw.blendMode = blendMode_;
    draw.clip = clip_;
    draw.kind = kind;
    // A null list or one without vertices is still recorded, as a draw with no vertices, so the
    // number of draws stays right.
    if (list && list->GetVertices())
      draw.vertices.assign(list->GetVertices(), list->GetVertices() + list->GetCount());
    if (list)
      draw.keptTag = list->GetKeptTag();
    draws.push_back(std::move(draw));
  }
  // The indices are dropped: the record holds the list's vertices once each, in list order.
  void DrawIndexedVertices(int kind, TVertexList* list, const uint16_t*, int) override { DrawVertices(kind, list); }
  void FillRect(int, int, int, int, const TVec4&, const TRenderTextureRef&) override { Call("FillRect"); }
  void SetCullMode(int) override {}
  void SetTextureFilter(int) override {}
  void SetTextureAddressMode(int, int) override {}
  bool SetClipRect(const TRect& rect) override
  {
    clip_ = rect;
    return true;
  }
  void GetViewport(int* l, int* t, int* r, int* b) override
  {
    *l = 0;
    *t = 0;
    *r = 1024;
    *b = 768;
  }
  void PushViewport(int, int, int, int) override {}
  void PopViewport() override {}
  void SetOption(const TString& name, const TString& value) override
  {
    // Setting a name again appends a second entry, so the whole history can be examined.
    options.emplace_back(name.CStr(), value.CStr());
  }
  TString GetOption(const TString& name) override
  {
    // Searched from the newest entry back, so the last value set wins. A name never set gives an
    // empty string.
    for (auto it = options.rbegin(); it != options.rend(); ++it)
      if (it->first == name.CStr())
        return TString(it->second.c_str());
    return TString();
  }
  bool RequiresSquareTextures() override { return false; }

 private:
  bool Call(const std::string& text)
  {
    calls.push_back(text);
    return true;
  }
  const TRenderTexture* texture_ = nullptr;
  // These values outlast a frame: a draw that sets no blend mode of its own is recorded with the
  // last one set.
  int blendMode_ = -1;
  TRect clip_;
};

// Texture data in memory: decoded images and render targets get a surface of their own size.
class TMemoryTextureData : public TTextureData {
 public:
  // With no pixels left, Lock fails until SetPixels or CreateSurface fills the store again.
  void FreeSurface() override { pixels_.clear(); }
  bool Restore() override { return true; }
  bool SetPixels(int stride, int height, const uint32_t* pixels) override
  {
    // The stride counts 32-bit words, not bytes, so the source must hold stride * height words,
    // any padding at the row ends included.
    pixels_.assign(pixels, pixels + static_cast<size_t>(stride) * static_cast<size_t>(height));
    stride_ = stride;
    return true;
  }
  bool CreateSurface(int width, int height, bool) override
  {
    // An image size already known is kept; only data without one, such as a new render target,
    // takes the surface's size as its image size.
    if (m_imageWidth == 0) {
      m_imageWidth = width;
      m_imageHeight = height;
    }
    m_surfaceWidth = width;
    m_surfaceHeight = height;
    stride_ = width;
    pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    return true;
  }
  void Blit(int, int, const TRect*, const TTextureRef&) override {}
  // Zeroes the words but keeps their number, so the surface can still be locked afterwards.
  void Clear() override { pixels_.assign(pixels_.size(), 0); }
  bool Lock(uint32_t** pixels, int* pitch) override
  {
    // Without a surface the caller's pointer and pitch are left untouched.
    if (pixels_.empty())
      return false;
    *pixels = pixels_.data();
    *pitch = stride_;
    // The pitch is in words like the stride. The pointer goes stale once the surface is freed or
    // replaced.
    return true;
  }
  void Unlock() override {}

 protected:
  bool RequiresSquareTextures() const override { return false; }

 private:
  std::vector<uint32_t> pixels_;
  int stride_ = 0;
};

// Installs the recorder as the renderer's back end and memory texture data for the scope's life.
class TDrawRecorderScope {
 public:
  TDrawRecorderScope()
  {
    // A renderer left from earlier would keep its old back end, so it goes before the factories
    // are set.
    TRenderer::Destroy();
    TRenderer::SetBackendFactory([this] {
      auto backend = std::make_unique<TDrawRecorder>();
      // The plain pointer is taken before ownership moves to the caller of the factory; afterwards
      // backend is empty.
      recorder_ = backend.get();
      return std::unique_ptr<TDisplayBackend>(std::move(backend));
    });
    TTexture::SetTextureDataFactory([] { return std::make_unique<TMemoryTextureData>(); });
    // Asks for the renderer now so that the factory runs and recorder_ is set before Recorder() or
    // Frame() dereferences it.
    TRenderer::Get();
  }
  ~TDrawRecorderScope()
  {
    // The renderer goes first, then the factories, because the back-end factory holds a pointer to
    // this scope and must not outlive it.
    TRenderer::Destroy();
    TRenderer::SetBackendFactory(nullptr);
    TTexture::SetTextureDataFactory(nullptr);
  }
  // A copy would not be the object the factory's captured pointer refers to.
  TDrawRecorderScope(const TDrawRecorderScope&) = delete;
  TDrawRecorderScope& operator=(const TDrawRecorderScope&) = delete;

  TDrawRecorder& Recorder() { return *recorder_; }
  TRenderer& Renderer() { return *TRenderer::Get(); }

  // Runs draw inside one frame's 2-D block and returns what it drew.
  template <class F>
  std::vector<TRecordedDraw> Frame(F&& draw)
  {
    // Draws made before this frame, for instance while a test set up its textures, are left out of
    // the result.
    recorder_->draws.clear();
    TRenderer* renderer = TRenderer::Get();
    renderer->BeginDraw(false);
    renderer->Begin2d();
    draw();
    // Both blocks are closed before the list is copied, so draws the renderer holds back until
    // then are included.
    renderer->End2d();
    renderer->EndDraw(true);
    return recorder_->draws;
  }

 private:
  // Not owned: it is valid only while the renderer created by this scope exists.
  TDrawRecorder* recorder_ = nullptr;
};

}  // namespace drawrecorder
