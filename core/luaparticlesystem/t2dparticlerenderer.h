// T2dParticleRenderer: every particle as a rotated, scaled, coloured screen quad, all of a system in one draw.
#pragma once

#include <cstdint>
#include <memory>

#include "core/base/tvec.h"
#include "core/luaparticlesystem/tparticlerenderer.h"
#include "core/render/tvertex.h"

// Offsets of a particle record's renderer members.
enum TParticleRecordLayout {
  kParticlePosition = 0,  // x, y in screen pixels
  kParticleUp = 2,        // up direction
  kParticleScale = 4,
  kParticleColor = 5,     // red, green, blue, alpha in 0..1
  kParticleFrame = 9,
  kParticleRendererFloats = 10,
};

// Texture coordinates of a particle's quad: its top-left and bottom-right corners.
struct TParticleUVRect {
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};

// Fills the corners (4 indexed, else 6) of one particle's quad: centre at its position plus offset
// and shift, quad size times its scale, turned to its up vector, coloured by its colour times alpha.
void FillParticleQuad(TVertex* out, bool indexed, const float* particle, const TVec3& offset, const TVec2& quadSize,
                      const TVec2& shift, const TParticleUVRect& uv, float alpha);

class TAnimatedTexture;

// A particle's frame of an animated texture: its texture coordinates and, with frame-sized
// particles, its quad size (replaced) and the shift that keeps it aligned with frame 0.
TParticleUVRect AnimatedFrameQuad(const TAnimatedTexture& texture, const float* particle, bool frameSized,
                                  TVec2* quadSize, TVec2* shift);

class T2dParticleRenderer : public TParticleRenderer {
 public:
  // Most particles one draw takes: their corners must stay addressable by 16-bit indices.
  static constexpr int kMaxBatch = 16384;

  T2dParticleRenderer();
  ~T2dParticleRenderer() override;
  T2dParticleRenderer(const T2dParticleRenderer&) = delete;
  T2dParticleRenderer& operator=(const T2dParticleRenderer&) = delete;

  void Render(const TVec3& offset, float alpha, const TParticleList& live, int capacity) override;
  void SetTexture(const std::shared_ptr<TTexture>& texture) override;
  void SetOption(const TString& name, const float* values) override;
  const float* GetDefaultParticle() override { return defaultParticle_; }
  int GetParticleSize() override { return kParticleRendererFloats; }
  const char* GetInitScript() override;

  int GetBlendMode() const { return blendMode_; }
  const TVec2& GetQuadSize() const { return quadSize_; }
  bool IsIndexed() const { return !withoutIndices_; }
  const std::shared_ptr<TTexture>& GetTexture() const { return texture_; }

  // The shared vertex store, for tests and the benchmark.
  static int GetStoreVertexCount();
  static int GetStoreIndexQuads();
  static TVertex* GetStoreVertices();

 private:
  void EnsureBuffers(int capacity);

  int blendMode_ = 0;
  TVec2 quadSize_{1, 1};
  float defaultParticle_[kParticleRendererFloats] = {0, 0, 0, -1, 1, 1, 1, 1, 1, 0};
  std::shared_ptr<TTexture> texture_;
  bool withoutIndices_ = false;
  TVertexList list_;
};
