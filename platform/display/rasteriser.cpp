// The software rasteriser: triangle and line set-up, span shading, texture sampling and blending.
#include "platform/display/rasteriser.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define PDX_RASTER_AVX2 1
#endif

namespace pdx::raster {

namespace {

constexpr int kChunk = 256;
// The longest span ShadeShort takes.
constexpr int kShortSpan = 16;

inline uint32_t Mul8(uint32_t a, uint32_t b) { return (a * b + 127) / 255; }

inline int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}
inline int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

inline int Address(int i, int size, uint32_t mode) {
  if (mode == D3DTADDRESS_WRAP) {
    i %= size;
    return i < 0 ? i + size : i;
  }
  if (mode == D3DTADDRESS_MIRROR) {
    const int period = 2 * size;
    i %= period;
    if (i < 0) i += period;
    return i < size ? i : period - 1 - i;
  }
  return i < 0 ? 0 : (i >= size ? size - 1 : i);
}

inline uint32_t Texel(const Level& l, int x, int y) {
  const uint8_t* p = l.bits + static_cast<ptrdiff_t>(y) * l.pitch + static_cast<ptrdiff_t>(x) * l.codec.bytes;
  if (l.codec.kind == FormatKind::A8R8G8B8) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  return l.codec.Unpack(l.codec.Read(p));
}

// Lerp of two ARGB colours by f/256 (f in 0..255), two channels at a time; f = 0 gives a exactly.
inline uint32_t Lerp8(uint32_t a, uint32_t b, uint32_t f) {
  const uint32_t g = 256 - f;
  const uint32_t rb = (((a & 0xFF00FF) * g + (b & 0xFF00FF) * f + 0x800080) >> 8) & 0xFF00FF;
  const uint32_t ag = ((((a >> 8) & 0xFF00FF) * g + ((b >> 8) & 0xFF00FF) * f + 0x800080) >> 8) & 0xFF00FF;
  return rb | (ag << 8);
}

// Columns first, then rows; the vector path below keeps the same order and rounding.
inline uint32_t Bilinear(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, uint32_t fx, uint32_t fy) {
  return Lerp8(Lerp8(c00, c01, fy), Lerp8(c10, c11, fy), fx);
}

#if defined(__SSE2__)
// Bilinear of two horizontally adjacent texels in each of two rows (as 64-bit pairs, already loaded).
inline uint32_t Bilinear2(__m128i top, __m128i bottom, uint32_t fx, uint32_t fy) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i t = _mm_unpacklo_epi8(top, zero);
  const __m128i b = _mm_unpacklo_epi8(bottom, zero);
  const __m128i round = _mm_set1_epi16(128);
  const __m128i c256 = _mm_set1_epi16(256);
  const __m128i wy = _mm_shuffle_epi32(_mm_cvtsi32_si128(static_cast<int>(fy * 0x10001u)), 0);
  const __m128i gy = _mm_sub_epi16(c256, wy);
  // (t * (256 - fy) + b * fy + 128) >> 8 per lane: at most 255 * 256 + 128, within 16 bits.
  __m128i v = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(t, gy), _mm_mullo_epi16(b, wy)), round);
  v = _mm_srli_epi16(v, 8);
  const __m128i left = v, right = _mm_srli_si128(v, 8);
  const __m128i wx = _mm_shuffle_epi32(_mm_cvtsi32_si128(static_cast<int>(fx * 0x10001u)), 0);
  const __m128i gx = _mm_sub_epi16(c256, wx);
  __m128i h = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(left, gx), _mm_mullo_epi16(right, wx)), round);
  h = _mm_srli_epi16(h, 8);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(h, zero)));
}
inline uint32_t Bilinear2(const uint32_t* top, const uint32_t* bottom, uint32_t fx, uint32_t fy) {
  return Bilinear2(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(top)),
                   _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bottom)), fx, fy);
}
#endif

inline uint32_t Arg(uint32_t sel, uint32_t diffuse, uint32_t tex, uint32_t factor, uint32_t specular) {
  uint32_t v;
  switch (sel & D3DTA_SELECTMASK) {
    case D3DTA_TEXTURE:
      v = tex;
      break;
    case D3DTA_TFACTOR:
      v = factor;
      break;
    case D3DTA_SPECULAR:
      v = specular;
      break;
    default:
      v = diffuse;
      break;  // DIFFUSE, and CURRENT, which is the diffuse colour at stage 0
  }
  if (sel & D3DTA_COMPLEMENT) v = ~v;
  if (sel & D3DTA_ALPHAREPLICATE) v = (v >> 24) * 0x01010101u;
  return v;
}

inline uint32_t OpChannel(uint32_t op, uint32_t a, uint32_t b, uint32_t current) {
  switch (op) {
    case D3DTOP_SELECTARG1:
      return a;
    case D3DTOP_SELECTARG2:
      return b;
    case D3DTOP_MODULATE:
      return Mul8(a, b);
    case D3DTOP_MODULATE2X:
      return std::min<uint32_t>(255, 2 * Mul8(a, b));
    case D3DTOP_MODULATE4X:
      return std::min<uint32_t>(255, 4 * Mul8(a, b));
    case D3DTOP_ADD:
      return std::min<uint32_t>(255, a + b);
    case D3DTOP_ADDSIGNED:
      return static_cast<uint32_t>(std::clamp<int>(int(a + b) - 128, 0, 255));
    case D3DTOP_SUBTRACT:
      return a > b ? a - b : 0;
    default:
      return current;  // DISABLE and anything we do not model
  }
}

uint32_t Combine(const State& s, uint32_t diffuse, uint32_t tex, uint32_t specular) {
  const uint32_t c1 = Arg(s.colorArg1, diffuse, tex, s.textureFactor, specular);
  const uint32_t c2 = Arg(s.colorArg2, diffuse, tex, s.textureFactor, specular);
  const uint32_t a1 = Arg(s.alphaArg1, diffuse, tex, s.textureFactor, specular) >> 24;
  const uint32_t a2 = Arg(s.alphaArg2, diffuse, tex, s.textureFactor, specular) >> 24;
  uint32_t out = OpChannel(s.alphaOp, a1, a2, diffuse >> 24) << 24;
  for (int sh = 0; sh < 24; sh += 8)
    out |= OpChannel(s.colorOp, (c1 >> sh) & 0xFF, (c2 >> sh) & 0xFF, (diffuse >> sh) & 0xFF) << sh;
  if (s.specular) {
    for (int sh = 0; sh < 24; sh += 8) {
      const uint32_t v = std::min<uint32_t>(255, ((out >> sh) & 0xFF) + ((specular >> sh) & 0xFF));
      out = (out & ~(0xFFu << sh)) | (v << sh);
    }
  }
  return out;
}

// True when the stage output equals the texel for a white diffuse colour and no specular.
bool StageIsTexture(const State& s) {
  auto texTimesCurrent = [](uint32_t op, uint32_t a1, uint32_t a2) {
    auto isTex = [](uint32_t a) { return a == D3DTA_TEXTURE; };
    auto isCur = [](uint32_t a) { return a == D3DTA_DIFFUSE || a == D3DTA_CURRENT; };
    if (op == D3DTOP_SELECTARG1) return isTex(a1);
    if (op == D3DTOP_SELECTARG2) return isTex(a2);
    if (op == D3DTOP_MODULATE) return (isTex(a1) && isCur(a2)) || (isCur(a1) && isTex(a2));
    return false;
  };
  return !s.specular && texTimesCurrent(s.colorOp, s.colorArg1, s.colorArg2) &&
         texTimesCurrent(s.alphaOp, s.alphaArg1, s.alphaArg2);
}

inline bool Compare(uint32_t func, float a, float b) {
  switch (func) {
    case D3DCMP_NEVER:
      return false;
    case D3DCMP_LESS:
      return a < b;
    case D3DCMP_EQUAL:
      return a == b;
    case D3DCMP_LESSEQUAL:
      return a <= b;
    case D3DCMP_GREATER:
      return a > b;
    case D3DCMP_NOTEQUAL:
      return a != b;
    case D3DCMP_GREATEREQUAL:
      return a >= b;
    default:
      return true;
  }
}

inline uint32_t Factor(uint32_t mode, uint32_t sc, uint32_t sa, uint32_t dc, uint32_t da, bool alphaChannel) {
  switch (mode) {
    case D3DBLEND_ZERO:
      return 0;
    case D3DBLEND_ONE:
      return 255;
    case D3DBLEND_SRCCOLOR:
      return sc;
    case D3DBLEND_INVSRCCOLOR:
      return 255 - sc;
    case D3DBLEND_SRCALPHA:
      return sa;
    case D3DBLEND_INVSRCALPHA:
      return 255 - sa;
    case D3DBLEND_DESTALPHA:
      return da;
    case D3DBLEND_INVDESTALPHA:
      return 255 - da;
    case D3DBLEND_DESTCOLOR:
      return dc;
    case D3DBLEND_INVDESTCOLOR:
      return 255 - dc;
    case D3DBLEND_SRCALPHASAT:
      return alphaChannel ? 255 : std::min(sa, 255 - da);
    default:
      return 255;
  }
}

#if defined(__SSE2__)
// The normal blend four pixels at a time, in 16-bit lanes: round((s * a + d * (255 - a)) / 255) is
// (x + 128 + ((x + 128) >> 8)) >> 8 for x up to 255 * 255, the same value the scalar formula gives, and
// that is the high half of (x + 128) * 257 (for every y below 65536, y * 257 >> 16 equals
// (y + (y >> 8)) >> 8), one multiplication instead of a shift and an add.
// Returns how many pixels it handled (a multiple of four).
int BlendNormal4(uint32_t* dst, const uint32_t* src, int n, uint32_t force) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i all255 = _mm_set1_epi32(255);
  const __m128i c255 = _mm_set1_epi16(255);
  const __m128i c128 = _mm_set1_epi16(128);
  const __m128i f = _mm_set1_epi32(static_cast<int>(force));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i a = _mm_srli_epi32(sv, 24);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, zero)) == 0xFFFF) continue;
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, all255)) == 0xFFFF) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(sv, f));
      continue;
    }
    const __m128i dv = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i)), f);
    const __m128i aa = _mm_or_si128(a, _mm_slli_epi32(a, 16));
    const __m128i alo = _mm_unpacklo_epi32(aa, aa), ahi = _mm_unpackhi_epi32(aa, aa);
    auto half = [&](__m128i s16, __m128i d16, __m128i a16) {
      __m128i x = _mm_add_epi16(_mm_mullo_epi16(s16, a16), _mm_mullo_epi16(d16, _mm_sub_epi16(c255, a16)));
      x = _mm_add_epi16(x, c128);
      return _mm_mulhi_epu16(x, _mm_set1_epi16(257));
    };
    const __m128i lo = half(_mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(dv, zero), alo);
    const __m128i hi = half(_mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(dv, zero), ahi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(_mm_packus_epi16(lo, hi), f));
  }
  return i;
}

// The additive blend four pixels at a time: with the destination factor one, the formula is
// min(255, d + round(s * a / 255)), a saturating byte add of the rounded product (same rounding as above).
// Pixels of alpha 0 keep the target exactly as it was, as in the scalar loop.
int BlendAdd4(uint32_t* dst, const uint32_t* src, int n, uint32_t force) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i c128 = _mm_set1_epi16(128);
  const __m128i f = _mm_set1_epi32(static_cast<int>(force));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i a = _mm_srli_epi32(sv, 24);
    const __m128i none = _mm_cmpeq_epi32(a, zero);
    if (_mm_movemask_epi8(none) == 0xFFFF) continue;
    const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    const __m128i dv = _mm_or_si128(raw, f);
    const __m128i aa = _mm_or_si128(a, _mm_slli_epi32(a, 16));
    const __m128i alo = _mm_unpacklo_epi32(aa, aa), ahi = _mm_unpackhi_epi32(aa, aa);
    auto half = [&](__m128i s16, __m128i a16) {
      const __m128i x = _mm_add_epi16(_mm_mullo_epi16(s16, a16), c128);
      return _mm_mulhi_epu16(x, _mm_set1_epi16(257));
    };
    const __m128i m = _mm_packus_epi16(half(_mm_unpacklo_epi8(sv, zero), alo), half(_mm_unpackhi_epi8(sv, zero), ahi));
    const __m128i out = _mm_or_si128(_mm_adds_epu8(dv, m), f);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(_mm_and_si128(none, raw), _mm_andnot_si128(none, out)));
  }
  return i;
}
#endif

#if defined(PDX_RASTER_AVX2)
// The same two blends eight pixels at a time, for machines that have AVX2 (checked once at run time).
// Every lane computes exactly what the four-pixel versions above compute.
// PDX_RASTER_NO_AVX2 in the environment keeps to the narrower versions, so that the tests can check
// them on a machine that has AVX2.
// Found once as the program starts, so that the many calls for short spans test a plain flag.
const bool kHaveAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && !std::getenv("PDX_RASTER_NO_AVX2");
}();
inline bool HaveAvx2() { return kHaveAvx2; }

// round(x / 255) per 16-bit lane for x up to 255 * 255, as in the four-pixel versions.
[[gnu::target("avx2")]] inline __m256i Div255x16(__m256i x) {
  x = _mm256_add_epi16(x, _mm256_set1_epi16(128));
  return _mm256_mulhi_epu16(x, _mm256_set1_epi16(257));
}

[[gnu::target("avx2")]] int BlendNormal8(uint32_t* dst, const uint32_t* src, int n, uint32_t force) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i all255 = _mm256_set1_epi32(255);
  const __m256i c255 = _mm256_set1_epi16(255);
  const __m256i f = _mm256_set1_epi32(static_cast<int>(force));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    const __m256i a = _mm256_srli_epi32(sv, 24);
    const __m256i clear = _mm256_cmpeq_epi32(a, zero);
    if (_mm256_movemask_epi8(clear) == -1) continue;
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(a, all255)) == -1) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_or_si256(sv, f));
      continue;
    }
    const __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    const __m256i dv = _mm256_or_si256(raw, f);
    const __m256i aa = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
    const __m256i alo = _mm256_unpacklo_epi32(aa, aa), ahi = _mm256_unpackhi_epi32(aa, aa);
    // The four-pixel version leaves a wholly clear group of four untouched, filler bits included: such a
    // group (a 128-bit half here) keeps the raw target.
    __m256i group = _mm256_and_si256(clear, _mm256_shuffle_epi32(clear, 0x4E));
    group = _mm256_and_si256(group, _mm256_shuffle_epi32(group, 0xB1));
    const __m256i lo = Div255x16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(sv, zero), alo),
                                                  _mm256_mullo_epi16(_mm256_unpacklo_epi8(dv, zero), _mm256_sub_epi16(c255, alo))));
    const __m256i hi = Div255x16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(sv, zero), ahi),
                                                  _mm256_mullo_epi16(_mm256_unpackhi_epi8(dv, zero), _mm256_sub_epi16(c255, ahi))));
    const __m256i out = _mm256_or_si256(_mm256_packus_epi16(lo, hi), f);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_blendv_epi8(out, raw, group));
  }
  return i;
}

// The last n (below eight) pixels of a span under the usual blend, in one masked pass: as the four-pixel
// version and the scalar loop after it leave them, a wholly clear group of four untouched and a clear
// pixel of the last one to three alone, every other pixel the formula's value.
[[gnu::target("avx2")]] void BlendNormalTail8(uint32_t* dst, const uint32_t* src, int n, uint32_t force) {
  const __m256i zero = _mm256_setzero_si256(), lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i in = _mm256_cmpgt_epi32(_mm256_set1_epi32(n), lane);
  const __m256i sv = _mm256_maskload_epi32(reinterpret_cast<const int*>(src), in);
  const __m256i a = _mm256_srli_epi32(sv, 24);
  const __m256i clear = _mm256_cmpeq_epi32(a, zero);
  if ((_mm256_movemask_epi8(_mm256_and_si256(clear, in)) | ~_mm256_movemask_epi8(in)) == -1) return;
  const __m256i raw = _mm256_maskload_epi32(reinterpret_cast<const int*>(dst), in);
  const __m256i f = _mm256_set1_epi32(static_cast<int>(force));
  const __m256i dv = _mm256_or_si256(raw, f);
  const __m256i c255 = _mm256_set1_epi16(255);
  const __m256i aa = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
  const __m256i alo = _mm256_unpacklo_epi32(aa, aa), ahi = _mm256_unpackhi_epi32(aa, aa);
  const __m256i lo = Div255x16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(sv, zero), alo),
                                                _mm256_mullo_epi16(_mm256_unpacklo_epi8(dv, zero), _mm256_sub_epi16(c255, alo))));
  const __m256i hi = Div255x16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(sv, zero), ahi),
                                                _mm256_mullo_epi16(_mm256_unpackhi_epi8(dv, zero), _mm256_sub_epi16(c255, ahi))));
  const __m256i out = _mm256_or_si256(_mm256_packus_epi16(lo, hi), f);
  __m256i group = _mm256_and_si256(clear, _mm256_shuffle_epi32(clear, 0x4E));
  group = _mm256_and_si256(group, _mm256_shuffle_epi32(group, 0xB1));
  const __m256i tail = _mm256_cmpgt_epi32(_mm256_add_epi32(lane, _mm256_set1_epi32(1)), _mm256_set1_epi32(n & ~3));
  const __m256i keep = _mm256_and_si256(clear, _mm256_or_si256(group, tail));
  _mm256_maskstore_epi32(reinterpret_cast<int*>(dst), in, _mm256_blendv_epi8(out, raw, keep));
}

