// TTextureTextTarget: a texture (a render target or any lockable one) as a target text is blended into.
#pragma once

#include "core/render/trendertexture.h"
#include "core/render/ttexttarget.h"

class TTextureTextTarget : public TTextTarget {
 public:
  explicit TTextureTextTarget(TRenderTextureRef texture) : m_texture(std::move(texture)) {}
  ~TTextureTextTarget() override { Unlock(); }
  TTextureTextTarget(const TTextureTextTarget&) = delete;
  TTextureTextTarget& operator=(const TTextureTextTarget&) = delete;

  // An empty texture gives no target.
  static TTextTargetRef For(const TRenderTextureRef& texture);

  bool Lock(TLockedPixels& out) override;
  void Unlock() override;
  const TRenderTextureRef& GetTexture() const { return m_texture; }

 private:
  TRenderTextureRef m_texture;
  bool m_locked = false;
};
