// Pixel formats of the display layer and conversion of single pixels to and from 32-bit ARGB.
#pragma once

#include <cstdint>

#include "platform/display/pdxtypes.h"

namespace pdx {

// Formats the layer knows by name; Generic covers any other RGB mask set.
enum class FormatKind { X8R8G8B8, A8R8G8B8, R8G8B8, R5G6B5, X1R5G5B5, A1R5G5B5, A4R4G4B4, ZBuffer, Generic };

PixelFormat MakeFormat(FormatKind kind);
PixelFormat MakeZBufferFormat(uint32_t bits);
// The format a display mode of this depth runs in (15 gives X1R5G5B5, 16 R5G6B5, 24 R8G8B8, else X8R8G8B8).
PixelFormat DisplayFormatForDepth(uint32_t bits);
FormatKind KindOf(const PixelFormat& format);
uint32_t BytesPerPixel(const PixelFormat& format);
bool HasAlpha(const PixelFormat& format);
bool IsSupportedFormat(const PixelFormat& format);

// A channel mask described as shift and width, for packing and unpacking.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
};
Channel ChannelOf(uint32_t mask);

// Precomputed channels of one format.
struct PixelCodec {
  PixelCodec() = default;
  explicit PixelCodec(const PixelFormat& format);
  // Channels are widened by repeating their top bits, so full scale stays full scale;
  // a format without alpha reads as opaque.
  uint32_t Unpack(uint32_t raw) const;
  // Channels are narrowed by dropping their low bits; bits outside every mask are set.
  uint32_t Pack(uint32_t argb) const;
  uint32_t Read(const uint8_t* p) const;
  void Write(uint8_t* p, uint32_t raw) const;

  FormatKind kind = FormatKind::Generic;
  uint32_t bytes = 4;
  Channel a, r, g, b;
  uint32_t unusedBits = 0;
};

}  // namespace pdx
