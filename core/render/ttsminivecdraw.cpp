// TTsMiniVecDraw: outline decoding, edge tables, 4 x 4 scan conversion, span output and the glyph cache.
#include "core/render/ttsminivecdraw.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/base/debuglog.h"
#include "core/base/tcolor.h"
#include "core/render/tminivecfont.h"

namespace {

// Turns glyph outlines into one-pixel-high horizontal spans whose alpha follows coverage, and
// sends them to a line sink, a capture buffer or a locked 32-bit target. BeginText sets the origin
// and destination, DrawOutline handles each glyph, and EndText flushes the batch and unlocks. A
// glyph is either replayed from the cache or decoded into edges, sampled four times a pixel each
// way, and recorded as it is emitted. Scale, stroke, slant and rotation are read at each
// DrawOutline, so they are set beforehand. Edge, bucket and coverage tables are shared by all
// glyphs, so each glyph must leave the buckets and coverage empty.
TTsMiniVecDraw* g_installed = nullptr;
// Counts the rasterisers constructed; the first takes serial 1.
uint64_t g_serials = 0;

// Floats from outlines and clients are clamped before they become integers, so a wild scale
// or position cannot make a conversion undefined.
constexpr float kIntLimit = 1.0e8f;

float Clamped(float v) {
  if (!(v > -kIntLimit)) return -kIntLimit;  // also NaN
  if (v > kIntLimit) return kIntLimit;
  return v;
}

// Drops the fraction towards zero, so -0.7 becomes 0; code that needs the row below zero uses
// RowOf.
int Trunc(float v) { return static_cast<int>(Clamped(v)); }

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
int RoundAway(float v) {
  const float c = Clamped(v);
  return static_cast<int>(c < 0.0f ? c - 0.5f : c + 0.5f);
}

// Row of a y: rows below zero are one further down, as the bucket layout expects.
int RowOf(float y) { return y >= 0.0f ? Trunc(y) : Trunc(y - 1.0f); }

// The low byte comes first, and reading by bytes means the outline needs no alignment. Bytes 0x80
// 0xFF give -128, which Decode turns into -1.0.
int16_t ReadS16(const uint8_t* p) { return static_cast<int16_t>(uint16_t(p[0] | (p[1] << 8))); }

uint32_t FloatBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// FNV-1a over the outline's commands up to its end (or the first byte that is no command).
uint64_t Fingerprint(const uint8_t* outline) {
  // Operand bytes for commands 0 to 8, with -1 for a byte that ends the walk. The counts have to
  // agree with how far Decode steps, or the hash would read other bytes than the glyph uses.
  static const int kOperands[9] = {-1, 0, 1, 1, 4, 4, 8, 3, 0};
  uint64_t hash = 1469598103934665603ull;
  const uint8_t* p = outline;
  for (;;) {
    const uint8_t command = *p;
    const int operands = command <= 8 ? kOperands[command] : -1;
    const int take = operands < 0 ? 1 : 1 + operands;
    for (int i = 0; i < take; ++i) hash = (hash ^ p[i]) * 1099511628211ull;
    if (operands < 0 || command == TMiniVecFont::kCmdEnd) return hash;
    p += take;
  }
}

}  // namespace

// An installed rasteriser wins. The fallback is built on the first call that finds none and then
// stays until the program ends.
TTsMiniVecDraw& TTsMiniVecDraw::Shared() {
  if (g_installed != nullptr) return *g_installed;
  static std::unique_ptr<TTsMiniVecDraw> fallback = std::make_unique<TTsMiniVecDraw>();
  return *fallback;
}

// The pointer is borrowed, not owned. The destructor clears it, so an installed rasteriser may be
// destroyed without being uninstalled first.
void TTsMiniVecDraw::SetShared(TTsMiniVecDraw* rasteriser) { g_installed = rasteriser; }

TTsMiniVecDraw::TTsMiniVecDraw()
    : m_vertices(256), m_edges(512), m_buckets(4096, -1), m_cacheHeads(kCacheBuckets, -1) {
  // Four ramp slots serve 256 colour indices. The stroke layers use 255 and 254 in slots 0 and 1,
  // index 1 has slot 3, and the remaining indices share slot 2.
  for (int i = 0; i < 256; ++i) m_slotOf[i] = 2;
  m_slotOf[255] = 0;
  m_slotOf[254] = 1;
  m_slotOf[0] = 2;
  m_slotOf[1] = 3;
  // SendCoverage can write one place past a right column of kCoverageColumns, which is why there
  // are two extra entries.
  for (auto& buffer : m_coverage) buffer.assign(kCoverageColumns + 2, 0);
  // First beyond last marks the column range as empty, so the first min and max in SendCoverage
  // set it.
  m_firstColumn = kCoverageColumns + 1;
  m_lastColumn = -1;
  m_serial = ++g_serials;
}

TTsMiniVecDraw::~TTsMiniVecDraw() {
  // This can still flush spans to the sink or target, so those have to outlive the rasteriser or
  // text has to be ended earlier.
  EndText();
  if (g_installed == this) g_installed = nullptr;
}

