// Where drawn text goes: locked 32-bit pixel targets, and the sink that stands for the screen.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/base/trect.h"

// A target's pixels while it is locked. Each pixel is the bytes blue, green, red, alpha.
struct TLockedPixels {
  enum Format : int { kBgra32 = 0 };
  uint8_t* pixels = nullptr;
  int pitch = 0;  // bytes from one row to the next
  int width = 0;
  int height = 0;
  Format format = kBgra32;
};

// Something text can be blended into: a texture hands its pixels out through this.
class TTextTarget {
 public:
  virtual ~TTextTarget() = default;
  // False when the pixels cannot be had now; nothing may then be written.
  virtual bool Lock(TLockedPixels& out) = 0;
  virtual void Unlock() = 0;
};
using TTextTargetRef = std::shared_ptr<TTextTarget>;

// A target that owns its pixels in memory (tests, off-screen text).
class TMemoryTextTarget : public TTextTarget {
 public:
  TMemoryTextTarget(int width, int height, uint32_t fill = 0);
  bool Lock(TLockedPixels& out) override;
  void Unlock() override { m_locked = false; }
  bool IsLocked() const { return m_locked; }
  // Makes every later Lock fail, as a lost surface would.
  void SetLockFails(bool fails) { m_lockFails = fails; }
  int Width() const { return m_width; }
  int Height() const { return m_height; }
  uint32_t Pixel(int x, int y) const { return m_pixels[size_t(y) * size_t(m_width) + size_t(x)]; }
  void SetPixel(int x, int y, uint32_t argb) { m_pixels[size_t(y) * size_t(m_width) + size_t(x)] = argb; }
  const std::vector<uint32_t>& Pixels() const { return m_pixels; }

 private:
  int m_width;
  int m_height;
  std::vector<uint32_t> m_pixels;  // little-endian words, so the bytes are blue, green, red, alpha
  bool m_locked = false;
  bool m_lockFails = false;
};

// One pre-transformed vertex of a span line, laid out as the renderer's 32-byte screen vertex.
struct TSpanVertex {
  float x = 0, y = 0, z = 0.1f, rhw = 0.5f;
  uint32_t diffuse = 0;
  uint32_t specular = 0;
  float u = 0, v = 0;
};
static_assert(sizeof(TSpanVertex) == 32, "span vertices must match the screen vertex layout");

class TTextSink;

// Span lines kept to be sent again unchanged in later frames, in the form their sink draws from.
class TKeptLineList {
 public:
  explicit TKeptLineList(const TTextSink* keeper) : owner(keeper) {}
  virtual ~TKeptLineList() = default;
  const TTextSink* const owner;  // only this sink draws the list
};

// What the text code needs of the renderer and the platform; the renderer plugs one in.
// Every operation has a harmless default so that text can be laid out and blended into
// targets before any display exists.
class TTextSink {
 public:
  virtual ~TTextSink() = default;
  // Screen drawing: the texture stage is emptied, then span lines are drawn as a line list.
  virtual void UnbindTexture() {}
  virtual void DrawLineList(const TSpanVertex* vertices, int count) { (void)vertices; (void)count; }
  // The line lists drawn until this is cleared change every frame (a block drawn where it moves).
  virtual void SetLinesChangeEveryFrame(bool changing) { (void)changing; }
  // Spans to be drawn again unchanged: a sink may convert them once here. Null keeps nothing (they
  // are then sent through DrawLineList each time). A kept list draws as DrawLineList would draw
  // the same vertices, in pieces of at most piece vertices.
  virtual std::unique_ptr<TKeptLineList> KeepLineList(const TSpanVertex* vertices, int count) {
    (void)vertices;
    (void)count;
    return nullptr;
  }
  virtual void DrawKeptLineList(const TKeptLineList& kept, int piece) { (void)kept; (void)piece; }
  // The kept spans with new alphas, one a pair of vertices (a block fading in or out): from then on
  // they draw as spans made with those alphas would, and count as other vertices than before. False
  // when this sink cannot; the spans are then made again.
  virtual bool SetKeptAlphas(TKeptLineList& kept, const uint8_t* alphas, int pairs) {
    (void)kept;
    (void)alphas;
    (void)pairs;
    return false;
  }
  // A target texture changed under the windows: they must be drawn again.
  virtual void InvalidateWindows() {}
  // The current viewport's top-left corner, added to screen text positions.
  virtual TPoint GetViewportOrigin() { return TPoint(); }
  // The host window's scale when the game runs embedded in another window, else 0.
  virtual float GetHostScale() { return 0.0f; }
  // The screen rows [top, bottom) that can show text; false when they are not known.
  virtual bool GetVisibleRows(int& top, int& bottom) { (void)top; (void)bottom; return false; }

  // The line-offset self-test: an 800 x 512 render target with alpha is made; false when
  // that fails. Then it is begun, its top 4 rows filled opaque black and a 2-D block opened.
  virtual bool CreateSelfTestTarget(int width, int height) { (void)width; (void)height; return false; }
  virtual bool BeginSelfTestTarget() { return false; }
  // Closes the block and the target and locks its pixels for reading; false when it cannot.
  virtual bool EndSelfTestTarget(TLockedPixels& out) { (void)out; return false; }
  // Unlocks and releases the test target and clears the strip of the screen it used.
  virtual void FinishSelfTest() {}
};
