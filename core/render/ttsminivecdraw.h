// TTsMiniVecDraw: the anti-aliased outline rasteriser behind all text, with its glyph span cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/base/tvec.h"
#include "core/render/ttexttarget.h"

// Turns "MVC4" outlines into horizontal spans with 4 x 4 samples per pixel, optionally
// thickened by two stroke layers, slanted, scaled and rotated. Spans go to the screen as line
// lists through the sink, or are blended into a locked target. Main thread only.
class TTsMiniVecDraw {
 public:
  static constexpr int kCacheBuckets = 2039;
  static constexpr int kCoverageColumns = 3200;
  static constexpr int kGlyphColumn = 1600;  // coverage column of the glyph's pixel x
  // The glyph cache is flushed whole once it holds more than this many spans or glyphs.
  static constexpr size_t kMaxCachedSpans = size_t(1) << 20;
  static constexpr size_t kMaxCachedGlyphs = 65536;

  TTsMiniVecDraw();
  virtual ~TTsMiniVecDraw();
  TTsMiniVecDraw(const TTsMiniVecDraw&) = delete;
  TTsMiniVecDraw& operator=(const TTsMiniVecDraw&) = delete;

  // The process-wide rasteriser: the one installed by its owner, else one made on first use.
  static TTsMiniVecDraw& Shared();
  static void SetShared(TTsMiniVecDraw* rasteriser);

  // The screen side; null draws screen text nowhere. Not owned.
  void SetSink(TTextSink* sink) { m_sink = sink; }
  TTextSink* GetSink() const { return m_sink; }

  void SetColor(int index, const TVec4& colour, float alphaFactor);
  // False when the target's pixels could not be locked (logged); nothing is then drawn into it
  // until text is begun again.
  bool BeginText(float x, float y, const TTextTargetRef& target);
  // Pen in quarter pixels relative to the origin given to BeginText.
  void DrawOutline(const uint8_t* outline, int penX, int penY);
  void EndText();
  // While a capture is open, screen spans are gathered into the vector instead of being drawn:
  // the caller sends them (SendLineList) and may send the same stream again in later frames.
  // Spans into a target are blended as always.
  // With `weights`, each captured span (a pair of vertices) also gets what its colour's alpha was made
  // from: its coverage step (the low 5 bits) and its colour's own alpha before the factor (the next 8),
  // or kUnweighted; RampAlpha then gives the span's alpha under another factor.
  void BeginCapture(std::vector<TSpanVertex>* out, std::vector<uint16_t>* weights = nullptr);
  // Flushes what is batched into the capture and closes it; true when text was begun for the
  // screen while it was open, so the texture stage must be emptied before the spans are sent
  // (a capture leaves that to its owner).
  bool EndCapture();
  // Screen spans as line lists: one draw, or the small batches the self-test chose for a device
  // that loses lines from long ones.
  void SendLineList(const TSpanVertex* vertices, int count);
  // The most vertices one such draw may hold when count are to be sent.
  int DrawPiece(int count) const { return m_batchCapacity < 256 ? m_batchCapacity : count; }
  // Identifies this rasteriser among all made in the process; a layout's kept spans are its own.
  uint64_t GetSerial() const { return m_serial; }
  // Finds the span line offsets that make the device's lines land on pixel centres.
  void SelfTest();

  // Drawing parameters, kept between calls; the client sets them before each outline.
  float horizontalScale = 1.0f;
  float verticalScale = 1.0f;
  float rotationCos = 1.0f;
  float rotationSin = 0.0f;
  float strokeWidth[2] = {0.0f, 0.0f};  // pixels; the second counts only when the first is set
  bool slant = false;

  // Inspection.
  int GetBatchCapacity() const { return m_batchCapacity; }
  float GetStartXOffset() const { return m_startXOffset; }
  float GetEndXOffset() const { return m_endXOffset; }
  float GetYOffset() const { return m_yOffset; }
  uint32_t GetRampColor(int slot, int coverage) const;  // coverage 1..32
  static constexpr uint16_t kUnweighted = 0xFFFF;
  // A span's alpha from its weight (as BeginCapture gathers them) and the alpha factor SetColor was given.
  static uint32_t RampAlpha(uint16_t weight, float alphaFactor);
  uint32_t GetSmallRampColor(int index, int step) const;  // step 0..3
  int GetScanConversions() const { return m_scanConversions; }
  // Glyphs drawn from the span cache since construction.
  long long GetReplays() const { return m_replays; }
  // Quarter-pixel rows walked by scan conversion since construction.
  long long GetScannedRows() const { return m_scannedRows; }
  size_t GetCachedGlyphs() const { return m_keys.size(); }
  size_t GetCachedSpans() const { return m_spans.size(); }
  void FlushGlyphCache();
  // Lower limits let tests reach a flush quickly.
  void SetCacheLimits(size_t maxSpans, size_t maxGlyphs) {
    m_maxSpans = maxSpans;
    m_maxGlyphs = maxGlyphs;
  }
  void SetLineOffsets(float startX, float endX, float y);