// Floats are compared by their bits, so a NaN matches itself and a key holding one can still be
// found. The fingerprint catches an outline whose bytes changed at the same address.
bool TTsMiniVecDraw::CacheKey::SameAs(const CacheKey& o) const {
  return outline == o.outline && fingerprint == o.fingerprint && phaseX == o.phaseX && phaseY == o.phaseY &&
         FloatBits(hScale) == FloatBits(o.hScale) && FloatBits(vScale) == FloatBits(o.vScale) &&
         FloatBits(stroke0) == FloatBits(o.stroke0) && FloatBits(stroke1) == FloatBits(o.stroke1) &&
         slant == o.slant && FloatBits(cosine) == FloatBits(o.cosine) && FloatBits(sine) == FloatBits(o.sine);
}

namespace {

uint32_t ScaledAlpha(uint32_t own, float alphaFactor) {
  float scaled = float(own) * alphaFactor;
  // The range is forced before the conversion because a negative, NaN or oversized float has no
  // defined unsigned value. The negated test catches NaN.
  if (!(scaled > 0.0f)) scaled = 0.0f;
  if (scaled > 65535.0f) scaled = 65535.0f;
  return uint32_t(scaled) & 0xFF;
}

// Sixteen samples fill a pixel, and step is the sample count less one. Eight samples weigh 128,
// and sixteen weigh 256, so that the shift by 8 returns the full alpha.
uint32_t RampWeight(int step) { return step <= 15 ? uint32_t(16 * (step + 1)) : 255u; }

}  // namespace

void TTsMiniVecDraw::SetColor(int index, const TVec4& colour, float alphaFactor) {
  const int i = index & 0xFF;
  TColor packed;
  packed.SetFromFloats(colour);
  const uint32_t alpha = ScaledAlpha(packed.GetAlpha(), alphaFactor);
  const uint32_t rgb = packed.GetRaw() & 0x00FFFFFFu;
  static const uint32_t kSmallWeights[4] = {17, 40, 73, 128};
  for (int s = 0; s < 4; ++s) m_smallRamp[i][s] = rgb | (((kSmallWeights[s] * alpha) >> 8) << 24);
  // Indices that share a slot overwrite each other's ramp, so the latest SetColor decides what the
  // slot paints.
  const int slot = m_slotOf[i];
  // The alpha is stored before the factor is applied. It travels in the span weights, from which
  // RampAlpha can work out the alpha for another factor.
  m_slotAlpha[slot] = uint8_t(packed.GetAlpha());
  for (int m = 0; m < 32; ++m) m_ramp[slot][m] = rgb | (((RampWeight(m) * alpha) >> 8) << 24);
}

// Unpacks what EmitCoverage and Replay pack: the low five bits are the ramp step and the next
// eight the colour's own alpha. Weight 8175 is step 15 with alpha 255, which at factor 0.5 gives
// 127.
uint32_t TTsMiniVecDraw::RampAlpha(uint16_t weight, float alphaFactor) {
  return (RampWeight(weight & 31) * ScaledAlpha(uint32_t(weight >> 5) & 0xFF, alphaFactor)) >> 8;
}

// Coverage counts from 1 while the ramp counts from 0. Anything out of range gives 0, which is
// fully transparent.
uint32_t TTsMiniVecDraw::GetRampColor(int slot, int coverage) const {
  if (slot < 0 || slot > 3 || coverage < 1 || coverage > 32) return 0;
  return m_ramp[slot][coverage - 1];
}

uint32_t TTsMiniVecDraw::GetSmallRampColor(int index, int step) const {
  if (step < 0 || step > 3) return 0;
  return m_smallRamp[index & 0xFF][step];
}

// AddSpan receives positions with these offsets already added, and BlendBatch subtracts the
// current ones. Changing them while spans for a locked target are batched would therefore shift
// those spans.
void TTsMiniVecDraw::SetLineOffsets(float startX, float endX, float y) {
  m_startXOffset = startX;
  m_endXOffset = endX;
  m_yOffset = y;
}

bool TTsMiniVecDraw::BeginText(float x, float y, const TTextTargetRef& target) {
  if (!target && m_sink != nullptr) {
    // A capture's owner empties the texture stage once, before it sends the spans.
    if (m_capture != nullptr)
      m_captureUnbound = true;
    else
      m_sink->UnbindTexture();
  }
  m_originX = Trunc(x);
  m_originY = Trunc(y);
  // The quarter-pixel part of the position: 10.75 gives origin 10 and phase 3. For -0.25 the
  // origin is 0 and the phase -1, and DrawOutline's floor shift turns that into pixel -1, phase 3.
  m_phaseOriginX = Trunc(4.0f * x) % 4;
  m_phaseOriginY = Trunc(4.0f * y) % 4;
  // The same target stays locked from one text to the next. One that was refused also stays held,
  // so it keeps returning false and is tried again only after EndText.
  if (target == m_target) return !m_target || m_locked;
  EndText();  // spans still batched belong to what was held, the screen included
  if (!target) return true;
  m_target = target;
  m_pixels = TLockedPixels();
  m_locked = m_target->Lock(m_pixels);
  // Rows are addressed with four bytes a pixel, so a pitch shorter than the width would let
  // blending run into the next row.
  if (m_locked && (m_pixels.pixels == nullptr || m_pixels.format != TLockedPixels::kBgra32 ||
                   m_pixels.width < 0 || m_pixels.height < 0 || m_pixels.pitch < m_pixels.width * 4)) {
    DebugLog("Text target refused: its locked pixels are not a 32-bit buffer");
    m_target->Unlock();
    m_locked = false;
  } else if (!m_locked) {
    DebugLog("Text target could not be locked: its text is not drawn");
  }
  return m_locked;
}

