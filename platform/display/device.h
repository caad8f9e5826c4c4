// The Direct3D-7-style device: scenes, clears, viewport, transforms, render and texture-stage states,
// and DrawPrimitive/DrawIndexedPrimitive on the software rasteriser.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/display/object.h"
#include "platform/display/pdxtypes.h"

namespace pdx {

class Direct3D;
class Surface;

class Device : public Object {
 public:
  Result GetCaps(DeviceDesc7* out);
  Result BeginScene();
  Result EndScene();
  // Clears the viewport (limited to the rectangles when count > 0): D3DCLEAR_TARGET and/or D3DCLEAR_ZBUFFER.
  Result Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t color, float z, uint32_t stencil);
  Result GetRenderTarget(Surface** out);
  Result SetRenderTarget(Surface* target, uint32_t flags);
  // A viewport must lie inside the render target; an empty one is accepted and draws nothing.
  Result SetViewport(const Viewport7* viewport);
  Result GetViewport(Viewport7* out);
  Result SetTransform(uint32_t state, const Matrix* matrix);
  Result GetTransform(uint32_t state, Matrix* out);
  Result SetRenderState(uint32_t state, uint32_t value);
  Result GetRenderState(uint32_t state, uint32_t* out);
  Result SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value);
  Result GetTextureStageState(uint32_t stage, uint32_t type, uint32_t* out);
  // Null unbinds; an unbound stage samples opaque white.
  Result SetTexture(uint32_t stage, Surface* texture);
  Result GetTexture(uint32_t stage, Surface** out);
  Result SetMaterial(const Material7* material);
  Result GetMaterial(Material7* out);
  Result DrawPrimitive(uint32_t type, uint32_t fvf, const void* vertices, uint32_t count, uint32_t flags);
  Result DrawIndexedPrimitive(uint32_t type, uint32_t fvf, const void* vertices, uint32_t vertexCount,
                              const uint16_t* indices, uint32_t indexCount, uint32_t flags);
  Result EnumTextureFormats(Result (*callback)(PixelFormat* format, void* context), void* context);

  // Raster threads: 1 draws at once on the calling thread. With more, draws are queued and run in
  // horizontal stripes on that many threads whenever anything reads or writes pixels (EndScene, Clear,
  // Lock, Blt, Flip, GetDC, ...), so callers see the same pixels as with one thread.
  void SetRasterThreads(int threads);
  void FlushQueued();
  bool inScene() const { return inScene_; }
  Direct3D* direct3D() const { return d3d_; }

 private:
  friend class Direct3D;
  Device(Direct3D* d3d, const Guid& guid, Surface* target);
  ~Device() override;
  void ResetStates();
  Result Draw(uint32_t type, uint32_t fvf, const void* vertices, uint32_t vertexCount, const uint16_t* indices,
              uint32_t indexCount);

  Direct3D* d3d_;  // referenced
  Guid guid_;
  Surface* target_ = nullptr;  // referenced
  Surface* textures_[kMaxTextureStages] = {};
  uint32_t renderStates_[kRenderStateCount] = {};
  uint32_t stageStates_[kMaxTextureStages][kTextureStageStateCount] = {};
  Matrix world_, view_, projection_;
  Viewport7 viewport_;
  Material7 material_;
  bool inScene_ = false;
  int threads_ = 1;
  struct Batch;
  class RasterPool;
  std::vector<std::unique_ptr<Batch>> queue_;
  std::unique_ptr<RasterPool> pool_;
};

}  // namespace pdx
