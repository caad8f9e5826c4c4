// Pixel formats of the display layer and conversion of single pixels to and from 32-bit ARGB.
#include "platform/display/pixelformat.h"

#include <bit>
#include <initializer_list>

namespace pdx {

namespace {

PixelFormat Rgb(uint32_t bits, uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  PixelFormat f;
  f.flags = DDPF_RGB | (a ? DDPF_ALPHAPIXELS : 0);
  f.bitCount = bits;
  f.aMask = a;
  f.rMask = r;
  f.gMask = g;
  f.bMask = b;
  return f;
}

uint32_t Widen(uint32_t value, int bits) {
  if (bits <= 0) return 0;
  if (bits >= 8) return value >> (bits - 8);
  uint32_t out = value << (8 - bits);
  for (int filled = bits; filled < 8; filled += bits) out |= out >> bits;
  return out & 0xFF;
}

}  // namespace

PixelFormat MakeFormat(FormatKind kind) {
  switch (kind) {
    case FormatKind::X8R8G8B8:
      return Rgb(32, 0, 0xFF0000, 0xFF00, 0xFF);
    case FormatKind::A8R8G8B8:
      return Rgb(32, 0xFF000000, 0xFF0000, 0xFF00, 0xFF);
    case FormatKind::R8G8B8:
      return Rgb(24, 0, 0xFF0000, 0xFF00, 0xFF);
    case FormatKind::R5G6B5:
      return Rgb(16, 0, 0xF800, 0x07E0, 0x001F);
    case FormatKind::X1R5G5B5:
      return Rgb(16, 0, 0x7C00, 0x03E0, 0x001F);
    case FormatKind::A1R5G5B5:
      return Rgb(16, 0x8000, 0x7C00, 0x03E0, 0x001F);
    case FormatKind::A4R4G4B4:
      return Rgb(16, 0xF000, 0x0F00, 0x00F0, 0x000F);
    case FormatKind::ZBuffer:
      return MakeZBufferFormat(32);
    case FormatKind::Generic:
      break;
  }
  return Rgb(32, 0, 0xFF0000, 0xFF00, 0xFF);
}

PixelFormat MakeZBufferFormat(uint32_t bits) {
  PixelFormat f;
  f.flags = DDPF_ZBUFFER;
  f.bitCount = bits;
  f.rMask = bits >= 32 ? 0xFFFFFFFF : ((1u << bits) - 1);  // the depth mask
  return f;
}

PixelFormat DisplayFormatForDepth(uint32_t bits) {
  switch (bits) {
    case 15:
      return MakeFormat(FormatKind::X1R5G5B5);
    case 16:
      return MakeFormat(FormatKind::R5G6B5);
    case 24:
      return MakeFormat(FormatKind::R8G8B8);
    default:
      return MakeFormat(FormatKind::X8R8G8B8);
  }
}

FormatKind KindOf(const PixelFormat& f) {
  if (f.flags & DDPF_ZBUFFER) return FormatKind::ZBuffer;
  const bool alpha = (f.flags & DDPF_ALPHAPIXELS) != 0;
  for (FormatKind k : {FormatKind::X8R8G8B8, FormatKind::A8R8G8B8, FormatKind::R8G8B8, FormatKind::R5G6B5,
                       FormatKind::X1R5G5B5, FormatKind::A1R5G5B5, FormatKind::A4R4G4B4}) {
    PixelFormat n = MakeFormat(k);
    if (n.bitCount == f.bitCount && n.rMask == f.rMask && n.gMask == f.gMask && n.bMask == f.bMask &&
        (alpha ? f.aMask : 0) == n.aMask)
      return k;
  }
  return FormatKind::Generic;
}

uint32_t BytesPerPixel(const PixelFormat& f) {
  if (f.flags & DDPF_ZBUFFER) return 4;  // depth is kept as one float per pixel
  return (f.bitCount + 7) / 8;
}

bool HasAlpha(const PixelFormat& f) { return (f.flags & DDPF_ALPHAPIXELS) && f.aMask; }

bool IsSupportedFormat(const PixelFormat& f) {
  if (f.flags & DDPF_ZBUFFER) return f.bitCount == 16 || f.bitCount == 24 || f.bitCount == 32;
  if (!(f.flags & DDPF_RGB)) return false;
  if (f.bitCount != 15 && f.bitCount != 16 && f.bitCount != 24 && f.bitCount != 32) return false;
  const uint64_t limit = f.bitCount >= 32 ? 0xFFFFFFFFull : ((1ull << f.bitCount) - 1);
  for (uint32_t m : {f.rMask, f.gMask, f.bMask, f.aMask})
    if (m > limit) return false;
  return f.rMask && f.gMask && f.bMask;
}

Channel ChannelOf(uint32_t mask) {
  Channel c;
  c.mask = mask;
  if (!mask) return c;
  c.shift = std::countr_zero(mask);
  c.bits = std::popcount(mask);
  return c;
}

PixelCodec::PixelCodec(const PixelFormat& f) {
  kind = KindOf(f);
  bytes = BytesPerPixel(f);
  r = ChannelOf(f.rMask);
  g = ChannelOf(f.gMask);
  b = ChannelOf(f.bMask);
  a = HasAlpha(f) ? ChannelOf(f.aMask) : Channel{};
  const uint32_t all = bytes >= 4 ? 0xFFFFFFFFu : ((1u << (bytes * 8)) - 1);
  unusedBits = all & ~(r.mask | g.mask | b.mask | a.mask);
}

uint32_t PixelCodec::Unpack(uint32_t raw) const {
  if (kind == FormatKind::A8R8G8B8) return raw;
  if (kind == FormatKind::X8R8G8B8 || kind == FormatKind::R8G8B8) return raw | 0xFF000000u;
  auto ch = [raw](const Channel& c) { return Widen((raw & c.mask) >> c.shift, c.bits); };
  const uint32_t alpha = a.mask ? ch(a) : 255;
  return (alpha << 24) | (ch(r) << 16) | (ch(g) << 8) | ch(b);
}

uint32_t PixelCodec::Pack(uint32_t argb) const {
  if (kind == FormatKind::A8R8G8B8) return argb;
  if (kind == FormatKind::X8R8G8B8) return argb | 0xFF000000u;
  if (kind == FormatKind::R8G8B8) return argb & 0xFFFFFF;
  auto ch = [](const Channel& c, uint32_t v8) -> uint32_t {
    if (!c.mask) return 0;
    const uint32_t v = c.bits >= 8 ? (v8 << (c.bits - 8)) : (v8 >> (8 - c.bits));
    return (v << c.shift) & c.mask;
  };
  return ch(a, argb >> 24) | ch(r, (argb >> 16) & 0xFF) | ch(g, (argb >> 8) & 0xFF) | ch(b, argb & 0xFF) | unusedBits;
}

uint32_t PixelCodec::Read(const uint8_t* p) const {
  switch (bytes) {
    case 4: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
    case 3:
      return p[0] | (p[1] << 8) | (p[2] << 16);
    case 2: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    default:
      return p[0];
  }
}

void PixelCodec::Write(uint8_t* p, uint32_t raw) const {
  switch (bytes) {
    case 4:
      std::memcpy(p, &raw, 4);
      break;
    case 3:
      p[0] = raw & 0xFF;
      p[1] = (raw >> 8) & 0xFF;
      p[2] = (raw >> 16) & 0xFF;
      break;
    case 2: {
      const uint16_t v = static_cast<uint16_t>(raw);
      std::memcpy(p, &v, 2);
      break;
    }
    default:
      p[0] = static_cast<uint8_t>(raw);
      break;
  }
}

}  // namespace pdx