void TTsMiniVecDraw::DropTarget() {
  if (m_target && m_locked) {
    m_target->Unlock();
    // The sink is told after the unlock, and only when the pixels had really been open for
    // writing.
    if (m_sink != nullptr) m_sink->InvalidateWindows();
  }
  m_target.reset();
  m_locked = false;
  m_pixels = TLockedPixels();
}

void TTsMiniVecDraw::EndText() {
  // The flush has to come first: a batch for a target is blended into pixels that are valid only
  // while the lock is held.
  FlushBatch();
  DropTarget();
}

// A null output ends capturing and drops the weights too. Both vectors are kept by pointer and
// filled at each flush, so they must live until EndCapture. Two vertices and one weight are stored
// for each span.
void TTsMiniVecDraw::BeginCapture(std::vector<TSpanVertex>* out, std::vector<uint16_t>* weights) {
  FlushBatch();  // what was batched before belongs to the screen, not to the capture
  m_capture = out;
  m_captureWeights = out != nullptr ? weights : nullptr;
  m_captureUnbound = false;
  if (m_capture != nullptr) m_capture->clear();
  if (m_captureWeights != nullptr) m_captureWeights->clear();
}

// Returns whether some BeginText wanted the texture stage emptied, so the caller can do that
// before it sends the captured spans.
bool TTsMiniVecDraw::EndCapture() {
  FlushBatch();
  m_capture = nullptr;
  m_captureWeights = nullptr;
  const bool unbound = m_captureUnbound;
  m_captureUnbound = false;
  return unbound;
}

void TTsMiniVecDraw::SendLineList(const TSpanVertex* vertices, int count) {
  if (m_sink == nullptr || vertices == nullptr || count < 2) return;
  // The normal capacity only bounds the rasteriser's own buffer; a reduced one stands for a device
  // that drops lines from long lists, so it bounds each draw too.
  const int piece = DrawPiece(count);
  for (int at = 0; at < count; at += piece) m_sink->DrawLineList(vertices + at, std::min(piece, count - at));
}

// The heads are indexes into the key list and the keys hold indexes into the span list, so all
// three are emptied together.
void TTsMiniVecDraw::FlushGlyphCache() {
  std::fill(m_cacheHeads.begin(), m_cacheHeads.end(), -1);
  m_keys.clear();
  m_spans.clear();
  m_recording = false;
}

void TTsMiniVecDraw::DrawOutline(const uint8_t* outline, int penX, int penY) {
  if (outline == nullptr) return;
  // The pen counts in quarter pixels. The sum is made in float so that it cannot overflow an int
  // before it is clamped. A pen of 7 with phase 3 gives 10, which is pixel 2 and phase 2.
  const int px = int(Clamped(float(penX) + float(m_phaseOriginX)));
  const int py = int(Clamped(float(penY) + float(m_phaseOriginY)));
  m_glyphPixelX = px >> 2;
  m_phaseX = px & 3;
  const int phaseY = py & 3;

  // The whole cache is dropped at a limit, and only before the lookup, so no index can go stale
  // while a glyph is being recorded.
  if (m_spans.size() > m_maxSpans || m_keys.size() >= m_maxGlyphs) FlushGlyphCache();
  // Colours are not part of the key: cached spans hold a slot and a coverage step, and Replay
  // takes the colour from the ramps as they then stand.
  CacheKey key{outline, Fingerprint(outline), uint8_t(m_phaseX), uint8_t(phaseY), horizontalScale, verticalScale,
               strokeWidth[0], strokeWidth[1], slant, rotationCos, rotationSin};
  const size_t bucket = reinterpret_cast<uintptr_t>(outline) % kCacheBuckets;
  for (int e = m_cacheHeads[bucket]; e >= 0; e = m_keys[size_t(e)].next) {
    if (m_keys[size_t(e)].key.SameAs(key)) {
      Replay(m_keys[size_t(e)].firstSpan, py);
      return;
    }
  }
  // The entry goes in before conversion because the current end of the span list is where this
  // glyph's spans will start.
  m_keys.push_back(CacheEntry{key, m_spans.size(), m_cacheHeads[bucket]});
  m_cacheHeads[bucket] = int(m_keys.size() - 1);
  m_recording = true;
  ++m_scanConversions;

  // A turned outline's height comes from its width too (an upright underline is as tall as the
  // line was long); the slant widens what turns.
  const float width = std::fabs(horizontalScale) + std::fabs(slant * verticalScale);
  float rows = std::fabs(rotationCos * verticalScale) + std::fabs(rotationSin) * width + 1.0f;
  if (!(rows < 1024.0f)) rows = 1024.0f;  // rows beyond are clipped away
  // Outline coordinates reach about 256 either way before scaling, and the buckets are split
  // evenly above and below the baseline. An upright vertical scale of 20 gives 21 rows, 21504
  // buckets and an offset of 10752, well beyond the 5120 that y can reach.
  const int needed = int(rows) * 1024;
  if (needed > int(m_buckets.size())) {
    size_t capacity = m_buckets.size();
    while (capacity < size_t(needed)) capacity *= 2;
    m_buckets.assign(capacity, -1);
  }
  m_bucketsInUse = needed;
  m_bucketOffset = needed / 2;

  Decode(outline);
  const bool whole = ScanConvert(py);
  if (m_recording) {
    // Coverage 255 ends the glyph in the span list. Real entries hold 0 to 31, so the two cannot
    // be confused.
    m_spans.push_back(SpanRecord{0, 0, 0, 255, 0});
    m_recording = false;
  }
  if (!whole) {
    // Spans cut to this target would replay wrong anywhere else: the glyph is not kept.
    const CacheEntry& entry = m_keys.back();
    // The newest entry is the head of its chain and owns the tail of the span list, so it can be
    // undone by restoring the old head and cutting the tail. The entry is read before it is
    // popped.
    m_cacheHeads[bucket] = entry.next;
    m_spans.resize(entry.firstSpan);
    m_keys.pop_back();
  }
}