// Eight source pixels added over eight target ones under the additive blend; those of alpha 0 (`none`)
// keep the target's raw value.
[[gnu::target("avx2")]] inline __m256i AddOver8(__m256i sv, __m256i a, __m256i none, __m256i raw, __m256i f) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i dv = _mm256_or_si256(raw, f);
  const __m256i aa = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
  const __m256i alo = _mm256_unpacklo_epi32(aa, aa), ahi = _mm256_unpackhi_epi32(aa, aa);
  const __m256i m = _mm256_packus_epi16(Div255x16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(sv, zero), alo)),
                                        Div255x16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(sv, zero), ahi)));
  const __m256i out = _mm256_or_si256(_mm256_adds_epu8(dv, m), f);
  return _mm256_or_si256(_mm256_and_si256(none, raw), _mm256_andnot_si256(none, out));
}

[[gnu::target("avx2")]] int BlendAdd8(uint32_t* dst, const uint32_t* src, int n, uint32_t force) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i f = _mm256_set1_epi32(static_cast<int>(force));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    const __m256i a = _mm256_srli_epi32(sv, 24);
    const __m256i none = _mm256_cmpeq_epi32(a, zero);
    if (_mm256_movemask_epi8(none) == -1) continue;
    const __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), AddOver8(sv, a, none, raw, f));
  }
  return i;
}

// BlendAdd8 of the last n < 8 pixels, in one masked pass: neither read nor written past n.
[[gnu::target("avx2")]] void BlendAddTail8(uint32_t* dst, const uint32_t* src, int n, uint32_t force) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i in = _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  const __m256i f = _mm256_set1_epi32(static_cast<int>(force));
  const __m256i sv = _mm256_maskload_epi32(reinterpret_cast<const int*>(src), in);
  const __m256i a = _mm256_srli_epi32(sv, 24);
  // Alpha 0 leaves a pixel alone: a tail of such is not touched at all.
  const __m256i none = _mm256_cmpeq_epi32(a, zero);
  if ((_mm256_movemask_epi8(none) | ~_mm256_movemask_epi8(in)) == -1) return;
  const __m256i raw = _mm256_maskload_epi32(reinterpret_cast<const int*>(dst), in);
  _mm256_maskstore_epi32(reinterpret_cast<int*>(dst), in, AddOver8(sv, a, none, raw, f));
}

// The loads a gather of a few lanes would make, one by one: on some processors a gather of four 64-bit
// lanes costs up to three times as much as its loads made apart, when they hit the cache as a span's do.
[[gnu::target("avx2")]] inline __m256i Load2x128(const uint8_t* base, int lo, int hi) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(base + lo))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + hi)), 1);
}
[[gnu::target("avx2")]] inline __m128i Load2x64(const uint8_t* base, int lo, int hi) {
  return _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + lo))),
                                       reinterpret_cast<const double*>(base + hi)));
}
[[gnu::target("avx2")]] inline __m256i Load4x64(const uint8_t* base, int o0, int o1, int o2, int o3) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(Load2x64(base, o0, o1)), Load2x64(base, o2, o3), 1);
}

// The row sampler's horizontal lerps (see SampleAlongRows), four samples at a time: the same
// arithmetic in every lane. Returns the first sample left to do.
[[gnu::target("avx2")]] int RowLerp4(const uint16_t* col, int64_t& S, int64_t dS, int xmin, int k, int hi,
                                     uint32_t* out) {
  const __m256i zero = _mm256_setzero_si256(), round = _mm256_set1_epi16(128), c256 = _mm256_set1_epi16(256);
  // The samples' coordinates in 64-bit lanes; (S >> 16) as a 32-bit number is bits 16 to 47 of S.
  const __m256i lowWords = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
  const __m256i step = _mm256_set1_epi64x(4 * dS);
  __m256i Sv = _mm256_add_epi64(_mm256_set1_epi64x(S), _mm256_setr_epi64x(0, dS, 2 * dS, 3 * dS));
  const __m128i first = _mm_set1_epi32(xmin), c255 = _mm_set1_epi32(255);
  // Byte pickers of the weights [f0 f1 f2 f3] (16 bits each, in both halves): four lanes a sample.
  const __m256i pickX = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 2, 3, 4, 5, 4, 5, 4, 5, 4, 5, 6, 7,
                                         6, 7, 6, 7, 6, 7);
  const uint8_t* cols = reinterpret_cast<const uint8_t*>(col);
  for (; k + 3 < hi; k += 4) {
    const __m128i sj = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(_mm256_srli_epi64(Sv, 16), lowWords));
    Sv = _mm256_add_epi64(Sv, step);
    S += 4 * dS;
    // Each sample's column pair, four 16-bit channels of the left column then of the right, is 16
    // neighbouring bytes: one load a sample, then the left halves and the right halves together.
    const __m128i c = _mm_sub_epi32(_mm_srai_epi32(sj, 8), first);
    const __m128i offset = _mm_slli_epi32(c, 3);
    const __m256i pairs02 = Load2x128(cols, _mm_cvtsi128_si32(offset), _mm_extract_epi32(offset, 2));
    const __m256i pairs13 = Load2x128(cols, _mm_extract_epi32(offset, 1), _mm_extract_epi32(offset, 3));
    const __m256i left = _mm256_unpacklo_epi64(pairs02, pairs13);
    const __m256i right = _mm256_unpackhi_epi64(pairs02, pairs13);
    const __m256i wx = _mm256_shuffle_epi8(
        _mm256_broadcastsi128_si256(_mm_packus_epi32(_mm_and_si128(sj, c255), _mm_and_si128(sj, c255))), pickX);
    __m256i hz = _mm256_add_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(left, _mm256_sub_epi16(c256, wx)), _mm256_mullo_epi16(right, wx)), round);
    hz = _mm256_srli_epi16(hz, 8);
    const __m128i packed = _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(hz, zero), 0x08));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), packed);
  }
  return k;
}

// The row sampler's vertical lerps (see SampleAlongRows), four columns at a time: each column's two texels
// weighted by the rows' shares and rounded, as there. Returns the first column left to do.
[[gnu::target("avx2")]] int ColumnLerps4(const uint8_t* top, const uint8_t* bottom, int columns, int weight,
                                         uint16_t* col) {
  const __m256i round = _mm256_set1_epi16(128), wy = _mm256_set1_epi16(static_cast<short>(weight));
  const __m256i iwy = _mm256_sub_epi16(_mm256_set1_epi16(256), wy);
  int c = 0;
  for (; c + 4 <= columns; c += 4) {
    const __m128i tv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + c * 4));
    const __m128i bv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + c * 4));
    const __m256i v = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_cvtepu8_epi16(tv), iwy),
                                       _mm256_mullo_epi16(_mm256_cvtepu8_epi16(bv), wy));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(col + c * 4), _mm256_srli_epi16(_mm256_add_epi16(v, round), 8));
  }
  return c;
}

// Every channel times the diffuse colour's, rounded as the blends round, eight texels at a time;
// returns how many were done.
[[gnu::target("avx2")]] inline __m256i Mul8x16(__m256i c16, __m256i d16) {
  const __m256i x = _mm256_add_epi16(_mm256_mullo_epi16(c16, d16), _mm256_set1_epi16(128));
  return _mm256_mulhi_epu16(x, _mm256_set1_epi16(257));
}

[[gnu::target("avx2")]] int ModulateFlat8(const uint32_t* texels, uint32_t diffuse, uint32_t* out, int n) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i d16 = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(diffuse)), zero);
  int k = 0;
  for (; k + 8 <= n; k += 8) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + k));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k),
                        _mm256_packus_epi16(Mul8x16(_mm256_unpacklo_epi8(c, zero), d16),
                                            Mul8x16(_mm256_unpackhi_epi8(c, zero), d16)));
  }
  return k;
}

// ModulateFlat8 of the last n < 8 texels, in one masked pass: neither read nor written past n.
[[gnu::target("avx2")]] void ModulateFlatTail8(const uint32_t* texels, uint32_t diffuse, uint32_t* out, int n) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i in = _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  const __m256i d16 = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(diffuse)), zero);
  const __m256i c = _mm256_maskload_epi32(reinterpret_cast<const int*>(texels), in);
  _mm256_maskstore_epi32(reinterpret_cast<int*>(out), in,
                         _mm256_packus_epi16(Mul8x16(_mm256_unpacklo_epi8(c, zero), d16),
                                             Mul8x16(_mm256_unpackhi_epi8(c, zero), d16)));
}
#endif

// Writes src over dst. keep (optional) masks out pixels that failed the alpha or depth test.
void BlendSpan(const State& s, uint32_t* dst, const uint32_t* src, const uint8_t* keep, int n, uint32_t force) {
  if (!s.blend) {
    for (int i = 0; i < n; ++i)
      if (!keep || keep[i]) dst[i] = src[i] | force;
    return;
  }
  if (s.srcBlend == D3DBLEND_SRCALPHA && s.destBlend == D3DBLEND_INVSRCALPHA) {
    int i = 0;
    if (!keep) {
#if defined(PDX_RASTER_AVX2)
      if (HaveAvx2()) {
        if (n >= 8) i = BlendNormal8(dst, src, n, force);
        if (i < n) BlendNormalTail8(dst + i, src + i, n - i, force);
        return;
      }
#endif
#if defined(__SSE2__)
      i += BlendNormal4(dst + i, src + i, n - i, force);
#endif
    }
    // Alpha 0 leaves the target as it is and alpha 255 replaces it: both equal the formula.
    for (; i < n; ++i) {
      if (keep && !keep[i]) continue;
      const uint32_t c = src[i];
      const uint32_t a = c >> 24;
      if (a == 0) continue;
      if (a == 255) {
        dst[i] = c | force;
        continue;
      }
      const uint32_t d = dst[i] | force, ia = 255 - a;
      const uint32_t r = BlendChannel((c >> 16) & 0xFF, a, (d >> 16) & 0xFF, ia);
      const uint32_t g = BlendChannel((c >> 8) & 0xFF, a, (d >> 8) & 0xFF, ia);
      const uint32_t b = BlendChannel(c & 0xFF, a, d & 0xFF, ia);
      const uint32_t al = BlendChannel(a, a, d >> 24, ia);
      dst[i] = ((al << 24) | (r << 16) | (g << 8) | b) | force;
    }
    return;
  }
  if (s.srcBlend == D3DBLEND_SRCALPHA && s.destBlend == D3DBLEND_ONE) {
    // Additive: the general formula with the factors fixed, alpha 0 leaving the target alone.
    int i = 0;
    if (!keep) {
#if defined(PDX_RASTER_AVX2)
      if (HaveAvx2()) {
        if (n >= 8) i = BlendAdd8(dst, src, n, force);
        if (i < n) BlendAddTail8(dst + i, src + i, n - i, force);
        return;
      }
#endif
#if defined(__SSE2__)
      i += BlendAdd4(dst + i, src + i, n - i, force);
      if (i < n) {
        // The last one to three pixels through the same lanes, padded with alpha 0, which changes nothing.
        uint32_t d4[4] = {}, s4[4] = {};
        std::memcpy(d4, dst + i, (n - i) * 4);
        std::memcpy(s4, src + i, (n - i) * 4);
        BlendAdd4(d4, s4, 4, force);
        std::memcpy(dst + i, d4, (n - i) * 4);
        i = n;
      }
#endif
    }
    for (; i < n; ++i) {
      if (keep && !keep[i]) continue;
      const uint32_t c = src[i], a = c >> 24;
      if (a == 0) continue;
      const uint32_t d = dst[i] | force;
      uint32_t out = 0;
      for (int sh = 0; sh < 32; sh += 8) {
        const uint32_t sc = sh == 24 ? a : (c >> sh) & 0xFF;
        out |= BlendChannel(sc, a, (d >> sh) & 0xFF, 255) << sh;
      }
      dst[i] = out | force;
    }
    return;
  }
  for (int i = 0; i < n; ++i) {
    if (keep && !keep[i]) continue;
    const uint32_t c = src[i], d = dst[i] | force;
    const uint32_t sa = c >> 24, da = d >> 24;
    uint32_t out = 0;
    for (int sh = 0; sh < 32; sh += 8) {
      const bool alpha = sh == 24;
      const uint32_t sc = (c >> sh) & 0xFF, dc = (d >> sh) & 0xFF;
      const uint32_t fs = Factor(s.srcBlend, sc, sa, dc, da, alpha);
      const uint32_t fd = Factor(s.destBlend, sc, sa, dc, da, alpha);
      out |= BlendChannel(sc, fs, dc, fd) << sh;
    }
    dst[i] = out | force;
  }
}

struct LevelPick {
  int level0 = 0, level1 = -1;
  uint32_t frac = 0;
  bool linear = false;
};

LevelPick PickLevels(const State& s, const Texture& t, double lod) {
  LevelPick p;
  if (!(lod > 0) || std::isnan(lod)) {
    p.linear = s.magFilter != D3DTFG_POINT;
    return p;
  }
  p.linear = s.minFilter != D3DTFN_POINT;
  if (t.count <= 1 || s.mipFilter == D3DTFP_NONE) return p;
  if (s.mipFilter == D3DTFP_POINT) {
    p.level0 = std::min(t.count - 1, static_cast<int>(std::floor(lod + 0.5)));
    return p;
  }
  const int a = static_cast<int>(std::floor(lod));
  if (a >= t.count - 1) {
    p.level0 = t.count - 1;
    return p;
  }
  const long f = std::lround((lod - a) * 256.0);
  if (f <= 0) {
    p.level0 = a;
  } else if (f >= 256) {
    p.level0 = a + 1;
  } else {
    p.level0 = a;
    p.level1 = a + 1;
    p.frac = static_cast<uint32_t>(f);
  }
  return p;
}

// Everything a primitive fixes before its spans are shaded.
struct Prim {
  const State* st = nullptr;
  const Target* tg = nullptr;
  const Texture* tex = nullptr;
  LevelPick pick;
  bool perspective = false;
  bool flat = false;  // diffuse and specular constant over the primitive
  uint32_t flatDiffuse = 0, flatSpecular = 0;
  bool constantSource = false;  // the stage output is one colour
  uint32_t constant = 0;
  bool textureIsOutput = false;  // stage output = texel (white diffuse)
  bool modulateFlat = false;     // stage output = texel times one diffuse colour
  bool foldAlphaTest = false;    // the alpha test only removes pixels that the blend leaves alone anyway
  bool zeroAlphaFree = false;    // a source of alpha 0 leaves the target alone whatever its colour
  bool opaqueCopy = false;  // texels of an opaque 32-bit level, unblended or under the usual blend, to a 32-bit target
  bool shortSpans = false;  // ShadeShort may shade its short spans
  // Level 0's alpha spans are known and a sample of alpha 0 leaves the target as it was (under the usual
  // blend on X8R8G8B8, in whole groups of four only: narrowInGroups): NarrowToAlpha may leave the clear
  // ends of a span out, and a clear gap inside.
  bool narrowsToAlpha = false;
  // The usual blend on X8R8G8B8, which leaves the target so only in a wholly clear group of four pixels:
  // what NarrowToAlpha leaves out is whole groups.
  bool narrowInGroups = false;
  // Texels of an A8R8G8B8 level as they are, under the usual blend, to 32-bit pixels without the depth
  // test, at steps of one texel a pixel along its rows: spans that read a row 1:1 are blended from it.
  bool exactBlend = false;
  // The fixed-point steps of the last affine span on level 0; a primitive's steps rarely change.
  mutable const Level* stepLevel = nullptr;
  mutable double stepDu = 0, stepDv = 0;
  mutable int64_t stepS = 0, stepT = 0;
};

