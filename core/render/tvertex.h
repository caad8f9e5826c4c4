// TVertex and TVertexList: the 32-byte vertices clients draw and the list handle that points at them.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/base/tmat.h"
#include "core/base/tvec.h"

// Three layouts share the eight fields, chosen by the list's format code: codes 1 and 2 have
// x, y, z, reserved, diffuse, specular, u, v; code 3 has x, y, z, rhw (screen positions) in place
// of reserved; other codes have x, y, z, nx, ny, nz, u, v (lit vertices).
struct TVertex {
  float x = 0, y = 0, z = 0;
  float w = 0;             // reserved, rhw or nx
  uint32_t diffuse = 0;    // ARGB, or the bits of ny
  uint32_t specular = 0;   // ARGB, or the bits of nz
  float u = 0, v = 0;

  void SetNormal(float nx, float ny, float nz) {
    w = nx;
    std::memcpy(&diffuse, &ny, sizeof ny);
    std::memcpy(&specular, &nz, sizeof nz);
  }
};
static_assert(sizeof(TVertex) == 32);

// Primitive kinds of the vertex draws.
enum TPrimitiveKind {
  kPrimPointList = 1,
  kPrimLineList = 2,
  kPrimLineStrip = 3,
  kPrimTriangleList = 4,
  kPrimTriangleStrip = 5,
  kPrimTriangleFan = 6,
};

// Owns only its small record; the vertices stay the caller's and are never copied.
class TVertexList {
 public:
  TVertexList() = default;
  ~TVertexList() { Free(); }
  TVertexList(const TVertexList&) = delete;
  TVertexList& operator=(const TVertexList&) = delete;

  void Init(int format, TVertex* vertices, int count);
  void InitFormat2(TVertex* vertices, int count) { Init(2, vertices, count); }
  void InitFormat3(TVertex* vertices, int count) { Init(3, vertices, count); }
  void SetCount(int count);
  void Free();

  // Vertices their owner never changes while it uses the tag it gives them (a kept text block): the
  // display knows them for the vertices drawn before under the tag at the same place without
  // comparing them. Set after Init, which forgets it; tags are never given twice; 0 (the default)
  // is none.
  void SetKeptTag(uint64_t tag) { keptTag_ = tag; }
  uint64_t GetKeptTag() const { return keptTag_; }
  // A new tag for SetKeptTag, unlike every other.
  static uint64_t NewKeptTag();

  bool IsValid() const { return record_ != nullptr; }
  int GetFormat() const { return record_ ? record_->format : 0; }
  TVertex* GetVertices() const { return record_ ? record_->vertices : nullptr; }
  int GetCount() const { return record_ ? record_->count : 0; }

 private:
  struct Record {
    int format;
    TVertex* vertices;
    int count;
  };
  Record* record_ = nullptr;
  uint64_t keptTag_ = 0;
};

// Fills the four vertices of a textured quad for a format-2 list drawn as a fan of four. corners are
// top-left, top-right, bottom-right, bottom-left and are overwritten with their transformed values;
// textureCorners are the top-left and bottom-right texture coordinates. Tint channels and opacity are
// held to 0..1 before packing.
void BuildTexturedQuad(const TVec2& offset, TVertex out[4], TVec2 corners[4], const TVec2 textureCorners[2],
                       const TMat3& transform, float opacity, const TVec4& colour);
