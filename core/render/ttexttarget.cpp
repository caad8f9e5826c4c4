// The in-memory text target.
#include "core/render/ttexttarget.h"

// Negative sizes become 0 before the size_t casts could turn them huge; m_pixels reads both
// members, so it must stay declared after them.
TMemoryTextTarget::TMemoryTextTarget(int width, int height, uint32_t fill)
    : m_width(width > 0 ? width : 0),
      m_height(height > 0 ? height : 0),
      m_pixels(size_t(m_width) * size_t(m_height), fill) {}

// Locks don't nest: a second one fails until Unlock, leaving out untouched. Rows are packed, so
// width 10 gives pitch 40.
bool TMemoryTextTarget::Lock(TLockedPixels& out) {
  if (m_lockFails || m_locked) return false;
  m_locked = true;
  out.pixels = reinterpret_cast<uint8_t*>(m_pixels.data());
  out.pitch = m_width * 4;
  out.width = m_width;
  out.height = m_height;
  out.format = TLockedPixels::kBgra32;
  return true;
}