// Attribute values at the span's first pixel and their change per pixel.
struct SpanAttrs {
  double u = 0, v = 0, w = 1, z = 0;  // u, v are multiplied by w when perspective
  double du = 0, dv = 0, dw = 0, dz = 0;
  double c[4] = {}, dc[4] = {};  // diffuse a, r, g, b in 0..255
  double sp[3] = {}, dsp[3] = {};
  void Advance(int k) {
    u += du * k;
    v += dv * k;
    w += dw * k;
    z += dz * k;
    for (int i = 0; i < 4; ++i) c[i] += dc[i] * k;
    for (int i = 0; i < 3; ++i) sp[i] += dsp[i] * k;
  }
};

// Affine texture coordinates of a span in 1/65536 texel units: s(k) = (S + k * dS + 32768) >> 16 in 1/256 texels.
struct AffineCoords {
  int64_t S, dS, T, dT;
  int32_t s(int k) const { return Narrow(S + k * dS); }
  int32_t t(int k) const { return Narrow(T + k * dT); }
  static int32_t Narrow(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>((v + 32768) >> 16, -(1 << 30), 1 << 30));
  }
  // The same coordinates from pixel k on: whole steps, so every pixel keeps its value exactly.
  AffineCoords From(int k) const { return AffineCoords{S + k * dS, dS, T + k * dT, dT}; }
};

AffineCoords Affine(const SpanAttrs& a, const Level& l) {
  const double limit = 1073741824.0;  // keeps coordinates far from overflow
  return AffineCoords{ClampToI64((a.u * l.width - 0.5) * 16777216.0, limit * 65536.0),
                      ClampToI64(a.du * l.width * 16777216.0, limit * 256.0),
                      ClampToI64((a.v * l.height - 0.5) * 16777216.0, limit * 65536.0),
                      ClampToI64(a.dv * l.height * 16777216.0, limit * 256.0)};
}

// Coordinates of pixels k0 .. k0 + n - 1 of the span whose first pixel `a` describes. An affine `known`
// already starts at pixel k0.
void Coords(const Prim& p, const SpanAttrs& a, const Level& l, int k0, int n, int32_t* s, int32_t* t,
            const AffineCoords* known = nullptr) {
  if (!p.perspective) {
    const AffineCoords c = known ? *known : Affine(a, l).From(k0);
    int64_t S = c.S + 32768, T = c.T + 32768;
    for (int k = 0; k < n; ++k, S += c.dS, T += c.dT) {
      s[k] = static_cast<int32_t>(std::clamp<int64_t>(S >> 16, -(1 << 30), 1 << 30));
      t[k] = static_cast<int32_t>(std::clamp<int64_t>(T >> 16, -(1 << 30), 1 << 30));
    }
    return;
  }
  const double limit = 1073741824.0;
  for (int k = 0; k < n; ++k) {
    const int i = k0 + k;
    double w = a.w + a.dw * i;
    if (w < 1e-12) w = 1e-12;
    const double u = (a.u + a.du * i) / w, v = (a.v + a.dv * i) / w;
    s[k] = static_cast<int32_t>(ClampToI64((u * l.width - 0.5) * 256.0, limit));
    t[k] = static_cast<int32_t>(ClampToI64((v * l.height - 0.5) * 256.0, limit));
  }
}

// The two neighbouring texel indices of a bilinear sample along one axis; the address mode is only
// consulted near the edges.
inline void AddressPair(int i0, int size, uint32_t mode, int& a, int& b) {
  if (i0 >= 0 && i0 + 1 < size) {
    a = i0;
    b = i0 + 1;
  } else {
    a = Address(i0, size, mode);
    b = Address(i0 + 1, size, mode);
  }
}

template <bool Direct>
void SampleLevelT(const State& st, const Level& l, bool linear, const int32_t* s, const int32_t* t, int n,
                  uint32_t* out) {
  auto texel = [&l](int x, int y) -> uint32_t {
    if constexpr (Direct) {
      return reinterpret_cast<const uint32_t*>(l.bits + static_cast<ptrdiff_t>(y) * l.pitch)[x];
    } else {
      return Texel(l, x, y);
    }
  };
  if (!linear) {
    for (int k = 0; k < n; ++k) {
      const int x = Address((s[k] + 128) >> 8, l.width, st.addressU);
      const int y = Address((t[k] + 128) >> 8, l.height, st.addressV);
      out[k] = texel(x, y);
    }
    return;
  }
  const int w = l.width, h = l.height;
  for (int k = 0; k < n; ++k) {
    const int x0 = s[k] >> 8, y0 = t[k] >> 8;
    const uint32_t fx = s[k] & 255, fy = t[k] & 255;
    int xa, xb, ya, yb;
#if defined(__SSE2__)
    if constexpr (Direct) {
      if (x0 >= 0 && x0 + 1 < w && y0 >= 0 && y0 + 1 < h) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(l.bits + static_cast<ptrdiff_t>(y0) * l.pitch) + x0;
        out[k] =
            Bilinear2(row, reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(row) + l.pitch), fx, fy);
        continue;
      }
    }
#endif
    AddressPair(x0, w, st.addressU, xa, xb);
    AddressPair(y0, h, st.addressV, ya, yb);
    out[k] = Bilinear(texel(xa, ya), texel(xb, ya), texel(xa, yb), texel(xb, yb), fx, fy);
  }
}

// The texel of one bilinear sample near the edges, where the four texels go through the address mode.
[[gnu::noinline, gnu::cold]] uint32_t BilinearAddressed(const State& st, const Level& l, int x0, int y0, uint32_t fx, uint32_t fy) {
  auto texel = [&l](int x, int y) {
    return reinterpret_cast<const uint32_t*>(l.bits + static_cast<ptrdiff_t>(y) * l.pitch)[x];
  };
  const int w = l.width, h = l.height;
  int xa, xb, ya, yb;
  AddressPair(x0, w, st.addressU, xa, xb);
  AddressPair(y0, h, st.addressV, ya, yb);
  return Bilinear(texel(xa, ya), texel(xb, ya), texel(xa, yb), texel(xb, yb), fx, fy);
}

// A level's size and rows held in locals, so that the stores of samples do not make the compiler reload
// them.
struct LevelRows {
  int w, h;
  const uint8_t* bits;
  ptrdiff_t pitch;
  // One unsigned compare each for 0 <= x0 < w - 1 and 0 <= y0 < h - 1: the sample's four texels lie inside.
  bool Inside(int x0, int y0) const {
    return static_cast<unsigned>(x0) < static_cast<unsigned>(w - 1) &&
           static_cast<unsigned>(y0) < static_cast<unsigned>(h - 1);
  }
};

// One bilinear sample at 16.16-stepped coordinates (s16, t16), through the address mode when its texels
// are not all inside.
template <bool ZeroFree>
[[gnu::always_inline]] inline uint32_t SampleOne(const State& st, const Level& l, const LevelRows& v, int64_t s16,
                                                 int64_t t16) {
  const int32_t sk = static_cast<int32_t>(s16 >> 16), tk = static_cast<int32_t>(t16 >> 16);
  const int x0 = sk >> 8, y0 = tk >> 8;
  const uint32_t fx = sk & 255, fy = tk & 255;
#if defined(__SSE2__)
  if (v.Inside(x0, y0)) {
    const uint8_t* row = v.bits + y0 * v.pitch + static_cast<ptrdiff_t>(x0) * 4;
    const __m128i top = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row));
    const __m128i bottom = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + v.pitch));
    if (ZeroFree && (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(top, bottom), _mm_setzero_si128())) & 0x88) == 0x88)
      return 0;
    return Bilinear2(top, bottom, fx, fy);
  }
#endif
  return BilinearAddressed(st, l, x0, y0, fx, fy);
}

#if defined(__SSE2__)
// Two samples lerped across: their left and right texels (16 bits a channel, the first sample's in the low
// half) weighted by the fractions of sa and sb, stored as two pixels.
[[gnu::always_inline]] inline void StoreLerpedPair(__m128i left, __m128i right, int32_t sa, int32_t sb, uint32_t* out) {
  const __m128i round = _mm_set1_epi16(128), c256 = _mm_set1_epi16(256);
  const __m128i fxs = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>((sa & 255) * 0x10001u)),
                                         _mm_cvtsi32_si128(static_cast<int>((sb & 255) * 0x10001u)));
  const __m128i wx = _mm_unpacklo_epi32(fxs, fxs);
  __m128i hz =
      _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(left, _mm_sub_epi16(c256, wx)), _mm_mullo_epi16(right, wx)), round);
  hz = _mm_srli_epi16(hz, 8);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(hz, _mm_setzero_si128()));
}

// Samples lo .. hi - 1 of a span along the texture's rows (dT = 0: sprites drawn upright, scaled or not),
// all inside: every sample lerps the same two rows by the same weight, so each texel column's vertical
// lerp is made once, and every sample is one horizontal lerp of two neighbouring columns, with the same
// rounding as SamplePairs. S is at sample lo and is stepped along. Returns the first sample left to do:
// lo when the span crosses too many columns. A sample of four clear texels comes out clear, which every
// blend that takes ZeroFree leaves alone whatever its colour, so unlike SamplePairs it is not made 0.
// The texel columns a run of samples along a row reads, from xmin on; false when they are too many.
inline bool RowColumns(int64_t S, int64_t dS, int lo, int hi, int& xmin, int& columns) {
  const int xa = static_cast<int32_t>(S >> 16) >> 8;
  const int xb = static_cast<int32_t>((S + (hi - 1 - lo) * dS) >> 16) >> 8;
  xmin = std::min(xa, xb);
  columns = std::abs(xb - xa) + 2;
  return columns <= 2 * kChunk;
}

// The lerps of SampleAlongRows from the two rows' texels of columns xmin .. xmin + columns - 1.
[[gnu::always_inline]] inline int LerpAlongRows(const uint8_t* top, const uint8_t* bottom, int xmin, int columns,
                                                int32_t ta, int64_t& S, int64_t dS, int lo, int hi,
                                                uint32_t* __restrict out) {
  const __m128i zero = _mm_setzero_si128(), round = _mm_set1_epi16(128), c256 = _mm_set1_epi16(256);
  int k = lo;
  alignas(16) uint16_t col[(2 * kChunk + 2) * 4];
  const __m128i wy = _mm_set1_epi16(static_cast<short>(ta & 255));
  const __m128i iwy = _mm_sub_epi16(c256, wy);
  // The two rows' texels widened to 16 bits, weighted by each row's share and rounded back.
  auto blendRows = [&](__m128i tv, __m128i bv) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(tv, zero), iwy),
                                                      _mm_mullo_epi16(_mm_unpacklo_epi8(bv, zero), wy)),
                                        round),
                          8);
  };
  int c = 0;
#if defined(PDX_RASTER_AVX2)
  if (HaveAvx2()) c = ColumnLerps4(top, bottom, columns, ta & 255, col);
#endif
  // Two columns at a time while both lie inside the row, then one.
  for (; c + 2 <= columns; c += 2) {
    const __m128i tv = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(top + c * 4));
    const __m128i bv = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bottom + c * 4));
    const __m128i vv = blendRows(tv, bv);
    _mm_store_si128(reinterpret_cast<__m128i*>(col + c * 4), vv);
  }
  for (; c < columns; ++c) {
    uint32_t t4, b4;
    std::memcpy(&t4, top + c * 4, 4);
    std::memcpy(&b4, bottom + c * 4, 4);
    const __m128i tv = _mm_cvtsi32_si128(static_cast<int>(t4)), bv = _mm_cvtsi32_si128(static_cast<int>(b4));
    const __m128i vv = blendRows(tv, bv);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(col + c * 4), vv);
  }
#if defined(PDX_RASTER_AVX2)
  if (HaveAvx2()) k = RowLerp4(col, S, dS, xmin, k, hi, out);
#endif
  for (; k + 1 < hi; k += 2) {
    const int32_t sa = static_cast<int32_t>(S >> 16), sb = static_cast<int32_t>((S + dS) >> 16);
    S += 2 * dS;
    const int ca = (sa >> 8) - xmin, cb = (sb >> 8) - xmin;
    const __m128i A = _mm_loadu_si128(reinterpret_cast<const __m128i*>(col + ca * 4));
    const __m128i B = _mm_loadu_si128(reinterpret_cast<const __m128i*>(col + cb * 4));
    const __m128i left = _mm_unpacklo_epi64(A, B), right = _mm_unpackhi_epi64(A, B);
    StoreLerpedPair(left, right, sa, sb, out + k);
  }
  return k;
}

[[gnu::always_inline]] inline int SampleAlongRows(const LevelRows& v, int64_t& S, int64_t dS, int64_t T, int lo, int hi,
                                                  uint32_t* __restrict out) {
  int xmin, columns;
  if (!RowColumns(S, dS, lo, hi, xmin, columns)) return lo;
  const int32_t ta = static_cast<int32_t>(T >> 16);
  const uint8_t* top = v.bits + (ta >> 8) * v.pitch + static_cast<ptrdiff_t>(xmin) * 4;
  return LerpAlongRows(top, top + v.pitch, xmin, columns, ta, S, dS, lo, hi, out);
}

// SampleAlongRows for a span whose texels are not all inside (a sprite's edges, a whole row at its top or
// bottom): the two rows and every column through the address mode first, as BilinearAddressed takes each
// sample's four texels, then the same lerps. Returns lo when the span crosses too many columns.
[[gnu::noinline]] int SampleAlongAddressedRows(const State& st, const LevelRows& v, int64_t& S, int64_t dS, int64_t T,
                                               int lo, int hi, uint32_t* __restrict out) {
  int xmin, columns;
  if (!RowColumns(S, dS, lo, hi, xmin, columns)) return lo;
  const int32_t ta = static_cast<int32_t>(T >> 16);
  int ya, yb;
  AddressPair(ta >> 8, v.h, st.addressV, ya, yb);
  alignas(16) uint32_t top[2 * kChunk + 2], bottom[2 * kChunk + 2];
  const uint32_t* rowA = reinterpret_cast<const uint32_t*>(v.bits + ya * v.pitch);
  const uint32_t* rowB = reinterpret_cast<const uint32_t*>(v.bits + yb * v.pitch);
  // The columns inside the level are copied as they are; only those past its ends are addressed.
  const int in0 = std::clamp(-xmin, 0, columns), in1 = std::clamp(v.w - xmin, in0, columns);
  for (int c = 0; c < in0; ++c) {
    const int x = Address(xmin + c, v.w, st.addressU);
    top[c] = rowA[x];
    bottom[c] = rowB[x];
  }
  std::memcpy(top + in0, rowA + xmin + in0, static_cast<size_t>(in1 - in0) * 4);
  std::memcpy(bottom + in0, rowB + xmin + in0, static_cast<size_t>(in1 - in0) * 4);
  for (int c = in1; c < columns; ++c) {
    const int x = Address(xmin + c, v.w, st.addressU);
    top[c] = rowA[x];
    bottom[c] = rowB[x];
  }
  return LerpAlongRows(reinterpret_cast<const uint8_t*>(top), reinterpret_cast<const uint8_t*>(bottom), xmin, columns,
                       ta, S, dS, lo, hi, out);
}

