// Vertex list records and the quad builder shared by texture draws and rectangle fills.
#include "core/render/tvertex.h"

#include <algorithm>
#include <atomic>

void TVertexList::Init(int format, TVertex* vertices, int count) {
  Free();
  record_ = new Record{format, vertices, count};
}

uint64_t TVertexList::NewKeptTag() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

void TVertexList::SetCount(int count) {
  if (record_) record_->count = count;
}

void TVertexList::Free() {
  delete record_;
  record_ = nullptr;
  keptTag_ = 0;  // the tag was for those vertices
}

namespace {

// Channel times 255, truncated toward zero, out-of-range values held to 0..255 (NaN gives 0).
uint32_t ToByte(float channel) {
  const float scaled = channel * 255.0f;
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= 255.0f) return 255;
  return static_cast<uint32_t>(scaled);
}

}  // namespace

void BuildTexturedQuad(const TVec2& offset, TVertex out[4], TVec2 corners[4], const TVec2 textureCorners[2],
                       const TMat3& transform, float opacity, const TVec4& colour) {
  for (int i = 0; i < 4; ++i) out[i] = TVertex();
  const uint32_t diffuse =
      (ToByte(opacity) << 24) | (ToByte(colour.x) << 16) | (ToByte(colour.y) << 8) | ToByte(colour.z);
  constexpr uint32_t kSpecular = 0xFF000000u;
  static constexpr int kU[4] = {0, 1, 1, 0};
  static constexpr int kV[4] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) {
    corners[i] = transform.TransformPoint(corners[i]);
    TVertex& v = out[i];
    v.x = corners[i].x + offset.x;
    v.y = corners[i].y + offset.y;
    v.z = 0.1f;
    v.w = 0.5f;
    v.diffuse = diffuse;
    v.specular = kSpecular;
    v.u = textureCorners[kU[i]].x;
    v.v = textureCorners[kV[i]].y;
  }
}
