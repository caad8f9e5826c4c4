// The 2-D particle renderer: the quad maths, the shared vertex store and the batched draws.
#include "core/luaparticlesystem/t2dparticlerenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "core/base/tcolor.h"
#include "core/base/tsettings.h"
#include "core/render/trenderer.h"
#include "core/render/ttexture.h"
#include "core/sprite/tanimatedtexture.h"

namespace {

struct TCorner {
  float cx, cy;
  bool right, bottom;  // which texture coordinate of the rectangle the corner takes
};

constexpr TCorner kFourCorners[4] = {
    {-0.5f, -0.5f, false, false}, {0.5f, -0.5f, true, false}, {-0.5f, 0.5f, false, true}, {0.5f, 0.5f, true, true}};
constexpr TCorner kSixCorners[6] = {{-0.5f, -0.5f, false, false}, {0.5f, -0.5f, true, false},
                                    {-0.5f, 0.5f, false, true},   {0.5f, -0.5f, true, false},
                                    {0.5f, 0.5f, true, true},     {-0.5f, 0.5f, false, true}};

// Shared by all 2-D renderers. Vertices and indices grow independently, so one mode's growth never
// takes away what the other mode draws with.
struct TVertexStore {
  std::unique_ptr<TVertex[]> vertices;
  int vertexCount = 0;
  std::unique_ptr<uint16_t[]> indices;
  int indexQuads = 0;
  int liveRenderers = 0;
};

TVertexStore& Store()
{
  static TVertexStore store;
  return store;
}

}  // namespace

void FillParticleQuad(TVertex* out, bool indexed, const float* particle, const TVec3& offset, const TVec2& quadSize,
                      const TVec2& shift, const TParticleUVRect& uv, float alpha)
{
  const float scale = particle[kParticleScale];
  const float sx = quadSize.x * scale;
  const float sy = quadSize.y * scale;
  const float px = particle[kParticlePosition] + offset.x + shift.x;
  const float py = particle[kParticlePosition + 1] + offset.y + shift.y;
  const float ux = particle[kParticleUp];
  const float uy = particle[kParticleUp + 1];
  TColor colour;
  colour.SetFromFloats(TVec4(particle[kParticleColor], particle[kParticleColor + 1], particle[kParticleColor + 2],
                             particle[kParticleColor + 3]));
  const float faded = static_cast<float>(colour.GetAlpha()) * alpha;
  colour.SetAlpha(static_cast<uint8_t>(faded > 0.0f ? std::min(faded, 255.0f) : 0.0f));
  const uint32_t diffuse = colour.GetRaw();
  const TCorner* corners = indexed ? kFourCorners : kSixCorners;
  const int k = indexed ? 4 : 6;
  for (int i = 0; i < k; ++i) {
    const TCorner& c = corners[i];
    TVertex& v = out[i];
    v.x = px - uy * sx * c.cx - ux * sy * c.cy;
    v.y = py - uy * sy * c.cy + ux * sx * c.cx;
    v.z = offset.z;
    v.diffuse = diffuse;
    v.u = c.right ? uv.u1 : uv.u0;
    v.v = c.bottom ? uv.v1 : uv.v0;
  }
}

TParticleUVRect AnimatedFrameQuad(const TAnimatedTexture& texture, const float* particle, bool frameSized,
                                  TVec2* quadSize, TVec2* shift)
{
  const float frameValue = particle[kParticleFrame];
  const int frame = (frameValue == frameValue && std::fabs(frameValue) < 2.0e9f) ? static_cast<int>(frameValue) : -1;
  const TRect rect = texture.GetFrameRect(frame);
  int width = 0, height = 0;
  texture.GetSurfaceSize(&width, &height);
  TParticleUVRect uv{0, 0, 0, 0};
  if (width > 0 && height > 0) {
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    uv = {rect.left / w, rect.top / h, rect.right / w, rect.bottom / h};
  }
  shift->Set(0, 0);
  if (frameSized) {
    const int64_t fw = int64_t{rect.right} - rect.left;
    const int64_t fh = int64_t{rect.bottom} - rect.top;
    quadSize->Set(static_cast<float>(fw), static_cast<float>(fh));
    const int frames = texture.GetFrameCount();
    if (frames > 0) {
      const TRect first = texture.GetFrameRect(0);
      const TPoint r0 = texture.GetRegistrationPoint(0);
      const TPoint rf = frame >= 0 && frame < frames ? texture.GetRegistrationPoint(frame) : r0;
      // Registration points and sizes are whatever the file holds: the sums are made wide.
      const int64_t dx = (int64_t{r0.x} - rf.x) + (int64_t{fw} - (int64_t{first.right} - first.left)) / 2;
      const int64_t dy = (int64_t{r0.y} - rf.y) + (int64_t{fh} - (int64_t{first.bottom} - first.top)) / 2;
      const float scale = particle[kParticleScale];
      shift->Set(scale * static_cast<float>(dx), scale * static_cast<float>(dy));
    }
  }
  return uv;
}

T2dParticleRenderer::T2dParticleRenderer()
{
  withoutIndices_ = GetConfig("brokenindexedverts", "").ToInt() != 0;
  ++Store().liveRenderers;
}