// Samples k .. hi - 1 of a span, all inside, two at a time: the vertical lerps as in Bilinear2, then one
// horizontal lerp and one store for the pair. S and T are at sample k and are stepped along. Returns the
// first sample left to do.
template <bool ZeroFree>
[[gnu::always_inline]] inline int SamplePairs(const LevelRows& v, int64_t& S, int64_t& T, int64_t dS, int64_t dT, int k,
                                              int hi, uint32_t* __restrict out) {
  const __m128i zero = _mm_setzero_si128(), round = _mm_set1_epi16(128), c256 = _mm_set1_epi16(256);
  for (; k + 1 < hi; k += 2) {
    const int64_t Sb = S + dS, Tb = T + dT;
    const int32_t sa = static_cast<int32_t>(S >> 16), ta = static_cast<int32_t>(T >> 16);
    const int32_t sb = static_cast<int32_t>(Sb >> 16), tb = static_cast<int32_t>(Tb >> 16);
    S = Sb + dS;
    T = Tb + dT;
    const uint8_t* rowA = v.bits + (ta >> 8) * v.pitch + static_cast<ptrdiff_t>(sa >> 8) * 4;
    const uint8_t* rowB = v.bits + (tb >> 8) * v.pitch + static_cast<ptrdiff_t>(sb >> 8) * 4;
    const __m128i top = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(rowA)),
                                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rowB)));
    const __m128i bottom = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(rowA + v.pitch)),
                                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rowB + v.pitch)));
    int m = 0;
    if (ZeroFree) {
      m = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(top, bottom), zero)) & 0x8888;
      if (m == 0x8888) {
        out[k] = 0;
        out[k + 1] = 0;
        continue;
      }
    }
    const __m128i wyA = _mm_shuffle_epi32(_mm_cvtsi32_si128(static_cast<int>((ta & 255) * 0x10001u)), 0);
    const __m128i wyB = _mm_shuffle_epi32(_mm_cvtsi32_si128(static_cast<int>((tb & 255) * 0x10001u)), 0);
    __m128i vA = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(top, zero), _mm_sub_epi16(c256, wyA)),
                               _mm_mullo_epi16(_mm_unpacklo_epi8(bottom, zero), wyA));
    __m128i vB = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(top, zero), _mm_sub_epi16(c256, wyB)),
                               _mm_mullo_epi16(_mm_unpackhi_epi8(bottom, zero), wyB));
    vA = _mm_srli_epi16(_mm_add_epi16(vA, round), 8);
    vB = _mm_srli_epi16(_mm_add_epi16(vB, round), 8);
    // Left texels of both samples, then right texels; weights fxA in the low half, fxB in the high half.
    const __m128i left = _mm_unpacklo_epi64(vA, vB), right = _mm_unpackhi_epi64(vA, vB);
    StoreLerpedPair(left, right, sa, sb, out + k);
    if (ZeroFree && m) {
      if ((m & 0x88) == 0x88) out[k] = 0;
      if ((m & 0x8800) == 0x8800) out[k + 1] = 0;
    }
  }
  return k;
}
#endif

#if defined(PDX_RASTER_AVX2)
// SamplePairs four samples at a time: the same lerps in the same order and rounding, lane for lane. The
// coordinates are stepped in 64-bit lanes, the texel pairs loaded by byte offsets (the caller checks
// that every offset into the level fits 31 bits).
template <bool ZeroFree>
[[gnu::target("avx2")]] int SampleQuads(const LevelRows& v, int64_t& S, int64_t& T, int64_t dS, int64_t dT, int k,
                                        int hi, uint32_t* __restrict out) {
  const __m256i zero = _mm256_setzero_si256(), round = _mm256_set1_epi16(128), c256 = _mm256_set1_epi16(256);
  // The low words of the four 64-bit lanes.
  const __m256i lowWords = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
  const __m256i step4S = _mm256_set1_epi64x(4 * dS), step4T = _mm256_set1_epi64x(4 * dT);
  __m256i Sv = _mm256_add_epi64(_mm256_set1_epi64x(S), _mm256_setr_epi64x(0, dS, 2 * dS, 3 * dS));
  __m256i Tv = _mm256_add_epi64(_mm256_set1_epi64x(T), _mm256_setr_epi64x(0, dT, 2 * dT, 3 * dT));
  const __m128i pitch = _mm_set1_epi32(static_cast<int>(v.pitch));
  const uint8_t* base = v.bits;
  const uint8_t* below = v.bits + v.pitch;
  // Byte pickers of the 16-bit weights [w0 w1 w2 w3] (repeated in both halves): the vertical ones of
  // samples 0 and 2 (low halves of the lanes), of 1 and 3 (high halves), and the horizontal ones.
  const __m256i pickLo = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5,
                                          4, 5, 4, 5, 4, 5);
  const __m256i pickHi = _mm256_setr_epi8(2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 6, 7, 6, 7, 6, 7, 6, 7, 6, 7,
                                          6, 7, 6, 7, 6, 7);
  const __m256i pickX = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 2, 3, 4, 5, 4, 5, 4, 5, 4, 5, 6, 7,
                                         6, 7, 6, 7, 6, 7);
  const __m128i c255 = _mm_set1_epi32(255);
  for (; k + 3 < hi; k += 4) {
    // (S >> 16) as a 32-bit number is bits 16 to 47 of S, whichever shift gives them.
    const __m128i sj = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(_mm256_srli_epi64(Sv, 16), lowWords));
    const __m128i tj = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(_mm256_srli_epi64(Tv, 16), lowWords));
    Sv = _mm256_add_epi64(Sv, step4S);
    Tv = _mm256_add_epi64(Tv, step4T);
    const __m128i offset =
        _mm_add_epi32(_mm_mullo_epi32(_mm_srai_epi32(tj, 8), pitch), _mm_slli_epi32(_mm_srai_epi32(sj, 8), 2));
    // Lanes: samples 0 and 1 in the low half, 2 and 3 in the high half, two texels each.
    const int o0 = _mm_cvtsi128_si32(offset), o1 = _mm_extract_epi32(offset, 1), o2 = _mm_extract_epi32(offset, 2),
              o3 = _mm_extract_epi32(offset, 3);
    const __m256i top = Load4x64(base, o0, o1, o2, o3);
    const __m256i bottom = Load4x64(below, o0, o1, o2, o3);
    const __m256i wy = _mm256_broadcastsi128_si256(_mm_packus_epi32(_mm_and_si128(tj, c255), _mm_and_si128(tj, c255)));
    const __m256i wyLo = _mm256_shuffle_epi8(wy, pickLo), wyHi = _mm256_shuffle_epi8(wy, pickHi);
    __m256i vLo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(top, zero), _mm256_sub_epi16(c256, wyLo)),
                                   _mm256_mullo_epi16(_mm256_unpacklo_epi8(bottom, zero), wyLo));
    __m256i vHi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(top, zero), _mm256_sub_epi16(c256, wyHi)),
                                   _mm256_mullo_epi16(_mm256_unpackhi_epi8(bottom, zero), wyHi));
    vLo = _mm256_srli_epi16(_mm256_add_epi16(vLo, round), 8);
    vHi = _mm256_srli_epi16(_mm256_add_epi16(vHi, round), 8);
    const __m256i left = _mm256_unpacklo_epi64(vLo, vHi), right = _mm256_unpackhi_epi64(vLo, vHi);
    const __m256i wx = _mm256_shuffle_epi8(
        _mm256_broadcastsi128_si256(_mm_packus_epi32(_mm_and_si128(sj, c255), _mm_and_si128(sj, c255))), pickX);
    __m256i hz = _mm256_add_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(left, _mm256_sub_epi16(c256, wx)), _mm256_mullo_epi16(right, wx)), round);
    hz = _mm256_srli_epi16(hz, 8);
    __m128i packed = _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(hz, zero), 0x08));
    if (ZeroFree) {
      // A sample whose four texels are all clear is 0: both of its words in either row without alpha,
      // the pairs of words folded into one a sample.
      const __m256i clear = _mm256_cmpeq_epi32(
          _mm256_and_si256(_mm256_or_si256(top, bottom), _mm256_set1_epi32(static_cast<int>(0xFF000000u))), zero);
      const __m256i both = _mm256_and_si256(clear, _mm256_shuffle_epi32(clear, 0xB1));
      packed = _mm_andnot_si128(_mm256_castsi256_si128(_mm256_permutevar8x32_epi32(both, lowWords)), packed);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), packed);
    S += 4 * dS;
    T += 4 * dT;
  }
  return k;
}
#endif

// Bilinear samples of an affine span on an A8R8G8B8 level, coordinates stepped in place. With ZeroFree a
// sample whose four texels all have alpha 0 comes out as 0, since the caller's blend ignores its colour.
// Returns false, doing nothing, when the coordinates would need clamping.
template <bool ZeroFree>
[[gnu::noinline]] bool SampleAffineLinear(const State& st, const Level& l, const AffineCoords& c, int n,
                                          uint32_t* __restrict out) {
  const int64_t first = (c.S + 32768) >> 16, last = (c.S + (n - 1) * c.dS + 32768) >> 16;
  const int64_t firstT = (c.T + 32768) >> 16, lastT = (c.T + (n - 1) * c.dT + 32768) >> 16;
  constexpr int64_t kMax = 1 << 30;
  if (std::max({first, last, firstT, lastT}) > kMax || std::min({first, last, firstT, lastT}) < -kMax) return false;
  const LevelRows v{l.width, l.height, l.bits, l.pitch};
  const int64_t dS = c.dS, dT = c.dT;
  int64_t S = c.S + 32768, T = c.T + 32768;
  int k = 0;
#if defined(__SSE2__)
  // x0 and y0 are monotone along an affine span, so the samples whose four texels all lie inside form one
  // run [lo, hi): the ends go through SampleOne, the run takes two samples at a time with no checks.
  auto inside = [&](int at) {
    return v.Inside(static_cast<int32_t>((S + at * dS) >> 16) >> 8, static_cast<int32_t>((T + at * dT) >> 16) >> 8);
  };
  int lo = 0, hi = n;
  while (lo < hi && !inside(lo)) ++lo;
  while (hi > lo && !inside(hi - 1)) --hi;
  if (dT == 0 && n >= 8 && (lo > 0 || hi < n) && v.w > 0 && v.h > 0) {
    k = SampleAlongAddressedRows(st, v, S, dS, T, 0, n, out);
    for (; k < n; ++k, S += dS, T += dT) out[k] = SampleOne<ZeroFree>(st, l, v, S, T);
    return true;
  }
  for (; k < lo; ++k, S += dS, T += dT) out[k] = SampleOne<ZeroFree>(st, l, v, S, T);
  if (dT == 0 && hi - lo >= 8) k = SampleAlongRows(v, S, dS, T, k, hi, out);
#if defined(PDX_RASTER_AVX2)
  if (hi - k >= 4 && HaveAvx2() && static_cast<int64_t>(v.h) * v.pitch < (int64_t{1} << 31))
    k = SampleQuads<ZeroFree>(v, S, T, dS, dT, k, hi, out);
#endif
  k = SamplePairs<ZeroFree>(v, S, T, dS, dT, k, hi, out);
#endif
  for (; k < n; ++k, S += dS, T += dT) out[k] = SampleOne<ZeroFree>(st, l, v, S, T);
  return true;
}

// 32-bit levels that the sampler reads as they are; X8R8G8B8 texels then get the opaque alpha that
// the codec would give them (channels are filtered independently, so the colour is the same).
inline bool IsDirect32(const PixelCodec& c) {
  return c.bytes == 4 && (c.kind == FormatKind::A8R8G8B8 || c.kind == FormatKind::X8R8G8B8);
}
inline bool IsDirect32(const Level& l) { return IsDirect32(l.codec); }
inline void ForceOpaque(uint32_t* out, int n) {
  for (int k = 0; k < n; ++k) out[k] |= 0xFF000000u;
}

void SampleLevel(const State& st, const Level& l, bool linear, const int32_t* s, const int32_t* t, int n,
                 uint32_t* out) {
  if (IsDirect32(l)) {
    SampleLevelT<true>(st, l, linear, s, t, n, out);
    if (l.codec.kind == FormatKind::X8R8G8B8) ForceOpaque(out, n);
  } else {
    SampleLevelT<false>(st, l, linear, s, t, n, out);
  }
}

// The affine coordinates of pixels k0 on of a chunk whose first pixel `a` describes, on level 0.
[[gnu::always_inline]] inline AffineCoords ChunkCoords(const Prim& p, const SpanAttrs& a, int k0) {
  const Level& l0 = p.tex->levels[p.pick.level0];
  const double limit = 1073741824.0;
  if (p.stepLevel != &l0 || p.stepDu != a.du || p.stepDv != a.dv) {
    p.stepLevel = &l0;
    p.stepDu = a.du;
    p.stepDv = a.dv;
    p.stepS = ClampToI64(a.du * l0.width * 16777216.0, limit * 256.0);
    p.stepT = ClampToI64(a.dv * l0.height * 16777216.0, limit * 256.0);
  }
  // As Affine(a, l0), with the steps from above.
  return AffineCoords{ClampToI64((a.u * l0.width - 0.5) * 16777216.0, limit * 65536.0), p.stepS,
                      ClampToI64((a.v * l0.height - 0.5) * 16777216.0, limit * 65536.0), p.stepT}
      .From(k0);
}

// The row of level 0 that n affine samples from `c` on read exactly, texel after texel, when they do:
// the samples are then these texels (opaque ones for X8R8G8B8). Null otherwise.
[[gnu::always_inline]] inline const uint32_t* ExactRow(const Prim& p, const AffineCoords& c, int n) {
  const Level& l0 = p.tex->levels[p.pick.level0];
  if (p.perspective || p.pick.level1 >= 0 || !IsDirect32(l0)) return nullptr;
  // The deviation of an affine span from the 1:1 sequence is monotone, so checking both ends suffices.
  const int32_t s0 = c.s(0), s1 = c.s(n - 1), t0 = c.t(0), t1 = c.t(n - 1);
  int x, y;
  bool exact;
  if (p.pick.linear) {
    exact = (s0 & 255) == 0 && (t0 & 255) == 0 && s1 == s0 + 256 * (n - 1) && t1 == t0;
    x = s0 >> 8;
    y = t0 >> 8;
  } else {
    x = (s0 + 128) >> 8;
    y = (t0 + 128) >> 8;
    exact = ((s1 + 128) >> 8) == x + n - 1 && ((t1 + 128) >> 8) == y;
  }
  if (!exact || x < 0 || x + n > l0.width || y < 0 || y >= l0.height) return nullptr;
  return reinterpret_cast<const uint32_t*>(l0.bits + static_cast<ptrdiff_t>(y) * l0.pitch) + x;
}

// Returns the texels of pixels k0 .. k0 + n - 1 of a chunk whose first pixel `a` describes: either a
// pointer straight into an exact 1:1 texture row or `buffer`.
const uint32_t* Sample(const Prim& p, const SpanAttrs& a, int k0, int n, uint32_t* buffer, int32_t* s, int32_t* t) {
  const Level& l0 = p.tex->levels[p.pick.level0];
  AffineCoords c{};
  if (!p.perspective) c = ChunkCoords(p, a, k0);
  if (const uint32_t* row = p.perspective ? nullptr : ExactRow(p, c, n)) {
    if (l0.codec.kind == FormatKind::A8R8G8B8) return row;
    for (int k = 0; k < n; ++k) buffer[k] = row[k] | 0xFF000000u;
    return buffer;
  }
  if (!p.perspective && p.pick.level1 < 0 && p.pick.linear && IsDirect32(l0)) {
    // Alpha-0 samples may be left out only where the alpha is real.
    const bool opaque = l0.codec.kind == FormatKind::X8R8G8B8;
    const bool done = p.zeroAlphaFree && !opaque ? SampleAffineLinear<true>(*p.st, l0, c, n, buffer)
                                                 : SampleAffineLinear<false>(*p.st, l0, c, n, buffer);
    if (done) {
      if (opaque) ForceOpaque(buffer, n);
      return buffer;
    }
  }
  Coords(p, a, l0, k0, n, s, t, p.perspective ? nullptr : &c);
  SampleLevel(*p.st, l0, p.pick.linear, s, t, n, buffer);
  if (p.pick.level1 >= 0) {
    const Level& l1 = p.tex->levels[p.pick.level1];
    uint32_t second[kChunk];
    Coords(p, a, l1, k0, n, s, t);
    SampleLevel(*p.st, l1, p.pick.linear, s, t, n, second);
    for (int k = 0; k < n; ++k) buffer[k] = Lerp8(buffer[k], second[k], p.pick.frac);
  }
  return buffer;
}

inline uint32_t ColourAt(const double* c, const double* dc, int k) {
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    const double v = c[i] + dc[i] * k;
    const uint32_t b = v <= 0 ? 0 : (v >= 255 ? 255 : static_cast<uint32_t>(v + 0.5));
    out |= b << (24 - 8 * i);
  }
  return out;
}

inline uint32_t SpecularAt(const double* c, const double* dc, int k) {
  uint32_t out = 0;
  for (int i = 0; i < 3; ++i) {
    const double v = c[i] + dc[i] * k;
    const uint32_t b = v <= 0 ? 0 : (v >= 255 ? 255 : static_cast<uint32_t>(v + 0.5));
    out |= b << (16 - 8 * i);
  }
  return out;
}