// False means the limits are not known, and ScanConvert then walks the whole glyph. A target that
// is not locked gives this answer.
bool TTsMiniVecDraw::VisibleRows(int& top, int& bottom) {
  if (m_target) {
    if (!m_locked) return false;
    top = 0;
    bottom = m_pixels.height;
    return true;
  }
  if (m_sink == nullptr) {
    // Screen spans without a sink are dropped: no row shows.
    top = bottom = 0;
    return true;
  }
  return m_sink->GetVisibleRows(top, bottom);
}

void TTsMiniVecDraw::Decode(const uint8_t* outline) {
  // When AddEdge has to enlarge its table it discards the edges and asks for a restart, and the
  // outline is then decoded again from its first byte.
  do {
    m_restart = false;
    m_edgeCount = 0;
    // Bucket layouts reach past a million rows: the bounds start beyond any of them.
    m_firstBucket = INT_MAX;
    m_lastBucket = -1;
    int colourCounter = 0;
    // Layers 0 and 1 belong to the strokes that Segment adds, so fills start at 2.
    int layer = 2;
    int base = 0;
    uint8_t fillA = 0, fillB = 0;
    SetColor(0, TVec4(0, 0, 0, 0), 1.0f);
    float cx = 0.0f, cy = 0.0f;
    const uint8_t* p = outline;
    bool done = false;
    while (!done) {
      const uint8_t command = *p++;
      switch (command) {
        case TMiniVecFont::kCmdNewLayer:
          ++layer;
          // Fill numbers count from the colours defined before the layer began. After two colours
          // a new layer has base 2, so fill 1 means index 3; fill 0 stays 0, no fill.
          base = colourCounter;
          fillA = fillB = 0;
          break;
        case TMiniVecFont::kCmdFillA:
          fillA = *p == 0 ? 0 : uint8_t(*p + base);
          ++p;
          break;
        case TMiniVecFont::kCmdFillB:
          fillB = *p == 0 ? 0 : uint8_t(*p + base);
          ++p;
          break;
        case TMiniVecFont::kCmdMove:
          cx = ReadS16(p) / 128.0f;
          cy = ReadS16(p + 2) / 128.0f;
          p += 4;
          break;
        case TMiniVecFont::kCmdLine: {
          const float x = ReadS16(p) / 128.0f;
          const float y = ReadS16(p + 2) / 128.0f;
          p += 4;
          Segment(cx, cy, x, y, layer, fillA, fillB);
          cx = x;
          cy = y;
          break;
        }
        case TMiniVecFont::kCmdCurve: {
          const float qx = ReadS16(p) / 128.0f, qy = ReadS16(p + 2) / 128.0f;
          const float ex = ReadS16(p + 4) / 128.0f, ey = ReadS16(p + 6) / 128.0f;
          p += 8;
          float lx = cx, ly = cy;
          // The curve becomes three chords. From 0 with control 9 back to 0, the points are 4, 4
          // and 0; the last is the stored end itself, so the next segment joins without a rounding
          // gap.
          for (int k = 1; k <= 3; ++k) {
            float nx = ex, ny = ey;
            if (k < 3) {
              const float t = float(k) / 3.0f;
              nx = cx + 2.0f * t * (qx - cx) + t * t * (cx - 2.0f * qx + ex);
              ny = cy + 2.0f * t * (qy - cy) + t * t * (cy - 2.0f * qy + ey);
            }
            Segment(lx, ly, nx, ny, layer, fillA, fillB);
            lx = nx;
            ly = ny;
          }
          cx = ex;
          cy = ey;
          break;
        }
        case TMiniVecFont::kCmdColor:
          ++colourCounter;
          // The three bytes are red, green and blue. The first colour of a glyph gets index 1,
          // leaving 0 to mean none.
          SetColor(colourCounter, TVec4(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1.0f), 1.0f);
          p += 3;
          break;
        default:  // the end, or a byte that is no command: stop rather than read on
          done = true;
          break;
      }
    }
  } while (m_restart);
}

void TTsMiniVecDraw::Segment(float a, float b, float c, float d, int layer, uint8_t fillA, uint8_t fillB) {
  const float dx = c - a, dy = d - b;
  const float len = std::sqrt(dx * dx + dy * dy);
  // A first stroke width of zero also leaves out the second. Segments without length are skipped
  // because the offsets divide by the length.
  for (int k = 0; k < 2 && strokeWidth[k] != 0.0f && len > 0.0f; ++k) {
    // The width is turned into quarter pixels and divided by the scale that AddEdge will multiply
    // in. With both scales 8, width 1 gives an offset of 0.5, which ends up as one pixel on each
    // side.
    const float t = strokeWidth[k] * 4.0f;
    const float u = t / horizontalScale * dx / len;
    const float v = t / verticalScale * dy / len;
    // Six corners run once round the segment: two on each side and a point beyond each end, so
    // that neighbouring strokes overlap at the joints.
    const float corners[6][2] = {{a + v, b - u}, {a - u, b - v}, {a - v, b + u},
                                 {c - v, d + u}, {c + u, d + v}, {c + v, d - u}};
    for (int i = 0; i < 6; ++i) {
      const int j = (i + 1) % 6;
      AddEdge(corners[i][0], corners[i][1], corners[j][0], corners[j][1], k, 1, 0);
    }
  }
  AddEdge(a, b, c, d, layer, fillA, fillB);
}