T2dParticleRenderer::~T2dParticleRenderer()
{
  texture_.reset();
  TVertexStore& store = Store();
  if (--store.liveRenderers == 0) {
    store.vertices.reset();
    store.vertexCount = 0;
    store.indices.reset();
    store.indexQuads = 0;
  }
}

const char* T2dParticleRenderer::GetInitScript()
{
  return "pPosition = Allocate(2);\npUp = Allocate(2);\npScale = Allocate(1);\npColor = Allocate(4);\n"
         "pFrame = Allocate(1);\n";
}

void T2dParticleRenderer::SetTexture(const std::shared_ptr<TTexture>& texture)
{
  texture_ = texture;
  if (texture_)
    quadSize_.Set(static_cast<float>(texture_->GetWidth()), static_cast<float>(texture_->GetHeight()));
}

void T2dParticleRenderer::SetOption(const TString& name, const float* values)
{
  if (name == "blendmode" && values) {
    const float mode = values[0];
    blendMode_ = (mode == mode && std::fabs(mode) < 2.0e9f) ? static_cast<int>(mode) : 0;
  }
}

int T2dParticleRenderer::GetStoreVertexCount() { return Store().vertexCount; }
int T2dParticleRenderer::GetStoreIndexQuads() { return Store().indexQuads; }
TVertex* T2dParticleRenderer::GetStoreVertices() { return Store().vertices.get(); }

void T2dParticleRenderer::EnsureBuffers(int capacity)
{
  TVertexStore& store = Store();
  const int k = withoutIndices_ ? 6 : 4;
  const int64_t needed = static_cast<int64_t>(capacity) * k;
  if (store.vertexCount < needed) {
    const int count = static_cast<int>(2 * needed);
    store.vertices.reset(new TVertex[static_cast<size_t>(count)]);
    for (int i = 0; i < count; ++i) {
      TVertex& v = store.vertices[i];
      v.w = 0.5f;
      v.specular = 0xFFFFFFFFu;
      const TCorner& c = withoutIndices_ ? kSixCorners[i % 6] : kFourCorners[i % 4];
      v.u = c.right ? 1.0f : 0.0f;
      v.v = c.bottom ? 1.0f : 0.0f;
    }
    store.vertexCount = count;
  }
  if (!withoutIndices_) {
    const int quads = std::min(capacity, kMaxBatch);
    if (store.indexQuads < quads) {
      const int count = std::min(2 * quads, kMaxBatch);
      store.indices.reset(new uint16_t[static_cast<size_t>(count) * 6]);
      for (int q = 0; q < count; ++q) {
        uint16_t* p = &store.indices[static_cast<size_t>(q) * 6];
        const uint16_t b = static_cast<uint16_t>(4 * q);
        p[0] = b;
        p[1] = static_cast<uint16_t>(b + 1);
        p[2] = static_cast<uint16_t>(b + 2);
        p[3] = static_cast<uint16_t>(b + 1);
        p[4] = static_cast<uint16_t>(b + 3);
        p[5] = static_cast<uint16_t>(b + 2);
      }
      store.indexQuads = count;
    }
  }
}

void T2dParticleRenderer::Render(const TVec3& offset, float alpha, const TParticleList& live, int capacity)
{
  if (capacity <= 0)
    return;
  EnsureBuffers(capacity);
  TRenderer* renderer = TRenderer::Get();
  renderer->SetTexture(texture_);
  renderer->SetBlendMode(blendMode_);

  const TVec3 origin(offset.x - 0.5f, offset.y - 0.5f, offset.z);
  const bool indexed = !withoutIndices_;
  const int k = indexed ? 4 : 6;
  TVertexStore& store = Store();
  TVertex* vertices = store.vertices.get();
  const TParticleUVRect whole;
  const TVec2 noShift;
  auto* animated = texture_ && texture_->IsKindOf(&TAnimatedTexture::ClassId)
                       ? static_cast<TAnimatedTexture*>(texture_.get())
                       : nullptr;
  const bool frameSized = animated && IsEnabled("animatedparticles");
  int count = 0;
  for (const float* particle : live) {
    if (count >= capacity)
      break;  // a live list longer than the pool would run past the store
    TVertex* out = vertices + static_cast<size_t>(count) * k;
    if (animated) {
      TVec2 size = quadSize_;
      TVec2 shift;
      const TParticleUVRect uv = AnimatedFrameQuad(*animated, particle, frameSized, &size, &shift);
      FillParticleQuad(out, indexed, particle, origin, size, shift, uv, alpha);
    } else {
      FillParticleQuad(out, indexed, particle, origin, quadSize_, noShift, whole, alpha);
    }
    ++count;
  }

  // Indexed draws go in batches whose corners 16-bit indices still reach.
  const int batch = indexed ? kMaxBatch : std::max(count, 1);
  for (int start = 0; start < count; start += batch) {
    const int n = std::min(batch, count - start);
    // The handle is kept while the store stays put, so a steady frame allocates nothing.
    TVertex* first = vertices + static_cast<size_t>(start) * k;
    if (list_.GetVertices() != first)
      list_.InitFormat2(first, n * k);
    list_.SetCount(n * k);
    if (indexed)
      renderer->DrawIndexedVertices(kPrimTriangleList, &list_, store.indices.get(), n * 6);
    else
      renderer->DrawVertices(kPrimTriangleList, &list_);
  }
  renderer->SetBlendMode(0);
}