// Every channel of the texels times the diffuse colour's, rounded as the blends round.
[[gnu::always_inline]] inline void ModulateFlat(const uint32_t* texels, uint32_t d, int n, uint32_t* out) {
  int k = 0;
#if defined(PDX_RASTER_AVX2)
  if (HaveAvx2()) {
    if (n >= 8) k = ModulateFlat8(texels, d, out, n);
    if (k < n) ModulateFlatTail8(texels + k, d, out + k, n - k);
    return;
  }
#endif
#if defined(__SSE2__)
  // Four texels at a time.
  {
    const __m128i zero = _mm_setzero_si128(), c128 = _mm_set1_epi16(128);
    const __m128i d16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(d)), zero);
    auto mul = [&](__m128i c16) {
      const __m128i x = _mm_add_epi16(_mm_mullo_epi16(c16, d16), c128);
      return _mm_mulhi_epu16(x, _mm_set1_epi16(257));
    };
    for (; k + 4 <= n; k += 4) {
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels + k));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                       _mm_packus_epi16(mul(_mm_unpacklo_epi8(c, zero)), mul(_mm_unpackhi_epi8(c, zero))));
    }
    if (k < n) {
      // texels may point into the texture, so the last few are copied out rather than read past n.
      uint32_t t4[4] = {};
      std::memcpy(t4, texels + k, (n - k) * 4);
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t4));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(t4),
                       _mm_packus_epi16(mul(_mm_unpacklo_epi8(c, zero)), mul(_mm_unpackhi_epi8(c, zero))));
      std::memcpy(out + k, t4, (n - k) * 4);
      k = n;
    }
  }
#endif
  for (; k < n; ++k) {
    const uint32_t c = texels[k];
    out[k] = (Mul8(c >> 24, d >> 24) << 24) | (Mul8((c >> 16) & 0xFF, (d >> 16) & 0xFF) << 16) |
             (Mul8((c >> 8) & 0xFF, (d >> 8) & 0xFF) << 8) | Mul8(c & 0xFF, d & 0xFF);
  }
}

// The stage's output for pixels k0 .. k0 + n - 1 of a chunk: one colour, the texels, the texels times
// one colour, or each pixel's own combination. Either `buffer` or, for the texels as they are, possibly
// a row of the texture itself.
[[gnu::always_inline]] inline const uint32_t* ShadeSource(const Prim& p, const SpanAttrs& a, int k0, int n,
                                                          uint32_t* buffer, uint32_t* texBuf) {
  if (p.constantSource) {
    std::fill(buffer, buffer + n, p.constant);
    return buffer;
  }
  int32_t s[kChunk], t[kChunk];
  const uint32_t* texels = nullptr;
  if (p.tex) texels = Sample(p, a, k0, n, texBuf, s, t);
  if (p.textureIsOutput && texels) return texels;
  if (p.modulateFlat && texels) {
    ModulateFlat(texels, p.flatDiffuse, n, buffer);
    return buffer;
  }
  for (int k = 0; k < n; ++k) {
    const uint32_t diffuse = p.flat ? p.flatDiffuse : ColourAt(a.c, a.dc, k0 + k);
    const uint32_t specular = p.flat ? p.flatSpecular : SpecularAt(a.sp, a.dsp, k0 + k);
    buffer[k] = Combine(*p.st, diffuse, texels ? texels[k] : 0xFFFFFFFFu, specular);
  }
  return buffer;
}

#if defined(PDX_RASTER_AVX2)
// Bits 16 to 47 of eight 64-bit coordinates (four in each of a and b): the 32-bit (v >> 16).
[[gnu::target("avx2")]] inline __m256i HighWords(__m256i a, __m256i b) {
  const __m256i lowWords = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
  const __m256i x = _mm256_permutevar8x32_epi32(_mm256_srli_epi64(a, 16), lowWords);
  const __m256i y = _mm256_permutevar8x32_epi32(_mm256_srli_epi64(b, 16), lowWords);
  return _mm256_blend_epi32(x, y, 0xF0);
}

// a lerped to b by the 16-bit weights w (of b), rounded as Lerp8.
[[gnu::target("avx2")]] inline __m256i Lerp16(__m256i a, __m256i b, __m256i w) {
  const __m256i v = _mm256_add_epi16(_mm256_mullo_epi16(a, _mm256_sub_epi16(_mm256_set1_epi16(256), w)),
                                     _mm256_mullo_epi16(b, w));
  return _mm256_srli_epi16(_mm256_add_epi16(v, _mm256_set1_epi16(128)), 8);
}

// A weight a pixel (in 32-bit lanes) spread over its four channels, for the low and the high unpacks.
[[gnu::target("avx2")]] inline void Spread(__m256i w, __m256i& lo, __m256i& hi) {
  const __m256i ww = _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
  lo = _mm256_unpacklo_epi32(ww, ww);
  hi = _mm256_unpackhi_epi32(ww, ww);
}

// Short spans (a particle's rows, the ends of a sprite's rows cut by tiles) shaded in one pass, eight
// pixels at a time: the samples under the clamp address mode, the flat tint and the usual or the
// additive blend, the arithmetic of each the same as in the longer paths, lane for lane. Every sample
// takes its four texels through the clamp, which inside the level is the plain 2 x 2 neighbourhood, so
// the ends of a span need no other path. Only where zeroAlphaFree holds: whatever colour a sample of
// alpha 0 has, the blend leaves the target alone there. Returns false, doing nothing, when the
// coordinates would need clamping.
//
// A lerp by a weight of 0 gives its first texel exactly, so where every sample's column weight (FxZero)
// or row weight (FyZero) is 0 the texels it would weight by nothing are not gathered at all: an upright
// sprite drawn where its texels fall on pixels needs one texel a sample, not four.
template <bool FxZero, bool FyZero>
[[gnu::target("avx2")]] void ShadeShortT(const Prim& p, const AffineCoords& c, int n, uint32_t* dst, uint32_t force) {
  const Level& l = p.tex->levels[p.pick.level0];
  const __m256i zero = _mm256_setzero_si256();
  const __m256i c255 = _mm256_set1_epi32(255), lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i maxX = _mm256_set1_epi32(l.width - 1), maxY = _mm256_set1_epi32(l.height - 1);
  const __m256i pitch = _mm256_set1_epi32(l.pitch);
  const __m256i f = _mm256_set1_epi32(static_cast<int>(force));
  const __m256i opaque = _mm256_set1_epi32(l.codec.kind == FormatKind::X8R8G8B8 ? static_cast<int>(0xFF000000u) : 0);
  const bool modulate = !p.textureIsOutput;
  const __m256i d16 = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(p.flatDiffuse)), zero);
  const bool additive = p.st->destBlend == D3DBLEND_ONE;
  // The usual blend leaves a wholly clear group of four (counted from the span's start) untouched,
  // and a clear pixel of the last one to three alone.
  const int groupsEnd = n & ~3;
  const int* bits = reinterpret_cast<const int*>(l.bits);
  // Every sample reads the same two rows.
  const bool alongRow = c.dT == 0 && l.width >= 8;
  const __m256i step8S = _mm256_set1_epi64x(8 * c.dS), step8T = _mm256_set1_epi64x(8 * c.dT);
  __m256i S0 = _mm256_add_epi64(_mm256_set1_epi64x(c.S + 32768), _mm256_setr_epi64x(0, c.dS, 2 * c.dS, 3 * c.dS));
  __m256i T0 = _mm256_add_epi64(_mm256_set1_epi64x(c.T + 32768), _mm256_setr_epi64x(0, c.dT, 2 * c.dT, 3 * c.dT));
  const __m256i S4 = _mm256_set1_epi64x(4 * c.dS), T4 = _mm256_set1_epi64x(4 * c.dT);
  for (int k = 0; k < n; k += 8) {
    const __m256i s = HighWords(S0, _mm256_add_epi64(S0, S4)), t = HighWords(T0, _mm256_add_epi64(T0, T4));
    S0 = _mm256_add_epi64(S0, step8S);
    T0 = _mm256_add_epi64(T0, step8T);
    const __m256i x0 = _mm256_srai_epi32(s, 8), y0 = _mm256_srai_epi32(t, 8);
    const __m256i xa = _mm256_min_epi32(_mm256_max_epi32(x0, zero), maxX);
    [[maybe_unused]] const __m256i xb =
        _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(x0, _mm256_set1_epi32(1)), zero), maxX);
    const __m256i ya = _mm256_mullo_epi32(_mm256_min_epi32(_mm256_max_epi32(y0, zero), maxY), pitch);
    [[maybe_unused]] const __m256i yb = _mm256_mullo_epi32(
        _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(y0, _mm256_set1_epi32(1)), zero), maxY), pitch);
    const __m256i ax = _mm256_slli_epi32(xa, 2);
    [[maybe_unused]] const __m256i bx = _mm256_slli_epi32(xb, 2);
    // Every lane's texels lie in the level, those past the span's end too: no gather reads outside it.
    // Along a row (an upright sprite, a particle) the eight samples' texels most often lie among eight
    // neighbouring columns: those are loaded once from each row and every lane's picked from them, the
    // same texels a gather would fetch, at a fraction of its cost.
    __m256i c00 = zero, c10 = zero, c01 = zero, c11 = zero;
    bool picked = false;
    if (alongRow) {
      const int base = std::clamp(_mm256_cvtsi256_si32(xa), 0, l.width - 8);
      const __m256i first = _mm256_set1_epi32(base);
      const __m256i ia = _mm256_sub_epi32(xa, first);
      const __m256i ib = FxZero ? ia : _mm256_sub_epi32(xb, first);
      const __m256i seven = _mm256_set1_epi32(7);
      const __m256i outside =
          _mm256_or_si256(_mm256_or_si256(_mm256_cmpgt_epi32(ia, seven), _mm256_cmpgt_epi32(zero, ia)),
                          _mm256_or_si256(_mm256_cmpgt_epi32(ib, seven), _mm256_cmpgt_epi32(zero, ib)));
      if (_mm256_testz_si256(outside, outside)) {
        const int32_t rowA = _mm256_cvtsi256_si32(ya);
        const __m256i top = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(l.bits + rowA + base * 4));
        c00 = _mm256_permutevar8x32_epi32(top, ia);
        c10 = _mm256_permutevar8x32_epi32(top, ib);
        if constexpr (!FyZero) {
          const int32_t rowB = _mm256_cvtsi256_si32(yb);
          const __m256i bottom = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(l.bits + rowB + base * 4));
          c01 = _mm256_permutevar8x32_epi32(bottom, ia);
          c11 = _mm256_permutevar8x32_epi32(bottom, ib);
        }
        picked = true;
      }
    }
    if (!picked) {
      c00 = _mm256_i32gather_epi32(bits, _mm256_add_epi32(ya, ax), 1);
      if constexpr (!FxZero) c10 = _mm256_i32gather_epi32(bits, _mm256_add_epi32(ya, bx), 1);
      if constexpr (!FyZero) c01 = _mm256_i32gather_epi32(bits, _mm256_add_epi32(yb, ax), 1);
      if constexpr (!FxZero && !FyZero) c11 = _mm256_i32gather_epi32(bits, _mm256_add_epi32(yb, bx), 1);
    }
    __m256i sv;
    if constexpr (FxZero && FyZero) {
      sv = _mm256_or_si256(c00, opaque);
    } else if constexpr (FyZero) {
      __m256i fxLo, fxHi;
      Spread(_mm256_and_si256(s, c255), fxLo, fxHi);
      const __m256i lo = Lerp16(_mm256_unpacklo_epi8(c00, zero), _mm256_unpacklo_epi8(c10, zero), fxLo);
      const __m256i hi = Lerp16(_mm256_unpackhi_epi8(c00, zero), _mm256_unpackhi_epi8(c10, zero), fxHi);
      sv = _mm256_or_si256(_mm256_packus_epi16(lo, hi), opaque);
    } else if constexpr (FxZero) {
      __m256i fyLo, fyHi;
      Spread(_mm256_and_si256(t, c255), fyLo, fyHi);
      const __m256i lo = Lerp16(_mm256_unpacklo_epi8(c00, zero), _mm256_unpacklo_epi8(c01, zero), fyLo);
      const __m256i hi = Lerp16(_mm256_unpackhi_epi8(c00, zero), _mm256_unpackhi_epi8(c01, zero), fyHi);
      sv = _mm256_or_si256(_mm256_packus_epi16(lo, hi), opaque);
    } else {
      __m256i fyLo, fyHi, fxLo, fxHi;
      Spread(_mm256_and_si256(t, c255), fyLo, fyHi);
      Spread(_mm256_and_si256(s, c255), fxLo, fxHi);
      // Columns first, then rows, as Bilinear.
      const __m256i lo = Lerp16(Lerp16(_mm256_unpacklo_epi8(c00, zero), _mm256_unpacklo_epi8(c01, zero), fyLo),
                                Lerp16(_mm256_unpacklo_epi8(c10, zero), _mm256_unpacklo_epi8(c11, zero), fyLo), fxLo);
      const __m256i hi = Lerp16(Lerp16(_mm256_unpackhi_epi8(c00, zero), _mm256_unpackhi_epi8(c01, zero), fyHi),
                                Lerp16(_mm256_unpackhi_epi8(c10, zero), _mm256_unpackhi_epi8(c11, zero), fyHi), fxHi);
      sv = _mm256_or_si256(_mm256_packus_epi16(lo, hi), opaque);
    }
    if (modulate)
      sv = _mm256_packus_epi16(Mul8x16(_mm256_unpacklo_epi8(sv, zero), d16), Mul8x16(_mm256_unpackhi_epi8(sv, zero), d16));
    const int left = n - k;
    const __m256i in = _mm256_cmpgt_epi32(_mm256_set1_epi32(left), lane);
    const __m256i raw = _mm256_maskload_epi32(reinterpret_cast<const int*>(dst + k), in);
    const __m256i dv = _mm256_or_si256(raw, f);
    const __m256i a = _mm256_srli_epi32(sv, 24);
    const __m256i clear = _mm256_cmpeq_epi32(a, zero);
    __m256i aLo, aHi;
    Spread(a, aLo, aHi);
    __m256i out, keep;
    if (additive) {
      const __m256i m = _mm256_packus_epi16(Div255x16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(sv, zero), aLo)),
                                            Div255x16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(sv, zero), aHi)));
      out = _mm256_or_si256(_mm256_adds_epu8(dv, m), f);
      keep = clear;
    } else {
      const __m256i c255x16 = _mm256_set1_epi16(255);
      const __m256i bl = Div255x16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(sv, zero), aLo),
                                                    _mm256_mullo_epi16(_mm256_unpacklo_epi8(dv, zero), _mm256_sub_epi16(c255x16, aLo))));
      const __m256i bh = Div255x16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(sv, zero), aHi),
                                                    _mm256_mullo_epi16(_mm256_unpackhi_epi8(dv, zero), _mm256_sub_epi16(c255x16, aHi))));
      out = _mm256_or_si256(_mm256_packus_epi16(bl, bh), f);
      __m256i group = _mm256_and_si256(clear, _mm256_shuffle_epi32(clear, 0x4E));
      group = _mm256_and_si256(group, _mm256_shuffle_epi32(group, 0xB1));
      const __m256i tail = _mm256_cmpgt_epi32(_mm256_add_epi32(lane, _mm256_set1_epi32(k + 1)), _mm256_set1_epi32(groupsEnd));
      keep = _mm256_and_si256(clear, _mm256_or_si256(group, tail));
    }
    _mm256_maskstore_epi32(reinterpret_cast<int*>(dst + k), in, _mm256_blendv_epi8(out, raw, keep));
  }
}

[[gnu::target("avx2")]] bool ShadeShort(const Prim& p, const AffineCoords& c, int n, uint32_t* dst, uint32_t force) {
  const int64_t first = (c.S + 32768) >> 16, last = (c.S + (n - 1) * c.dS + 32768) >> 16;
  const int64_t firstT = (c.T + 32768) >> 16, lastT = (c.T + (n - 1) * c.dT + 32768) >> 16;
  constexpr int64_t kMax = 1 << 30;
  if (std::max({first, last, firstT, lastT}) > kMax || std::min({first, last, firstT, lastT}) < -kMax) return false;
  // A sample's weight is bits 16 to 23 of its stepped coordinate: steps of whole multiples of 2^24 leave
  // them as the first sample has them.
  const bool fxZero = (first & 255) == 0 && (c.dS & 0xFFFFFF) == 0;
  const bool fyZero = (firstT & 255) == 0 && (c.dT & 0xFFFFFF) == 0;
  if (fxZero && fyZero)
    ShadeShortT<true, true>(p, c, n, dst, force);
  else if (fyZero)
    ShadeShortT<false, true>(p, c, n, dst, force);
  else if (fxZero)
    ShadeShortT<true, false>(p, c, n, dst, force);
  else
    ShadeShortT<false, false>(p, c, n, dst, force);
  return true;
}
#endif

// Pixels of a target row in another format than 32-bit ARGB, converted to it; `raw` keeps what they were.
[[gnu::always_inline]] inline void ReadConverted(const PixelCodec& codec, const uint8_t* row, int x0, int n,
                                                 uint32_t* raw, uint32_t* argb) {
  for (int k = 0; k < n; ++k) {
    raw[k] = codec.Read(row + static_cast<ptrdiff_t>(x0 + k) * codec.bytes);
    argb[k] = codec.Unpack(raw[k]);
  }
}