void TTsMiniVecDraw::AddEdge(float x0, float y0, float x1, float y1, int layer, uint8_t fillA, uint8_t fillB) {
  // After a restart request the remaining edges of this pass are ignored, since the next pass adds
  // them all again.
  if (m_restart) return;
  if (m_edgeCount >= int(m_edges.size())) {
    size_t capacity = m_edges.size();
    while (capacity <= size_t(m_edgeCount)) capacity *= 2;
    m_edges.assign(capacity, Edge{});
    // The buckets hold indexes of the edges just discarded, so every one has to be emptied before
    // the next pass.
    std::fill(m_buckets.begin(), m_buckets.end(), -1);
    m_restart = true;
    return;
  }
  // Slant comes before scaling and rotation. Since y grows downwards, a point 3 above the baseline
  // moves 1 to the right.
  if (slant) {
    x0 -= y0 / 3.0f;
    x1 -= y1 / 3.0f;
  }
  x0 *= horizontalScale;
  x1 *= horizontalScale;
  y0 *= verticalScale;
  y1 *= verticalScale;
  if (rotationSin != 0.0f) {
    const float rx0 = x0 * rotationCos - y0 * rotationSin, ry0 = x0 * rotationSin + y0 * rotationCos;
    const float rx1 = x1 * rotationCos - y1 * rotationSin, ry1 = x1 * rotationSin + y1 * rotationCos;
    x0 = rx0;
    y0 = ry0;
    x1 = rx1;
    y1 = ry1;
  }
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
  bool swapped = false;
  // Edges are stored from top to bottom. The original direction is remembered because stroke
  // winding depends on it.
  if (y1 < y0) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    swapped = true;
  }
  uint8_t colour = fillA != 0 ? fillA : fillB;
  // For strokes the colour is only a direction mark: downward edges get 0 and count -1, upward
  // ones keep 1 and count +1.
  if (layer <= 1 && !swapped) colour = 0;
  const int upperRow = RowOf(y0);
  const int lowerRow = RowOf(y1);
  // An edge that stays inside one row crosses no sampling line. Leaving it out also keeps the
  // height above zero for the slope division in ScanConvert.
  if (upperRow == lowerRow) return;

  // Rows outside the buckets are never scanned: the edge is cut to the rows that are.
  int upper = upperRow + m_bucketOffset;
  int lower = lowerRow + m_bucketOffset;
  if (lower < 0 || upper >= m_bucketsInUse) return;
  // The upper end is moved along the edge to the first bucket, which keeps the slope. The lower
  // end needs no cut, as the walk stops at the last bucket.
  if (upper < 0) {
    const float top = float(-m_bucketOffset);
    x0 += (x1 - x0) * (top - y0) / (y1 - y0);
    y0 = top;
    upper = 0;
  }
  lower = std::min(lower, m_bucketsInUse - 1);

  Edge& edge = m_edges[size_t(m_edgeCount)];
  edge.xu = x0;
  edge.yu = y0;
  edge.xl = x1;
  edge.yl = y1;
  edge.colour = colour;
  edge.layer = uint8_t(std::min(layer, 3));
  edge.bucket = upper;
  // Edges of a bucket form a list linked by index, with the newest in front.
  edge.nextInBucket = m_buckets[size_t(upper)];
  m_buckets[size_t(upper)] = m_edgeCount;
  ++m_edgeCount;
  m_firstBucket = std::min(m_firstBucket, upper);
  m_lastBucket = std::max(m_lastBucket, lower);
}

