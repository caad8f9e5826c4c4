// TParticleRenderer: how a particle system draws its live records and which members it needs first in each.
#pragma once

#include <memory>

#include "core/base/tstring.h"
#include "core/base/tvec.h"
#include "core/luaparticlesystem/tparticlecollection.h"

class TTexture;

class TParticleRenderer {
 public:
  virtual ~TParticleRenderer() = default;
  virtual void Render(const TVec3& offset, float alpha, const TParticleList& live, int capacity) = 0;
  virtual void SetTexture(const std::shared_ptr<TTexture>& texture) = 0;
  virtual void SetOption(const TString& name, const float* values) = 0;
  // The renderer's members' values in a new record.
  virtual const float* GetDefaultParticle() = 0;
  // Floats the renderer's members take at the start of every record.
  virtual int GetParticleSize() = 0;
  // Script text that allocates the renderer's members.
  virtual const char* GetInitScript() = 0;
};