// Stores back the converted pixels that drawing changed.
[[gnu::always_inline]] inline void WriteConverted(const PixelCodec& codec, uint8_t* row, int x0, int n,
                                                  const uint32_t* raw, const uint32_t* argb) {
  for (int k = 0; k < n; ++k)
    if (argb[k] != codec.Unpack(raw[k]))
      codec.Write(row + static_cast<ptrdiff_t>(x0 + k) * codec.bytes, codec.Pack(argb[k]));
}

inline float DepthAt(const SpanAttrs& a, int k) { return static_cast<float>(a.z + a.dz * k); }

// Pixels k0 .. k0 + n - 1 of a chunk narrowed to those whose samples may read a texel with alpha, for a
// narrowsToAlpha prim. Along a texture row (dT = 0) every sample lerps columns x0 and x0 + 1 of the same
// two rows; where both columns lie outside those rows' alpha spans the sample is clear and the pixel is
// left as it is, and x0 grows or falls steadily along the chunk, so the pixels left to shade are one run,
// or two where the samples cross a clear gap both rows have. The second run, if any, is [k1, k1 + n1)
// (n1 is 0 without). False when there is none.
//
// With narrowInGroups the runs are widened to whole groups of four pixels counted from k0: the usual
// blend leaves a wholly clear group exactly as it was, its unused alpha byte too, but gives the other
// pixels of a group that is not wholly clear that byte set.
inline bool NarrowToAlpha(const Prim& p, const SpanAttrs& a, int& k0, int& n, int& k1, int& n1) {
  n1 = 0;
  const Level& l = p.tex->levels[p.pick.level0];
  const AffineCoords c = ChunkCoords(p, a, 0);
  if (c.dT != 0 || n <= 0 || l.width <= 0 || l.height <= 0) return true;
  const int w = l.width;
  int ya, yb;
  AddressPair(c.t(0) >> 8, l.height, p.st->addressV, ya, yb);
  int lo = w, hi = 0, gapLo = 0, gapHi = w;
  for (const int row : {ya, yb}) {
    const uint16_t* span = l.alphaSpans + static_cast<ptrdiff_t>(kAlphaSpanWords) * row;
    if (span[0] < span[1]) {
      lo = std::min<int>(lo, span[0]);
      hi = std::max<int>(hi, span[1]);
      // Both rows' clear gaps, or what they share; a clear row leaves the other's as it is.
      gapLo = std::max<int>(gapLo, span[2]);
      gapHi = std::min<int>(gapHi, span[3]);
    }
  }
  if (lo >= hi) return false;
  // The x0 of samples that may read a texel with alpha; past the level's ends the address mode decides.
  int first = lo - 1, last = hi - 1;
  const int before = Address(-1, w, p.st->addressU), after = Address(w, w, p.st->addressU);
  if (before >= lo && before < hi) first = -1;
  if (after >= lo && after < hi) last = w - 1;
  // x0(k) = floor((A + k * dS) / 2^24), as the samplers take it from the chunk's coordinates.
  const int64_t A = c.S + 32768, dS = c.dS;
  const int64_t x0First = FloorDiv(A + k0 * dS, int64_t{1} << 24);
  const int64_t x0Last = FloorDiv(A + (k0 + n - 1) * dS, int64_t{1} << 24);
  // Farther out the address mode may bring any column: nothing is left out.
  if (std::min(x0First, x0Last) < -1 || std::max(x0First, x0Last) > w - 1) return true;
  // The pixels k whose x0 lies in [x0Low, x0High].
  auto pixelsFor = [&](int x0Low, int x0High, int64_t& kmin, int64_t& kmax) {
    const int64_t low = int64_t{x0Low} << 24, high = int64_t{x0High + 1} << 24;  // low <= A + k dS < high
    if (dS > 0) {
      kmin = CeilDiv(low - A, dS);
      kmax = CeilDiv(high - A, dS) - 1;
    } else {
      kmin = FloorDiv(A - high, -dS) + 1;
      kmax = FloorDiv(A - low, -dS);
    }
  };
  if (dS == 0) return A >= int64_t{first} << 24 && A < int64_t{last + 1} << 24;
  int64_t kmin, kmax;
  pixelsFor(first, last, kmin, kmax);
  int64_t from = std::max<int64_t>(k0, kmin), to = std::min<int64_t>(k0 + n - 1, kmax);
  if (from > to) return false;
  const int64_t origin = k0, end = int64_t{k0} + n - 1;
  if (p.narrowInGroups) {
    from = origin + ((from - origin) & ~int64_t{3});
    to = std::min(end, origin + ((to - origin) | 3));
  }
  // Samples inside the gap read two of its clear columns. A chunk is a piece of a span: the gap may
  // hold all of it, cut off its start or its end, or split it in two where it lies inside.
  if (gapHi - gapLo >= kLeastAlphaGap) {
    int64_t gmin, gmax;
    pixelsFor(gapLo, gapHi - 2, gmin, gmax);
    if (p.narrowInGroups) {
      gmin = origin + ((gmin - origin + 3) & ~int64_t{3});
      gmax = origin + ((gmax + 1 - origin) & ~int64_t{3}) - 1;
    }
    if (gmin <= gmax) {
      if (gmin <= from && gmax >= to) return false;
      if (gmin <= from && gmax >= from) {
        from = gmax + 1;
      } else if (gmin <= to && gmax >= to) {
        to = gmin - 1;
      } else if (gmin > from && gmax < to && gmax - gmin + 1 >= kLeastAlphaGap / 2) {
        k1 = static_cast<int>(gmax + 1);
        n1 = static_cast<int>(to - gmax);
        to = gmin - 1;
      }
    }
  }
  k0 = static_cast<int>(from);
  n = static_cast<int>(to - from + 1);
  return true;
}

// Texels of an opaque level read 1:1 are the pixels: under the usual blend too, an opaque source is
// left as it is.
inline void CopyOpaque(uint32_t* dst, const uint32_t* texRow, int n, uint32_t force) {
  for (int k = 0; k < n; ++k) dst[k] = texRow[k] | 0xFF000000u | force;
}

// ShadeChunk's pixels k0 .. k0 + n - 1 once narrowed: every one of them is shaded.
[[gnu::always_inline]] inline void ShadeRun(const Prim& p, int y, int c0, int k0, int n, const SpanAttrs& a) {
  const State& st = *p.st;
  const Target& tg = *p.tg;
  const int x0 = c0 + k0;
  // The target's pixels, in place when they are 32-bit ARGB.
  uint8_t* row = tg.bits + static_cast<ptrdiff_t>(y) * tg.pitch;
  const bool direct = IsDirect32(tg.codec);
  const uint32_t force = tg.codec.kind == FormatKind::X8R8G8B8 ? 0xFF000000u : 0;
  uint32_t* dst = reinterpret_cast<uint32_t*>(row) + x0;
#if defined(PDX_RASTER_AVX2)
  // Its prims draw to 32-bit pixels without the depth test. A piece that reads a texture row 1:1 (a
  // tile's share of a picture drawn as it is) is that row, copied or blended, at less than sampling it.
  if (p.shortSpans && n <= kShortSpan) {
    const AffineCoords c = ChunkCoords(p, a, k0);
    if (p.opaqueCopy || p.exactBlend) {
      if (const uint32_t* texRow = ExactRow(p, c, n)) {
        if (p.opaqueCopy) {
          CopyOpaque(dst, texRow, n, force);
        } else {
          BlendSpan(st, dst, texRow, nullptr, n, force);
        }
        return;
      }
    }
    if (ShadeShort(p, c, n, dst, force)) return;
  }
#endif
  uint32_t converted[kChunk], original[kChunk];
  if (!direct) {
    ReadConverted(tg.codec, row, x0, n, original, converted);
    dst = converted;
  }
  // Which pixels are written: those that pass the depth test and then the alpha test (null: all).
  uint8_t keepBuf[kChunk];
  uint8_t* keep = nullptr;
  float* zrow = nullptr;
  if (st.zEnable && tg.z) {
    zrow = tg.z + static_cast<ptrdiff_t>(y) * tg.zPitch + x0;
    keep = keepBuf;
    for (int k = 0; k < n; ++k) keep[k] = Compare(st.zFunc, DepthAt(a, k0 + k), zrow[k]);
  }
  if (p.opaqueCopy && !keep) {
    if (const uint32_t* texRow = ExactRow(p, ChunkCoords(p, a, k0), n)) {
      CopyOpaque(dst, texRow, n, force);
      return;
    }
  }
  uint32_t srcBuf[kChunk], texBuf[kChunk];
  const uint32_t* src = ShadeSource(p, a, k0, n, srcBuf, texBuf);
  if (st.alphaTest && !p.foldAlphaTest) {
    if (!keep) {
      keep = keepBuf;
      std::fill(keep, keep + n, 1);
    }
    for (int k = 0; k < n; ++k)
      if (keep[k] && !Compare(st.alphaFunc, static_cast<float>(src[k] >> 24), static_cast<float>(st.alphaRef)))
        keep[k] = 0;
  }
  BlendSpan(st, dst, src, keep, n, force);
  if (zrow && st.zWrite)
    for (int k = 0; k < n; ++k)
      if (keep[k]) zrow[k] = DepthAt(a, k0 + k);
  if (!direct) WriteConverted(tg.codec, row, x0, n, original, converted);
}

// Shades pixels k0 .. k0 + n - 1 of the chunk that starts at x = c0 with the attributes `a`. A pixel's
// value depends only on the chunk and its own index, never on k0: drawing part of a chunk gives
// exactly the pixels that drawing all of it gives there.
void ShadeChunk(const Prim& p, int y, int c0, int k0, int n, const SpanAttrs& a) {
  int k1 = 0, n1 = 0;
  if (p.narrowsToAlpha && !NarrowToAlpha(p, a, k0, n, k1, n1)) return;
  for (;;) {
    ShadeRun(p, y, c0, k0, n, a);
    if (n1 <= 0) return;
    k0 = k1;
    n = n1;
    n1 = 0;
  }
}

// ShadeChunk(p, y, x0, 0, n, a) for an exactBlend prim: a span that reads a texture row 1:1 is that row
// blended over the target, as ShadeChunk finds it, without the checks of the other kinds of span.
void ShadeExactBlend(const Prim& p, int y, int x0, int n, const SpanAttrs& a) {
  const Target& tg = *p.tg;
  if (const uint32_t* texRow = ExactRow(p, ChunkCoords(p, a, 0), n)) {
    uint32_t* dst = reinterpret_cast<uint32_t*>(tg.bits + static_cast<ptrdiff_t>(y) * tg.pitch) + x0;
    BlendSpan(*p.st, dst, texRow, nullptr, n, tg.codec.kind == FormatKind::X8R8G8B8 ? 0xFF000000u : 0);
    return;
  }
  ShadeChunk(p, y, x0, 0, n, a);
}

// Shades pixels x0 .. x0 + n - 1 of row y, clipped to the scissor rectangle; only those inside the
// limit are written, with the values they would have without it.
void ShadeSpan(const Prim& p, int y, int x0, int n, const SpanAttrs& in) {
  const Rect& sc = p.st->scissor;
  const Rect& lim = p.st->limit;
  if (y < sc.top || y >= sc.bottom || y < lim.top || y >= lim.bottom) return;
  const TileMask* mask = p.st->mask;
  const uint8_t* tiles = nullptr;
  if (mask) {
    const int row = y >> mask->shift;
    if (row < 0 || row >= mask->rows || !mask->rowAny[row]) return;
    tiles = mask->tiles + static_cast<ptrdiff_t>(row) * mask->cols;
  }
  if (x0 >= sc.left && x0 + n <= sc.right && n <= kChunk && x0 >= lim.left && x0 + n <= lim.right) {
    // The common case, a whole span in one chunk (and in tiles the mask lets through, every one),
    // needs no copy of the attributes: the pieces below would be this one chunk whole.
    if (n <= 0) return;
    bool whole = !mask;
    if (mask) {
      const int first = x0 >> mask->shift, last = (x0 + n - 1) >> mask->shift;
      if (first >= 0 && last < mask->cols) {
        if (mask->runs) {
          // Runs are listed left to right: the one that may hold the span is the last to start at or
          // before its first tile.
          const int row = y >> mask->shift;
          for (uint32_t i = mask->runStart[row]; i < mask->runStart[row + 1]; ++i) {
            if (static_cast<int>(mask->runs[2 * i]) > first) break;
            whole = last < static_cast<int>(mask->runs[2 * i + 1]);
          }
        } else {
          whole = true;
          for (int t = first; whole && t <= last; ++t) whole = tiles[t] != 0;
        }
      }
    }
    if (whole) {
      ShadeChunk(p, y, x0, 0, n, in);
      return;
    }
  }
  SpanAttrs a = in;
  if (x0 < sc.left) {
    const int skip = sc.left - x0;
    if (skip >= n) return;
    a.Advance(skip);
    x0 += skip;
    n -= skip;
  }
  if (x0 + n > sc.right) n = sc.right - x0;
  // The chunks fall where they fall without the limit; the limit only picks pixels inside them.
  const int lo = std::max(x0, lim.left), hi = std::min(x0 + n, lim.right);
  while (n > 0 && x0 < hi) {
    const int m = std::min(n, kChunk);
    const int k0 = std::max(0, lo - x0), k1 = std::min(m, hi - x0);
    if (tiles && mask->runs) {
      // The row's runs of tiles let through, as listed: the same pieces the search below finds.
      const int row = y >> mask->shift;
      for (uint32_t i = mask->runStart[row]; i < mask->runStart[row + 1]; ++i) {
        const int from = std::max(k0, (static_cast<int>(mask->runs[2 * i]) << mask->shift) - x0);
        const int to = std::min(k1, (static_cast<int>(mask->runs[2 * i + 1]) << mask->shift) - x0);
        if (from < to) ShadeChunk(p, y, x0, from, to - from, a);
      }
    } else if (tiles) {
      // Only the runs of pixels in tiles the mask lets through.
      for (int k = k0; k < k1;) {
        const int tile = (x0 + k) >> mask->shift;
        const int tileEnd = std::min(k1, ((tile + 1) << mask->shift) - x0);
        if (tile >= 0 && tile < mask->cols && tiles[tile]) {
          int end = tileEnd;
          while (end < k1) {
            const int next = (x0 + end) >> mask->shift;
            if (next >= mask->cols || !tiles[next]) break;
            end = std::min(k1, ((next + 1) << mask->shift) - x0);
          }
          ShadeChunk(p, y, x0, k, end - k, a);
          k = end;
        } else {
          k = tileEnd;
        }
      }
    } else if (k0 < k1) {
      ShadeChunk(p, y, x0, k0, k1 - k0, a);
    }
    a.Advance(m);
    x0 += m;
    n -= m;
  }
}

Rect EffectiveScissor(const State& s, const Target& t) {
  Rect r = s.scissor;
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, t.width);
  r.bottom = std::min(r.bottom, t.height);
  return r;
}

void Unpack4(uint32_t c, double* out) {
  out[0] = c >> 24;
  out[1] = (c >> 16) & 0xFF;
  out[2] = (c >> 8) & 0xFF;
  out[3] = c & 0xFF;
}
void Unpack3(uint32_t c, double* out) {
  out[0] = (c >> 16) & 0xFF;
  out[1] = (c >> 8) & 0xFF;
  out[2] = c & 0xFF;
}