bool TTsMiniVecDraw::ScanConvert(int py) {
  m_active.clear();
  if (m_edgeCount == 0 || m_firstBucket > m_lastBucket) {
    EmitCoverage(py);
    return true;
  }
  // Only the buckets whose pixel rows can show are walked; the edges of the buckets above them
  // join the first walked row where they reach it.
  int from = m_firstBucket, to = m_lastBucket;
  int top = 0, bottom = 0;
  if (VisibleRows(top, bottom)) {
    // Turns visible pixel rows into buckets. With top 0, origin row 10, py 2 and offset 10752 the
    // first bucket is 10710; its quarter row is -40, which is pixel row 0. The sums are 64-bit so
    // that extreme positions cannot overflow.
    const long long base = static_cast<long long>(m_bucketOffset) - py;
    const long long first = 4LL * (static_cast<long long>(top) - m_originY) + base;
    const long long last = 4LL * (static_cast<long long>(bottom) - m_originY) + base - 1;
    // The clamps let from pass the last bucket or to fall before the first, so a glyph that is
    // wholly hidden leaves from greater than to.
    from = int(std::clamp<long long>(first, m_firstBucket, static_cast<long long>(m_lastBucket) + 1));
    to = int(std::clamp<long long>(last, static_cast<long long>(m_firstBucket) - 1, m_lastBucket));
  }
  const bool whole = from == m_firstBucket && to == m_lastBucket;
  // Walked by edge, not by bucket: a glyph may span a million buckets and show a handful.
  m_above.clear();
  if (!whole) {
    for (int id = 0; id < m_edgeCount; ++id) {
      const int b = m_edges[size_t(id)].bucket;
      if (b < from) {
        // Buckets outside the walk are emptied here and walked ones after use, because the next
        // glyph expects all of them to be -1.
        m_buckets[size_t(b)] = -1;
        m_above.push_back(id);
      } else if (b > to) {
        m_buckets[size_t(b)] = -1;
      }
    }
  }
  if (from > to) {
    EmitCoverage(py);
    return whole;
  }
  for (int r = from; r <= to; ++r) {
    const int Y = r - m_bucketOffset;
    const int q = Y + py;
    m_pixelRow = m_originY + (q >> 2);
    ++m_scannedRows;
    if (r == from && !m_above.empty()) {
      // Chained in front of the row's own edges, so they enter exactly as those do.
      for (int id : m_above) {
        // Edges that end above the first walked row have no part in it.
        if (m_edges[size_t(id)].yl < float(Y)) continue;
        m_edges[size_t(id)].nextInBucket = m_buckets[size_t(r)];
        m_buckets[size_t(r)] = id;
      }
    }

    size_t keep = 0;
    for (size_t i = 0; i < m_active.size(); ++i) {
      Edge& e = m_edges[size_t(m_active[i])];
      // Finished edges leave before the others step down one quarter row, and the survivors keep
      // their order.
      if (e.yl < float(Y)) continue;
      e.x += e.step;
      m_active[keep++] = m_active[i];
    }
    m_active.resize(keep);
    // Insertion sort suits a list that was sorted one row earlier, where only edges that crossed
    // have to move.
    for (size_t i = 1; i < m_active.size(); ++i) {
      for (size_t j = i; j > 0 && m_edges[size_t(m_active[j])].x < m_edges[size_t(m_active[j - 1])].x; --j)
        std::swap(m_active[j], m_active[j - 1]);
    }
    for (int id = m_buckets[size_t(r)]; id >= 0; id = m_edges[size_t(id)].nextInBucket) {
      Edge& e = m_edges[size_t(id)];
      e.step = (e.xl - e.xu) / (e.yl - e.yu);
      // The glyph's sub-pixel phase enters here, once per edge; later rows only add the step. For
      // an edge cut off above the walk, x is worked out directly at this row.
      e.x = e.xu + e.step * (float(Y) - e.yu) + float(m_phaseX);
      auto at = std::upper_bound(m_active.begin(), m_active.end(), e.x,
                                 [this](float x, int other) { return x < m_edges[size_t(other)].x; });
      m_active.insert(at, id);
    }
    m_buckets[size_t(r)] = -1;

    uint8_t layerColour[4] = {0, 0, 0, 0};
    int winding[2] = {0, 0};
    for (int id : m_active) {
      const Edge& e = m_edges[size_t(id)];
      // An edge joins in the row where it starts but counts only below its upper end, so two edges
      // meeting at a point are not both counted there.
      if (!(e.yu < float(Y))) continue;
      int u = 0;
      // The highest painted layer decides the colour to the left of this edge, so fills cover
      // strokes.
      for (int l = 3; l >= 0; --l) {
        if (layerColour[l] != 0) {
          u = layerColour[l];
          break;
        }
      }
      const int xi = RoundAway(e.x);
      // With nothing painted on the left, the pending span is sent and a new one opens here.
      // Otherwise the span grows to this edge, and a change of colour first closes the old span
      // where it ended.
      if (u == 0) {
        if (m_spanEnd != m_spanStart) SendCoverage(m_spanStart, m_spanEnd);
        m_spanStart = m_spanEnd = xi;
      } else {
        if (u != m_colourIndex) {
          if (m_spanEnd != m_spanStart) SendCoverage(m_spanStart, m_spanEnd);
          m_spanStart = m_spanEnd;
          m_colourIndex = u;
          m_slot = m_slotOf[u];
        }
        m_spanEnd = xi;
      }
      const int l = e.layer;
      if (l <= 1) {
        // Strokes fill by nonzero winding, so the overlapping outlines of neighbouring segments
        // merge instead of cancelling out.
        winding[l] += e.colour != 0 ? 1 : -1;
        layerColour[l] = winding[l] != 0 ? uint8_t(255 - l) : 0;
      } else {
        // Fills toggle: meeting the current colour again closes the area, while another colour
        // replaces it.
        layerColour[l] = layerColour[l] == e.colour ? 0 : e.colour;
      }
    }
    if (m_spanEnd != m_spanStart) SendCoverage(m_spanStart, m_spanEnd);
    m_spanStart = m_spanEnd;
    // The fourth quarter row completes a pixel row, and its summed coverage is emitted. The call
    // after the loop handles a last row that was left incomplete.
    if ((q & 3) == 3) EmitCoverage(py);
  }
  EmitCoverage(py);
  return whole;
}