 private:
  struct Edge {
    float xu, yu, xl, yl;  // upper and lower ends, quarter pixels, glyph-local
    int nextInBucket;
    float x, step;
    int bucket;  // the bucket it was filed in
    uint8_t colour;
    uint8_t layer;
  };
  struct CacheKey {
    const uint8_t* outline;
    uint64_t fingerprint;  // of the outline's bytes: a freed and reused address must not hit
    uint8_t phaseX, phaseY;
    float hScale, vScale, stroke0, stroke1;
    bool slant;
    float cosine, sine;
    bool SameAs(const CacheKey& o) const;
  };
  struct CacheEntry {
    CacheKey key;
    size_t firstSpan;
    int next;  // next entry in the bucket, -1 at the end
  };
  struct SpanRecord {
    int16_t x0, x1;
    int32_t row;
    uint8_t coverage;  // coverage - 1; 255 ends a glyph
    uint8_t slot;
  };

  void Decode(const uint8_t* outline);
  void Segment(float a, float b, float c, float d, int layer, uint8_t fillA, uint8_t fillB);
  void AddEdge(float x0, float y0, float x1, float y1, int layer, uint8_t fillA, uint8_t fillB);
  // False when rows outside the target were left out, so the spans are no whole glyph.
  bool ScanConvert(int py);
  // The pixel rows [top, bottom) that can show; false when no bound is known.
  bool VisibleRows(int& top, int& bottom);
  void SendCoverage(int a, int b);
  void EmitCoverage(int py);
  void Replay(size_t first, int py);
  void AddSpan(float x0, float x1, float y, uint32_t colour, uint16_t weight = kUnweighted);
  void FlushBatch();
  void BlendBatch();
  void DrawTestSpan(int a, int b, int quarterRow);
  void DropTarget();

  TTextSink* m_sink = nullptr;

  int m_batchCapacity = 256;
  std::vector<TSpanVertex> m_vertices;
  int m_vertexCount = 0;

  uint32_t m_smallRamp[256][4] = {};
  uint32_t m_ramp[4][32] = {};
  uint8_t m_slotOf[256] = {};

  std::vector<Edge> m_edges;
  int m_edgeCount = 0;
  bool m_restart = false;

  std::vector<int> m_buckets;
  int m_bucketsInUse = 0;
  int m_bucketOffset = 0;
  int m_firstBucket = 0;
  int m_lastBucket = 0;
  std::vector<int> m_active;
  std::vector<int> m_above;  // edges filed above the first row that shows

  int m_originX = 0, m_originY = 0, m_phaseOriginX = 0, m_phaseOriginY = 0;
  int m_glyphPixelX = 0;
  int m_phaseX = 0;

  std::vector<int16_t> m_coverage[4];
  bool m_dirty[4] = {};
  int m_firstColumn = 0, m_lastColumn = 0;
  int m_pixelRow = 0;
  int m_spanStart = -999, m_spanEnd = -999;
  int m_colourIndex = 0;
  int m_slot = 2;

  std::vector<int> m_cacheHeads;
  std::vector<CacheEntry> m_keys;
  std::vector<SpanRecord> m_spans;
  bool m_recording = false;
  size_t m_maxSpans = kMaxCachedSpans;
  size_t m_maxGlyphs = kMaxCachedGlyphs;
  int m_scanConversions = 0;
  long long m_replays = 0;
  uint64_t m_serial = 0;
  std::vector<TSpanVertex>* m_capture = nullptr;
  std::vector<uint16_t>* m_captureWeights = nullptr;
  std::vector<uint16_t> m_weights;        // of the batched spans
  uint8_t m_slotAlpha[4] = {0, 0, 0, 0};  // each slot's colour's own alpha
  bool m_captureUnbound = false;
  long long m_scannedRows = 0;

  bool m_selfTestSpans = false;
  float m_startXOffset = 0.25f, m_endXOffset = 0.25f, m_yOffset = 0.25f;

  TTextTargetRef m_target;
  TLockedPixels m_pixels;
  bool m_locked = false;
};
