// TColor: a packed 32-bit ARGB colour, the vertex and pixel colour of the renderer.
#pragma once

#include <cstdint>

#include "core/base/tvec.h"

class TColor {
 public:
  TColor() = default;
  explicit TColor(uint32_t word) : word_(word) {}

  void SetRaw(uint32_t word) { word_ = word; }
  uint32_t GetRaw() const { return word_; }

  void SetFromBytes(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
    word_ = ((alpha & 0xFF) << 24) | ((red & 0xFF) << 16) | ((green & 0xFF) << 8) | (blue & 0xFF);
  }
  // Each channel times 255, truncated; channels outside 0..1 are held to 0..255 so that one
  // channel never spills into its neighbour.
  void SetFromFloats(const TVec4& c) {
    SetFromBytes(ToByte(c.x), ToByte(c.y), ToByte(c.z), ToByte(c.w));
  }

  uint8_t GetAlpha() const { return static_cast<uint8_t>(word_ >> 24); }
  uint8_t GetRed() const { return static_cast<uint8_t>(word_ >> 16); }
  uint8_t GetGreen() const { return static_cast<uint8_t>(word_ >> 8); }
  uint8_t GetBlue() const { return static_cast<uint8_t>(word_); }

  void SetAlpha(uint8_t v) { word_ = (word_ & 0x00FFFFFFu) | (uint32_t(v) << 24); }
  void SetRed(uint8_t v) { word_ = (word_ & 0xFF00FFFFu) | (uint32_t(v) << 16); }
  void SetGreen(uint8_t v) { word_ = (word_ & 0xFFFF00FFu) | (uint32_t(v) << 8); }
  void SetBlue(uint8_t v) { word_ = (word_ & 0xFFFFFF00u) | uint32_t(v); }

  bool operator==(const TColor& o) const { return word_ == o.word_; }

 private:
  static uint32_t ToByte(float channel) {
    const float scaled = channel * 255.0f;
    if (!(scaled > 0.0f)) return 0;  // also NaN
    if (scaled >= 255.0f) return 255;
    return static_cast<uint32_t>(scaled);
  }

  uint32_t word_ = 0;
};