void TTsMiniVecDraw::SendCoverage(int a, int b) {
  if (b < a) return;
  int pa = a + 4 * kGlyphColumn;
  // The extra one makes the end sample inclusive. Samples 1 to 6 of a glyph cover three samples in
  // each of two pixels.
  int pb = b + 4 * kGlyphColumn + 1;
  if (pb <= 0 || pa >= 4 * kCoverageColumns) return;
  pa = std::max(pa, 0);
  pb = std::min(pb, 4 * kCoverageColumns);
  const int left = pa >> 2;
  const int right = pb >> 2;
  std::vector<int16_t>& buffer = m_coverage[m_slot];
  // Coverage is stored as differences between columns, so a long span costs four additions. For
  // samples 1 to 6 the differences are 3, 0 and -3, and the running sum in EmitCoverage gives 3, 3
  // and 0.
  buffer[size_t(left)] = int16_t(buffer[size_t(left)] + 4 - (pa & 3));
  buffer[size_t(left) + 1] = int16_t(buffer[size_t(left) + 1] + (pa & 3));
  buffer[size_t(right)] = int16_t(buffer[size_t(right)] + (pb & 3) - 4);
  buffer[size_t(right) + 1] = int16_t(buffer[size_t(right) + 1] - (pb & 3));
  m_firstColumn = std::min(m_firstColumn, left);
  m_lastColumn = std::max(m_lastColumn, right);
  m_dirty[m_slot] = true;
}

void TTsMiniVecDraw::EmitCoverage(int py) {
  const int X = m_originX + m_glyphPixelX - kGlyphColumn;
  for (int slot = 0; slot < 4; ++slot) {
    if (!m_dirty[slot]) continue;
    m_dirty[slot] = false;
    std::vector<int16_t>& buffer = m_coverage[slot];
    int sum = 0;
    int runStart = 0;
    int runValue = 0;
    const int last = m_lastColumn + 1;
    // The walk goes two columns past the last one touched: one holds the final difference, and the
    // other forces the sum to zero so that an open run is closed.
    for (int col = m_firstColumn; col <= last + 1; ++col) {
      if (col <= last) {
        sum += buffer[size_t(col)];
        // Cleared as it is read, so the next pixel row starts from zero.
        buffer[size_t(col)] = 0;
      } else {
        sum = 0;  // the differences always balance; this only closes a run on bad input
      }
      // Columns with equal coverage are gathered into one span, which runs up to but not including
      // the column where the sum changes.
      if (sum == runValue) continue;
      if (runValue > 0) {
        const int c = std::min(runValue, 32);
        AddSpan(float(X + runStart) + m_startXOffset, float(X + col) + m_endXOffset, float(m_pixelRow) + m_yOffset,
                m_ramp[slot][c - 1], uint16_t((c - 1) | (m_slotAlpha[slot] << 5)));
        if (m_recording) {
          // Recorded relative to the glyph's own pixel column and row, so that Replay can add
          // another origin.
          m_spans.push_back(SpanRecord{int16_t(runStart - kGlyphColumn), int16_t(col - kGlyphColumn),
                                       m_pixelRow - m_originY - (py >> 2), uint8_t(c - 1), uint8_t(slot)});
        }
      }
      runStart = col;
      runValue = sum;
    }
  }
  // Reset after all four slots, because they share one column range.
  m_firstColumn = kCoverageColumns + 1;
  m_lastColumn = -1;
}

void TTsMiniVecDraw::Replay(size_t first, int py) {
  ++m_replays;
  // A match has the same sub-pixel phases, so the recorded spans need only a whole-pixel shift.
  const int xBase = m_glyphPixelX + m_originX;
  const float yBase = float(m_originY + (py >> 2)) + m_yOffset;
  for (size_t i = first; i < m_spans.size() && m_spans[i].coverage != 255; ++i) {
    const SpanRecord& s = m_spans[i];
    AddSpan(float(xBase + s.x0) + m_startXOffset, float(xBase + s.x1) + m_endXOffset, yBase + float(s.row),
            m_ramp[s.slot][s.coverage], uint16_t(s.coverage | (m_slotAlpha[s.slot] << 5)));
  }
}

void TTsMiniVecDraw::AddSpan(float x0, float x1, float y, uint32_t colour, uint16_t weight) {
  // A full batch is flushed before a span is added, so the two ends of a line are not split
  // between batches.
  if (m_vertexCount + 2 > m_batchCapacity) FlushBatch();
  if (m_captureWeights != nullptr) m_weights.push_back(weight);
  TSpanVertex& a = m_vertices[size_t(m_vertexCount)];
  TSpanVertex& b = m_vertices[size_t(m_vertexCount) + 1];
  a = TSpanVertex();
  b = TSpanVertex();
  a.x = x0;
  b.x = x1;
  a.y = b.y = y;
  a.diffuse = b.diffuse = colour;
  m_vertexCount += 2;
}

void TTsMiniVecDraw::FlushBatch() {
  if (m_vertexCount == 0) return;
  // A held target comes before a capture and a capture before the sink. When the target is not
  // locked, or there is nowhere to draw, the spans are dropped, and the batch is emptied all the
  // same.
  if (m_target) {
    if (m_locked) BlendBatch();
  } else if (m_capture != nullptr) {
    m_capture->insert(m_capture->end(), m_vertices.begin(), m_vertices.begin() + m_vertexCount);
    if (m_captureWeights != nullptr)
      m_captureWeights->insert(m_captureWeights->end(), m_weights.begin(), m_weights.end());
  } else if (m_sink != nullptr) {
    m_sink->DrawLineList(m_vertices.data(), m_vertexCount);
  }
  m_vertexCount = 0;
  m_weights.clear();
}

