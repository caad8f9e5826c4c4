// Text blended into a texture's locked pixels.
#include "core/render/ttexturetexttarget.h"

#include <algorithm>

TTextTargetRef TTextureTextTarget::For(const TRenderTextureRef& texture) {
  if (!texture) return nullptr;
  return std::make_shared<TTextureTextTarget>(texture);
}

bool TTextureTextTarget::Lock(TLockedPixels& out) {
  out = TLockedPixels();
  if (!m_texture || m_locked) return false;
  uint32_t* pixels = nullptr;
  int pitch = 0;  // in pixels
  if (!m_texture->Lock(&pixels, &pitch)) return false;
  m_locked = true;
  const int width = m_texture->GetWidth(), height = m_texture->GetHeight();
  if (pixels == nullptr || pitch <= 0 || width < 0 || height < 0) {
    Unlock();
    return false;
  }
  out.pixels = reinterpret_cast<uint8_t*>(pixels);
  out.pitch = pitch * 4;
  // A picture wider than the rows it was locked with would be written past them.
  out.width = std::min(width, pitch);
  out.height = height;
  out.format = TLockedPixels::kBgra32;
  return true;
}

void TTextureTextTarget::Unlock() {
  if (!m_locked) return;
  m_locked = false;
  m_texture->Unlock();
}