void SetUpPrim(Prim& p, const State& st, const Target& tg, double lod, bool perspective, bool flat, uint32_t diffuse,
               uint32_t specular) {
  p.st = &st;
  p.tg = &tg;
  p.tex = (st.texture && st.texture->count > 0) ? st.texture : nullptr;
  if (p.tex) p.pick = PickLevels(st, *p.tex, lod);
  p.perspective = perspective;
  p.flat = flat;
  p.flatDiffuse = diffuse;
  p.flatSpecular = specular;
  if (!p.tex && flat) {
    p.constantSource = true;
    p.constant = Combine(st, diffuse, 0xFFFFFFFFu, specular);
  }
  if (p.tex && flat && p.tex->uniform) {
    // One colour sampled everywhere and one diffuse colour: the stage's output is one colour.
    p.constantSource = true;
    p.constant = Combine(st, diffuse, p.tex->uniformTexel, specular);
  }
  p.textureIsOutput = p.tex && flat && diffuse == 0xFFFFFFFFu && StageIsTexture(st);
  p.modulateFlat =
      p.tex && flat && StageIsTexture(st) && st.colorOp == D3DTOP_MODULATE && st.alphaOp == D3DTOP_MODULATE;
  p.zeroAlphaFree = (p.textureIsOutput || p.modulateFlat) && st.blend && st.srcBlend == D3DBLEND_SRCALPHA &&
                    (st.destBlend == D3DBLEND_INVSRCALPHA || st.destBlend == D3DBLEND_ONE);
  // Under the usual and the additive blend alpha 0 changes nothing, so "alpha >= 1" needs no separate pass.
  p.opaqueCopy = p.textureIsOutput && !p.constantSource && !perspective && p.pick.level1 < 0 &&
                 p.tex->levels[p.pick.level0].codec.kind == FormatKind::X8R8G8B8 &&
                 IsDirect32(p.tex->levels[p.pick.level0]) && IsDirect32(tg.codec) &&
                 (!st.blend || (st.srcBlend == D3DBLEND_SRCALPHA && st.destBlend == D3DBLEND_INVSRCALPHA));
  p.foldAlphaTest = !(st.zEnable && tg.z) && st.blend && st.srcBlend == D3DBLEND_SRCALPHA &&
                    (st.destBlend == D3DBLEND_INVSRCALPHA || st.destBlend == D3DBLEND_ONE) &&
                    ((st.alphaFunc == D3DCMP_GREATEREQUAL && st.alphaRef <= 1) ||
                     (st.alphaFunc == D3DCMP_GREATER && st.alphaRef == 0) || st.alphaFunc == D3DCMP_ALWAYS);
  if (st.alphaTest && !p.foldAlphaTest) p.opaqueCopy = false;
  // The additive blend leaves every pixel of alpha 0 alone in any target; the usual one writes the pixel
  // again, with its unused alpha byte set, unless nothing is forced.
  // One bilinear level sampled along affine rows, where a clear source changes nothing and no depth is kept.
  const bool clearFreeAffine = p.zeroAlphaFree && !p.constantSource && !perspective && p.pick.level1 < 0 &&
                               p.pick.linear && !(st.zEnable && tg.z);
  p.narrowsToAlpha = clearFreeAffine && p.tex->levels[p.pick.level0].alphaSpans;
  p.narrowInGroups = p.narrowsToAlpha && st.destBlend != D3DBLEND_ONE && IsDirect32(tg.codec) &&
                     tg.codec.kind == FormatKind::X8R8G8B8;
#if defined(PDX_RASTER_AVX2)
  if (clearFreeAffine && (!st.alphaTest || p.foldAlphaTest) && IsDirect32(tg.codec) &&
      st.addressU == D3DTADDRESS_CLAMP && st.addressV == D3DTADDRESS_CLAMP && HaveAvx2()) {
    const Level& l = p.tex->levels[p.pick.level0];
    // The clamp keeps every texel read inside a level that has any; the gathers take byte offsets of 32 bits.
    p.shortSpans = IsDirect32(l) && l.width > 0 && l.height > 0 && l.pitch >= 0 &&
                   static_cast<int64_t>(l.height) * l.pitch < (int64_t{1} << 31);
  }
#endif
}

// A triangle's positions snapped to 1/256 pixel within the guard band, its vertices ordered so that it
// has a positive area.
struct SnappedTriangle {
  const Vertex* v[3];
  int64_t X[3], Y[3];
};

// False for a vertex that is no finite number or a triangle without area.
bool Snap(const Vertex& va, const Vertex& vb, const Vertex& vc, SnappedTriangle& t) {
  t.v[0] = &va;
  t.v[1] = &vb;
  t.v[2] = &vc;
  constexpr double kLimit = 1048576.0;  // guard band in pixels
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(t.v[i]->x) || !std::isfinite(t.v[i]->y)) return false;
    t.X[i] = ClampToI64(t.v[i]->x * 256.0, kLimit * 256.0);
    t.Y[i] = ClampToI64(t.v[i]->y * 256.0, kLimit * 256.0);
  }
  const int64_t area2 = (t.X[1] - t.X[0]) * (t.Y[2] - t.Y[0]) - (t.X[2] - t.X[0]) * (t.Y[1] - t.Y[0]);
  if (area2 == 0) return false;
  if (area2 < 0) {
    std::swap(t.X[1], t.X[2]);
    std::swap(t.Y[1], t.Y[2]);
    std::swap(t.v[1], t.v[2]);
  }
  return true;
}

// The planes of attributes over the snapped positions, relative to the first vertex.
struct Planes {
  double x0, y0, x1, y1, x2, y2, area;
  explicit Planes(const SnappedTriangle& t)
      : x0(t.X[0] / 256.0),
        y0(t.Y[0] / 256.0),
        x1(t.X[1] / 256.0 - x0),
        y1(t.Y[1] / 256.0 - y0),
        x2(t.X[2] / 256.0 - x0),
        y2(t.Y[2] / 256.0 - y0),
        area(x1 * y2 - x2 * y1) {}
  // The change per pixel along x and y of an attribute with these values at the three vertices.
  void Steps(double a0, double a1, double a2, double* ddx, double* ddy) const {
    *ddx = ((a1 - a0) * y2 - (a2 - a0) * y1) / area;
    *ddy = ((a2 - a0) * x1 - (a1 - a0) * x2) / area;
  }
};

// The attributes at the first vertex with their steps along x (base) and along y (gy); the colour planes
// only when they vary.
void SetUpAttributes(const Planes& pl, const SnappedTriangle& t, bool perspective, bool flat, SpanAttrs& base,
                     SpanAttrs& gy) {
  const Vertex* const* v = t.v;
  double w[3], U[3], V[3];
  for (int i = 0; i < 3; ++i) {
    w[i] = perspective ? v[i]->rhw : 1.0;
    U[i] = v[i]->u * w[i];
    V[i] = v[i]->v * w[i];
  }
  base.u = U[0];
  base.v = V[0];
  base.w = w[0];
  base.z = v[0]->z;
  pl.Steps(U[0], U[1], U[2], &base.du, &gy.du);
  pl.Steps(V[0], V[1], V[2], &base.dv, &gy.dv);
  pl.Steps(w[0], w[1], w[2], &base.dw, &gy.dw);
  pl.Steps(v[0]->z, v[1]->z, v[2]->z, &base.dz, &gy.dz);
  if (flat) return;
  double c[3][4], s[3][3];
  for (int i = 0; i < 3; ++i) {
    Unpack4(v[i]->diffuse, c[i]);
    Unpack3(v[i]->specular, s[i]);
  }
  for (int k = 0; k < 4; ++k) {
    base.c[k] = c[0][k];
    pl.Steps(c[0][k], c[1][k], c[2][k], &base.dc[k], &gy.dc[k]);
  }
  for (int k = 0; k < 3; ++k) {
    base.sp[k] = s[0][k];
    pl.Steps(s[0][k], s[1][k], s[2][k], &base.dsp[k], &gy.dsp[k]);
  }
}

// The level of detail, found only where it can pick another level or another filter (0 otherwise).
double LevelOfDetail(const State& st, const Planes& pl, const SnappedTriangle& t) {
  const bool matters = st.texture && st.texture->count > 0 &&
                       ((st.texture->count > 1 && st.mipFilter != D3DTFP_NONE) ||
                        (st.magFilter != D3DTFG_POINT) != (st.minFilter != D3DTFN_POINT));
  if (!matters) return 0;
  const Vertex* const* v = t.v;
  double dudx, dudy, dvdx, dvdy;
  pl.Steps(v[0]->u, v[1]->u, v[2]->u, &dudx, &dudy);
  pl.Steps(v[0]->v, v[1]->v, v[2]->v, &dvdx, &dvdy);
  const double W = st.texture->levels[0].width, H = st.texture->levels[0].height;
  const double rho = std::max(std::hypot(dudx * W, dvdx * H), std::hypot(dudy * W, dvdy * H));
  return rho > 0 ? std::log2(rho) : 0;
}

// An edge bounds a row at floor(C / (256 dy)) (right edges) or ceil(C / (256 dy)) (left edges), where C
// grows by 256 dx a row. The quotient is stepped with its remainder, so only the first row divides.
struct Edge {
  int64_t dy = 0, C = 0, q = 0, r = 0, D = 1, dq = 0, dr = 0, dC = 0;
  // The edge from vertex a to vertex b at row `row`, with the top-left rule's bias.
  void SetUp(const SnappedTriangle& t, int a, int b, int row) {
    const int64_t dx = t.X[b] - t.X[a];
    dy = t.Y[b] - t.Y[a];
    const bool topLeft = dy < 0 || (dy == 0 && dx > 0);
    const int64_t bias = topLeft ? 0 : 1;
    // A left edge's ceil(C / (256 dy)) with dy < 0 is -floor(C / (256 |dy|)).
    D = 256 * (dy < 0 ? -dy : dy);
    dC = dx * 256;
    if (dy != 0) {
      dq = FloorDiv(dC, D);
      dr = dC - dq * D;
    }
    Start(dx * (static_cast<int64_t>(row) * 256 - t.Y[a]) + dy * t.X[a] - bias);
  }
  void Start(int64_t c) {
    C = c;
    if (dy == 0) return;
    q = FloorDiv(c, D);
    r = c - q * D;
  }
  // On to the next row.
  void Step() {
    C += dC;
    if (dy == 0) return;
    // Without a branch: whether the remainder wraps follows the edge's slope, which no predictor learns.
    r += dr;
    const int64_t wrap = -static_cast<int64_t>(r >= D);
    r -= D & wrap;
    q += dq - wrap;
  }
};

// The pixels [lo, hi] of the current row inside all three edges and the scissor; none when lo > hi.
inline void RowSpan(const Edge (&edges)[3], const Rect& scissor, int64_t& lo, int64_t& hi) {
  lo = scissor.left;
  hi = scissor.right - 1;
  for (const Edge& e : edges) {
    if (e.dy > 0) {
      hi = std::min(hi, e.q);
    } else if (e.dy < 0) {
      lo = std::max(lo, -e.q);
    } else if (e.C < 0) {
      lo = hi + 1;
    }
  }
}

}  // namespace

void MarkUniform(Texture& t) {
  // A lerp of equal values is the value, so a texture of one colour samples as that colour everywhere.
  constexpr int kMostTexels = 1024;
  t.uniform = false;
  int texels = 0;
  for (int i = 0; i < t.count; ++i) texels += t.levels[i].width * t.levels[i].height;
  if (t.count == 0 || texels > kMostTexels) return;
  // As the samplers read a texel: X8R8G8B8 ones come out opaque.
  auto read = [](const Level& l, int x, int y) {
    const uint32_t v = Texel(l, x, y);
    return IsDirect32(l) && l.codec.kind == FormatKind::X8R8G8B8 ? v | 0xFF000000u : v;
  };
  const uint32_t value = read(t.levels[0], 0, 0);
  // Most textures differ between a corner and the middle: those are told at once.
  for (int i = 0; i < t.count; ++i) {
    const Level& l = t.levels[i];
    if (read(l, l.width / 2, l.height / 2) != value || read(l, l.width - 1, l.height - 1) != value) return;
  }
  for (int i = 0; i < t.count; ++i) {
    const Level& l = t.levels[i];
    for (int y = 0; y < l.height; ++y) {
      if (IsDirect32(l)) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(l.bits + static_cast<ptrdiff_t>(y) * l.pitch);
        const uint32_t force = l.codec.kind == FormatKind::X8R8G8B8 ? 0xFF000000u : 0;
        for (int x = 0; x < l.width; ++x)
          if ((row[x] | force) != value) return;
      } else {
        for (int x = 0; x < l.width; ++x)
          if (read(l, x, y) != value) return;
      }
    }
  }
  t.uniform = true;
  t.uniformTexel = value;
}

bool FindAlphaSpans(const Level& l, uint16_t* out) {
  if (l.width > 0xFFFF || l.width < 0 || l.height < 0) return false;
  const bool opaque = IsDirect32(l) && l.codec.kind == FormatKind::X8R8G8B8;
  for (int y = 0; y < l.height; ++y) {
    uint16_t* s = out + static_cast<ptrdiff_t>(kAlphaSpanWords) * y;
    int first = 0, end = opaque ? l.width : 0, gapFirst = 0, gapEnd = 0;
    if (!opaque) {
      // One pass along the row: the first and last texels with alpha, and the widest clear run between.
      // A picture's rows are mostly long clear or opaque stretches: eight texels of 32-bit ARGB whose
      // alphas are all clear or all set are passed at once.
      const uint32_t* words =
          l.codec.kind == FormatKind::A8R8G8B8 && l.codec.bytes == 4
              ? reinterpret_cast<const uint32_t*>(l.bits + static_cast<ptrdiff_t>(y) * l.pitch)
              : nullptr;
      first = -1;
      int runStart = -1;
      for (int x = 0; x < l.width; ++x) {
        if (words && (x & 7) == 0 && x + 8 <= l.width) {
          uint32_t any = 0;
          int set = 0;
          for (int k = 0; k < 8; ++k) {
            any |= words[x + k];
            set += (words[x + k] >> 24) != 0;
          }
          if ((any >> 24) == 0) {
            if (runStart < 0) runStart = x;
            x += 7;
            continue;
          }
          // Eight set texels right after others: nothing but the end moves.
          if (set == 8 && runStart < 0 && first >= 0) {
            end = x + 8;
            x += 7;
            continue;
          }
        }
        if ((Texel(l, x, y) >> 24) == 0) {
          if (runStart < 0) runStart = x;
          continue;
        }
        if (first < 0) first = x;
        if (runStart > first && x - runStart > gapEnd - gapFirst) {
          gapFirst = runStart;
          gapEnd = x;
        }
        runStart = -1;
        end = x + 1;
      }
      if (first < 0) first = end = 0;
      if (gapEnd - gapFirst < kLeastAlphaGap) gapFirst = gapEnd = 0;
    }
    s[0] = static_cast<uint16_t>(first);
    s[1] = static_cast<uint16_t>(end);
    s[2] = static_cast<uint16_t>(gapFirst);
    s[3] = static_cast<uint16_t>(gapEnd);
  }
  return true;
}

bool HidesWhatIsUnder(const State& st, const Texture* texture, uint32_t diffuse, uint32_t specular) {
  if (st.zEnable) return false;
  if (!st.blend && !st.alphaTest) return true;
  // The stage's alpha, the only part of its output the blend and the alpha test look at, once with an
  // opaque texel and once with a clear one: a texture that is not known to be opaque must not matter.
  const bool opaqueTexture =
      !texture || texture->count <= 0 || (texture->uniform ? (texture->uniformTexel >> 24) == 0xFF : [&] {
        for (int i = 0; i < texture->count; ++i)
          if (texture->levels[i].codec.kind != FormatKind::X8R8G8B8) return false;
        return true;
      }());
  auto alphaWith = [&](uint32_t texel) {
    const uint32_t a1 = Arg(st.alphaArg1, diffuse, texel, st.textureFactor, specular) >> 24;
    const uint32_t a2 = Arg(st.alphaArg2, diffuse, texel, st.textureFactor, specular) >> 24;
    return OpChannel(st.alphaOp, a1, a2, diffuse >> 24);
  };
  const uint32_t alpha = alphaWith(0xFF000000u);
  if (!opaqueTexture && alphaWith(0) != alpha) return false;
  if (st.alphaTest && !Compare(st.alphaFunc, static_cast<float>(alpha), static_cast<float>(st.alphaRef))) return false;
  if (!st.blend) return true;
  // Source factors that read only the source; the destination's must then weigh it by nothing.
  switch (st.srcBlend) {
    case D3DBLEND_ZERO:
    case D3DBLEND_ONE:
    case D3DBLEND_SRCCOLOR:
    case D3DBLEND_INVSRCCOLOR:
    case D3DBLEND_SRCALPHA:
    case D3DBLEND_INVSRCALPHA:
      break;
    default:
      return false;
  }
  return st.destBlend == D3DBLEND_ZERO || (st.destBlend == D3DBLEND_INVSRCALPHA && alpha == 255);
}

namespace {

// A triangle set up to be drawn row by row, from its first row down. Its Prim points at its own state,
// so it stays where it is made.
struct TriangleRows {
  State st;
  Prim p;
  SpanAttrs base, gy;  // values at the plane's origin with x steps, and the y steps
  SpanAttrs a;         // Row's span: base's steps, the values at its first pixel
  double originX = 0, originY = 0;
  Edge edges[3];
  int rowStart = 0, rowEnd = -1, at = 0;
  bool perspective = false, flat = false, depth = false;

  TriangleRows() = default;
  TriangleRows(const TriangleRows&) = delete;
  TriangleRows& operator=(const TriangleRows&) = delete;