void TTsMiniVecDraw::BlendBatch() {
  const TLockedPixels& t = m_pixels;
  for (int i = 0; i + 1 < m_vertexCount; i += 2) {
    const TSpanVertex& a = m_vertices[size_t(i)];
    const TSpanVertex& b = m_vertices[size_t(i) + 1];
    // The line offsets exist for the device's line drawing; memory rows and columns need the plain
    // pixel position back.
    const int row = Trunc(a.y - m_yOffset);
    if (row < 0 || row >= t.height) continue;
    int x0 = Trunc(a.x - m_startXOffset);
    int x1 = Trunc(b.x - m_endXOffset);
    if (x0 >= t.width) continue;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, t.width);
    const uint32_t colour = a.diffuse;
    const int alpha = int(colour >> 24);
    const int src[3] = {int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF)};
    uint8_t* line = t.pixels + size_t(row) * size_t(t.pitch);
    for (int x = x0; x < x1; ++x) {
      uint8_t* p = line + size_t(x) * 4;
      // Colour 200 with alpha 127 over 100 gives 149. The fourth byte, the target's alpha, is left
      // as it was.
      for (int c = 0; c < 3; ++c) p[c] = uint8_t((src[c] * alpha + p[c] * (255 - alpha)) / 255);
    }
  }
}

void TTsMiniVecDraw::DrawTestSpan(int a, int b, int quarterRow) {
  if (!m_selfTestSpans) return;
  const int x = m_originX + (a >> 2);
  const int row = m_originY + (quarterRow >> 2);
  // A span ending three samples after its start within the pixel takes the strongest entry of the
  // small ramp.
  const int step = std::clamp((b & 3) - (a & 3), 0, 3);
  AddSpan(float(x) + m_startXOffset, float(x + 1) + m_endXOffset, float(row) + m_yOffset,
          m_smallRamp[0][step]);
}

// Looks for line offsets with which the device lights exactly the intended pixels. It draws 128
// pairs of one-pixel lines, each with different offsets, reads the picture back and keeps the best
// pair.
void TTsMiniVecDraw::SelfTest() {
  if (m_sink == nullptr) return;
  m_selfTestSpans = true;
  if (!m_sink->CreateSelfTestTarget(800, 512)) {
    m_selfTestSpans = false;
    return;
  }
  bool good = false;
  int blank = 0;
  int best = -1;
  if (m_sink->BeginSelfTestTarget()) {
    SetColor(0, TVec4(1, 1, 1, 1), 1.0f);
    BeginText(0.0f, 0.0f, TTextTargetRef());
    for (int k = 0; k < 128; ++k) {
      // The number k encodes the trial: its low three bits set the end offset, the next two the
      // start and the top two the row, all in quarter pixels.
      SetLineOffsets(float((k >> 3) & 3) / 4.0f - 1.0f, float(k & 7) / 4.0f - 1.0f, float(k >> 5) / 4.0f);
      // Trial k should light pixel 1 + 4k in row 1 and pixel 2 + 4k in row 2, which leaves dark
      // pixels between neighbouring trials.
      DrawTestSpan(4 + 16 * k, 7 + 16 * k, 4);
      DrawTestSpan(8 + 16 * k, 11 + 16 * k, 8);
    }
    // Flushes while the test target is still the one drawn to; the picture is read back
    // afterwards.
    EndText();
    TLockedPixels pixels;
    if (m_sink->EndSelfTestTarget(pixels) && pixels.pixels != nullptr && pixels.width >= 800 &&
        pixels.height >= 4 && pixels.pitch >= pixels.width * 4) {
      auto word = [&](int x, int y) {
        const uint8_t* p = pixels.pixels + size_t(y) * size_t(pixels.pitch) + size_t(x) * 4;
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
      };
      auto lit = [&](int x, int y) { return (word(x, y) & 0x00FFFFFFu) != 0; };
      uint64_t bestSum = 0;
      for (int k = 0; k < 128; ++k) {
        const int x = 1 + 4 * k;
        const bool on1 = lit(x, 1), on2 = lit(x + 1, 2);
        // The six neighbours must stay dark, which rules out offsets that make a line too long or
        // put it in the wrong row.
        const bool off[6] = {lit(x - 1, 1), lit(x + 1, 1), lit(x, 0), lit(x, 2), lit(x + 2, 2), lit(x + 1, 3)};
        bool anyOff = false;
        for (bool o : off) anyOff = anyOff || o;
        if (!on1 && !on2 && !anyOff) ++blank;
        if (on1 && on2 && !anyOff) {
          const uint64_t sum = uint64_t(word(x, 1)) + uint64_t(word(x + 1, 2));
          // Among clean trials the brightest wins, and on a tie the later one.
          if (best < 0 || sum >= bestSum) {
            best = k;
            bestSum = sum;
          }
        }
      }
      good = best >= 0;
    }
  }
  if (good) {
    SetLineOffsets(float((best >> 3) & 3) / 4.0f - 1.0f, float(best & 7) / 4.0f - 1.0f, float(best >> 5) / 4.0f);
  } else {
    SetLineOffsets(-0.75f, -0.75f, 0.25f);
    // Many trials that drew nothing at all point to dropped lines, not to bad offsets, so the
    // batch size is reduced to 64.
    if (blank > 75 && m_batchCapacity != 64) m_batchCapacity = 64;
  }
  m_sink->FinishSelfTest();
  m_selfTestSpans = false;
}