  // False when the triangle draws nothing.
  bool SetUp(const State& stIn, const Target& tg, const Vertex& va, const Vertex& vb, const Vertex& vc) {
    // Set up afresh: a thread's are used again and again.
    p = Prim{};
    base = gy = SpanAttrs{};
    st = stIn;
    st.scissor = EffectiveScissor(stIn, tg);
    if (st.scissor.Empty() || !tg.bits) return false;
    SnappedTriangle t;
    if (!Snap(va, vb, vc, t)) return false;
    const Vertex* const* v = t.v;
    const Planes pl(t);
    originX = pl.x0;
    originY = pl.y0;
    perspective = !(v[0]->rhw == v[1]->rhw && v[1]->rhw == v[2]->rhw);
    flat = !st.gouraud || (v[0]->diffuse == v[1]->diffuse && v[1]->diffuse == v[2]->diffuse &&
                           v[0]->specular == v[1]->specular && v[1]->specular == v[2]->specular);
    SetUpAttributes(pl, t, perspective, flat, base, gy);
    // Flat shading takes the first vertex as given, before any reordering.
    SetUpPrim(p, st, tg, LevelOfDetail(st, pl, t), perspective, flat, va.diffuse, va.specular);
    if (p.textureIsOutput && !p.constantSource && !perspective && p.pick.level1 < 0 && p.pick.linear &&
        !(st.zEnable && tg.z) && (!st.alphaTest || p.foldAlphaTest) && IsDirect32(tg.codec) && st.blend &&
        st.srcBlend == D3DBLEND_SRCALPHA && st.destBlend == D3DBLEND_INVSRCALPHA) {
      const Level& l0 = p.tex->levels[p.pick.level0];
      // The steps every span of the triangle takes (ChunkCoords finds the same).
      const double limit = 1073741824.0;
      p.exactBlend = IsDirect32(l0) && l0.codec.kind == FormatKind::A8R8G8B8 &&
                     ClampToI64(base.du * l0.width * 16777216.0, limit * 256.0) == (int64_t{1} << 24) &&
                     ClampToI64(base.dv * l0.height * 16777216.0, limit * 256.0) == 0;
    }
    // Rows outside the limit are left out; the edges of the first row drawn are found exactly, so every
    // row keeps its span.
    const int64_t ymin = std::min({t.Y[0], t.Y[1], t.Y[2]}), ymax = std::max({t.Y[0], t.Y[1], t.Y[2]});
    rowStart = static_cast<int>(std::max<int64_t>({CeilDiv(ymin, 256), st.scissor.top, st.limit.top}));
    rowEnd = static_cast<int>(std::min<int64_t>({FloorDiv(ymax, 256), st.scissor.bottom - 1, st.limit.bottom - 1}));
    const int64_t xmin = std::min({t.X[0], t.X[1], t.X[2]}), xmax = std::max({t.X[0], t.X[1], t.X[2]});
    if (rowStart > rowEnd || FloorDiv(xmax, 256) < st.limit.left || CeilDiv(xmin, 256) >= st.limit.right) return false;
    for (int i = 0; i < 3; ++i) edges[i].SetUp(t, i, (i + 1) % 3, rowStart);
    at = rowStart;
    depth = st.zEnable && tg.z;
    a = base;
    return true;
  }

  // Row y's pixels [x0, x0 + n), with their attributes in `a`; false when the row has none. Rows are
  // asked for in order, none before rowStart.
  bool Row(int y, int& x0, int& n) {
    for (; at < y; ++at)
      for (Edge& e : edges) e.Step();
    int64_t lo, hi;
    RowSpan(edges, st.scissor, lo, hi);
    if (lo > hi) return false;
    // a keeps base's steps; only the values at the span's first pixel change from row to row.
    const double ox = static_cast<double>(lo) - originX, oy = static_cast<double>(y) - originY;
    a.u = base.u + (base.du * ox + gy.du * oy);
    a.v = base.v + (base.dv * ox + gy.dv * oy);
    // w is read only by perspective spans, z only by the depth test.
    if (perspective) a.w = base.w + (base.dw * ox + gy.dw * oy);
    if (depth) a.z = base.z + (base.dz * ox + gy.dz * oy);
    if (!flat) {  // flat spans never read the colour planes
      for (int k = 0; k < 4; ++k) a.c[k] = base.c[k] + (base.dc[k] * ox + gy.dc[k] * oy);
      for (int k = 0; k < 3; ++k) a.sp[k] = base.sp[k] + (base.dsp[k] * ox + gy.dsp[k] * oy);
    }
    x0 = static_cast<int>(lo);
    n = static_cast<int>(hi - lo + 1);
    return true;
  }
};

// The mask's row of tiles under the current row, looked up once for the rows it covers.
struct MaskRow {
  int row = -1;
  bool live = false;
  uint32_t runBegin = 0, runEnd = 0;
};

// Draws a row's span of a triangle. The rows lie inside the scissor and the limit, the spans inside the
// scissor: a span in one chunk, inside the limit's columns and in tiles the mask lets through goes to
// ShadeChunk whole, as ShadeSpan would send it; any other takes ShadeSpan's way.
inline void DrawRowSpan(const Prim& p, MaskRow& m, int y, int x0, int n, const SpanAttrs& a) {
  const State& st = *p.st;
  if (n <= kChunk && x0 >= st.limit.left && x0 + n <= st.limit.right) {
    const TileMask* const mask = st.mask;
    if (!mask) {
      if (p.exactBlend)
        ShadeExactBlend(p, y, x0, n, a);
      else
        ShadeChunk(p, y, x0, 0, n, a);
      return;
    }
    const int row = y >> mask->shift;
    if (row != m.row) {
      m.row = row;
      m.live = row >= 0 && row < mask->rows && mask->rowAny[row];
      if (m.live && mask->runs) {
        m.runBegin = mask->runStart[row];
        m.runEnd = mask->runStart[row + 1];
      }
    }
    if (!m.live) return;
    if (mask->runs) {
      const int first = x0 >> mask->shift, last = (x0 + n - 1) >> mask->shift;
      if (first >= 0 && last < mask->cols) {
        bool whole = false;
        for (uint32_t i = m.runBegin; i < m.runEnd; ++i) {
          if (static_cast<int>(mask->runs[2 * i]) > first) break;
          whole = last < static_cast<int>(mask->runs[2 * i + 1]);
        }
        if (whole) {
          if (p.exactBlend)
            ShadeExactBlend(p, y, x0, n, a);
          else
            ShadeChunk(p, y, x0, 0, n, a);
          return;
        }
      }
    }
  }
  ShadeSpan(p, y, x0, n, a);
}

void DrawRows(TriangleRows& t) {
  MaskRow m;
  int x0, n;
  for (int y = t.rowStart; y <= t.rowEnd; ++y)
    if (t.Row(y, x0, n)) DrawRowSpan(t.p, m, y, x0, n, t.a);
}

// Whether n steps of d from x and from y give the same sample coordinates, AffineCoords::Narrow's
// rounding of them: the two planes of a quad's halves differ in bits below those.
bool SameSamples(int64_t x, int64_t y, int64_t d, int n) {
  const int64_t apart = x - y;
  if (apart == 0) return true;
  if (apart >= 65536 || apart <= -65536) return false;
  x += 32768;
  y += 32768;
  // Two numbers round alike when they agree above bit 16; the loop has no exit, to run in vectors.
  uint64_t differ = static_cast<uint64_t>(x ^ y);
  if (d != 0)
    for (int k = 1; k < n; ++k) differ |= static_cast<uint64_t>((x + k * d) ^ (y + k * d));
  return (differ >> 16) == 0;
}

// Whether two triangles' spans that meet on a row may be shaded as one span of the left one: affine,
// flat and without depth, they shade the same way, and a pixel's value then follows from its sample
// coordinates on level 0 alone, which DrawTrianglePair checks are the same either way.
bool ShadeAlike(const TriangleRows& x, const TriangleRows& y) {
  const Prim &a = x.p, &b = y.p;
  if (x.perspective || y.perspective || !x.flat || !y.flat || x.depth || y.depth) return false;
  if (a.tex != b.tex || a.flatDiffuse != b.flatDiffuse || a.flatSpecular != b.flatSpecular ||
      a.constantSource != b.constantSource || a.constant != b.constant || a.textureIsOutput != b.textureIsOutput ||
      a.modulateFlat != b.modulateFlat || a.foldAlphaTest != b.foldAlphaTest || a.zeroAlphaFree != b.zeroAlphaFree ||
      a.opaqueCopy != b.opaqueCopy || a.shortSpans != b.shortSpans || a.narrowsToAlpha != b.narrowsToAlpha ||
      a.exactBlend != b.exactBlend)
    return false;
  if (!a.tex) return true;
  // A second level is sampled from the span's own attributes, not from level 0's coordinates.
  return a.pick.level0 == b.pick.level0 && a.pick.level1 < 0 && b.pick.level1 < 0 && a.pick.linear == b.pick.linear;
}

}  // namespace

// A thread's triangles are set up in the same place each time, not on the stack: there, next to the
// buffers a span is shaded in, reading them back after each span made a quad's rows a third slower.
void DrawTriangle(const State& stIn, const Target& tg, const Vertex& va, const Vertex& vb, const Vertex& vc) {
  static thread_local TriangleRows t;
  if (t.SetUp(stIn, tg, va, vb, vc)) DrawRows(t);
}

int DrawTrianglePair(const State& state, const Target& tg, const Vertex* first, const Vertex* second) {
  static thread_local TriangleRows A, B;
  const bool drawA = A.SetUp(state, tg, first[0], first[1], first[2]);
  const bool drawB = B.SetUp(state, tg, second[0], second[1], second[2]);
  if (!drawA || !drawB || !ShadeAlike(A, B)) {
    if (drawA) DrawRows(A);
    if (drawB) DrawRows(B);
    return 0;
  }
  // Row by row, the first's span before the second's: every pixel still takes the first's draw before
  // the second's, as when they are drawn one after the other.
  MaskRow m;
  int once = 0;
  const int top = std::min(A.rowStart, B.rowStart), bottom = std::max(A.rowEnd, B.rowEnd);
  for (int y = top; y <= bottom; ++y) {
    int xa = 0, na = 0, xb = 0, nb = 0;
    const bool hasA = y >= A.rowStart && y <= A.rowEnd && A.Row(y, xa, na);
    const bool hasB = y >= B.rowStart && y <= B.rowEnd && B.Row(y, xb, nb);
    const bool aLeft = xa + na == xb;
    if (hasA && hasB && na + nb <= kChunk && (aLeft || xb + nb == xa)) {
      TriangleRows& L = aLeft ? A : B;
      TriangleRows& R = aLeft ? B : A;
      const int xl = aLeft ? xa : xb, nl = aLeft ? na : nb;
      bool meet = true;
      if (L.p.tex) {
        const AffineCoords cl = ChunkCoords(L.p, L.a, 0).From(nl), cr = ChunkCoords(R.p, R.a, 0);
        const int nr = na + nb - nl;
        meet = cl.dS == cr.dS && cl.dT == cr.dT && SameSamples(cl.S, cr.S, cr.dS, nr) &&
               SameSamples(cl.T, cr.T, cr.dT, nr);
      }
      if (meet) {
        DrawRowSpan(L.p, m, y, xl, na + nb, L.a);
        ++once;
        continue;
      }
    }
    if (hasA) DrawRowSpan(A.p, m, y, xa, na, A.a);
    if (hasB) DrawRowSpan(B.p, m, y, xb, nb, B.a);
  }
  return once;
}

void DrawLine(const State& stIn, const Target& tg, const Vertex& va, const Vertex& vb) {
  State st = stIn;
  st.scissor = EffectiveScissor(stIn, tg);
  if (st.scissor.Empty() || !tg.bits) return;
  if (!std::isfinite(va.x) || !std::isfinite(va.y) || !std::isfinite(vb.x) || !std::isfinite(vb.y)) return;
  const double dx = double(vb.x) - va.x, dy = double(vb.y) - va.y;
  const bool flat = !st.gouraud || (va.diffuse == vb.diffuse && va.specular == vb.specular);
  Prim p;
  SetUpPrim(p, st, tg, 0.0, false, flat, va.diffuse, va.specular);
  double ca[4], cb[4], sa[3], sb[3];
  Unpack4(va.diffuse, ca);
  Unpack4(vb.diffuse, cb);
  Unpack3(va.specular, sa);
  Unpack3(vb.specular, sb);
  // Attributes at parameter t along the line, and their change per unit of t.
  auto at = [&](double t, double dt) {
    SpanAttrs a;
    a.u = va.u + (vb.u - va.u) * t;
    a.v = va.v + (vb.v - va.v) * t;
    a.z = va.z + (vb.z - va.z) * t;
    a.du = (vb.u - va.u) * dt;
    a.dv = (vb.v - va.v) * dt;
    a.dz = (vb.z - va.z) * dt;
    for (int k = 0; k < 4; ++k) {
      a.c[k] = ca[k] + (cb[k] - ca[k]) * t;
      a.dc[k] = (cb[k] - ca[k]) * dt;
    }
    for (int k = 0; k < 3; ++k) {
      a.sp[k] = sa[k] + (sb[k] - sa[k]) * t;
      a.dsp[k] = (sb[k] - sa[k]) * dt;
    }
    return a;
  };
  constexpr double kLimit = 1048576.0;
  auto pixel = [&](double c) { return static_cast<int64_t>(std::floor(std::clamp(c, -kLimit, kLimit) + 0.5)); };
  if (std::fabs(dx) >= std::fabs(dy)) {
    const int64_t c0 = pixel(va.x), c1 = pixel(vb.x);
    if (c0 == c1) return;
    if (dy == 0) {
      // Horizontal: one span over [c0, c1) or, drawn leftwards, (c1, c0].
      const int64_t first = c0 < c1 ? c0 : c1 + 1, last = c0 < c1 ? c1 - 1 : c0;
      const int64_t y = pixel(va.y);
      if (y < st.scissor.top || y >= st.scissor.bottom) return;
      const int64_t lo = std::max<int64_t>(first, st.scissor.left), hi = std::min<int64_t>(last, st.scissor.right - 1);
      if (lo > hi) return;
      SpanAttrs a = at((lo - va.x) / dx, 1.0 / dx);
      ShadeSpan(p, static_cast<int>(y), static_cast<int>(lo), static_cast<int>(hi - lo + 1), a);
      return;
    }
    const int64_t step = c1 > c0 ? 1 : -1;
    for (int64_t c = c0; c != c1; c += step) {
      if (c < st.scissor.left || c >= st.scissor.right) continue;
      const double t = (c - va.x) / dx;
      const int64_t y = pixel(va.y + t * dy);
      if (y < st.scissor.top || y >= st.scissor.bottom) continue;
      ShadeSpan(p, static_cast<int>(y), static_cast<int>(c), 1, at(t, 0));
    }
    return;
  }
  const int64_t r0 = pixel(va.y), r1 = pixel(vb.y);
  if (r0 == r1) return;
  const int64_t step = r1 > r0 ? 1 : -1;
  for (int64_t r = r0; r != r1; r += step) {
    if (r < st.scissor.top || r >= st.scissor.bottom) continue;
    const double t = (r - va.y) / dy;
    const int64_t x = pixel(va.x + t * dx);
    if (x < st.scissor.left || x >= st.scissor.right) continue;
    ShadeSpan(p, static_cast<int>(r), static_cast<int>(x), 1, at(t, 0));
  }
}

void DrawPoint(const State& stIn, const Target& tg, const Vertex& va) {
  State st = stIn;
  st.scissor = EffectiveScissor(stIn, tg);
  if (st.scissor.Empty() || !tg.bits) return;
  if (!std::isfinite(va.x) || !std::isfinite(va.y)) return;
  const double x = std::floor(va.x + 0.5), y = std::floor(va.y + 0.5);
  if (x < st.scissor.left || x >= st.scissor.right || y < st.scissor.top || y >= st.scissor.bottom) return;
  Prim p;
  SetUpPrim(p, st, tg, 0.0, false, true, va.diffuse, va.specular);
  SpanAttrs a;
  a.u = va.u;
  a.v = va.v;
  a.z = va.z;
  ShadeSpan(p, static_cast<int>(y), static_cast<int>(x), 1, a);
}

void DrawPrimitive(const State& st, const Target& tg, uint32_t vertices, const Vertex* v) {
  if (vertices == 3)
    DrawTriangle(st, tg, v[0], v[1], v[2]);
  else if (vertices == 2)
    DrawLine(st, tg, v[0], v[1]);
  else
    DrawPoint(st, tg, v[0]);
}

}  // namespace pdx::raster
