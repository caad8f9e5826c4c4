// TTextLayout: mark-up text laid out into lines and runs of vector-font glyphs, and drawn.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/base/trect.h"
#include "core/base/tstring.h"
#include "core/base/tvec.h"
#include "core/render/ttexttarget.h"

class TMiniVecFont;

// One style-stack entry.
struct TTextStyle {
  TString face;
  int size = 16;
  TVec4 colour;
};

// The tag interpreter's state while a block is laid out.
class TTextFormatState {
 public:
  static constexpr int kStackDepth = 32;

  void Reset();
  // Depths keep counting past the stacks so that closing tags balance; the entries in force
  // there are the last stored ones.
  TTextStyle& CurrentStyle() { return style[ClampDepth(styleDepth)]; }
  int CurrentAlignment() const { return alignment[ClampDepth(alignmentDepth)]; }
  void PushStyle();
  void PopStyle();
  void PushAlignment(int align);
  void PopAlignment();
  static int ClampDepth(int depth) { return depth < 0 ? 0 : (depth >= kStackDepth ? kStackDepth - 1 : depth); }

  TTextStyle style[kStackDepth];
  int styleDepth = 0;
  bool bold = false, italic = false, underline = false;
  int alignment[kStackDepth] = {-1};
  int alignmentDepth = 0;
  TString link;
  TVec4 currentColour;
  float outlineSize = 0.0f;
  TVec4 outlineColour;
};

// A stretch of text without a tag, in one style.
struct TTextRun {
  TMiniVecFont* font = nullptr;
  float scale = 0.0f;  // font units to quarter pixels
  int size = 0;
  int baseline = 0;  // quarter pixels below the line top
  TMiniVecFont* requestedFont = nullptr;
  TVec4 colour;
  bool bold = false, italic = false, underline = false;
  bool cursor = false;
  int start = 0;
  int end = -2;  // byte index at or after which the last character begins; -2 while open
  int startX = 0, endX = 0;  // pixels
  TString link;
  TVec4 linkColour;
  float outlineSize = 0.0f;
  TVec4 outlineColour;
  int tab = 0;  // quarter pixels, 0 = none
  int styleDepth = 0;
};

struct TTextLine {
  int height = 0;    // pixels
  int baseline = 0;  // quarter pixels
  int anchorX = 0;   // pixels
  float offsetX = 0.0f;
  std::vector<TTextRun> runs;
};

// What one tag did.
struct TTagReport {
  int consumed = 0;
  bool lineBreak = false;
  int pad = 0;
  bool cursor = false;
  bool alignmentChanged = false;
  int tab = 0;
};

class TTextLayout {
 public:
  enum : int { kHAlignLeft = 0, kHAlignCenter = 1, kHAlignRight = 2, kVAlignTop = 0, kVAlignCenter = 4, kVAlignBottom = 8 };
  static constexpr int kMaxTagChars = 128;

  TTextLayout();
  ~TTextLayout();
  TTextLayout(const TTextLayout&) = delete;
  TTextLayout& operator=(const TTextLayout&) = delete;

  static TTextLayout* Create(const TString& text, int boxWidth, int boxHeight, int flags, const char* fontFile,
                             int pointSize, const TVec4& colour);
  static void Delete(TTextLayout* block);

  void SetText(const TString& text);
  void SetPointSize(int size);
  void SetFlags(int flags);
  void SetSize(int width, int height);
  void SetColor(const TVec4& colour);
  void SetFont(const char* fontFile);
  void SetRotation(float degrees, int centreX, int centreY);
  void SetScrollPosition(float position) { m_scroll = position; }

  TString GetFontName() const { return m_fontName; }
  int GetLineCount() const { return int(m_lines.size()); }
  const TTextLine& GetLine(int i) const { return *m_lines[size_t(i)]; }
  const TString& GetText() const { return m_text; }
  const TString& GetHoveredLink() const { return m_hoveredLink; }
  int GetTotalHeight() const { return m_totalHeight; }
  int GetLeft() const { return m_left; }
  int GetRight() const { return m_right; }
  int GetAnchorY() const { return m_anchorY; }
  float GetVerticalOffset() const { return m_verticalOffset; }
  float GetRotationCos() const { return m_cos; }
  float GetRotationSin() const { return m_sin; }
  float GetScrollPosition() const { return m_scroll; }
  void SetSpriteRenderMode(bool on) { m_spriteRender = on; }

  // Times the block was laid out, and times its screen spans were built (lines replayed through the
  // rasteriser); a block drawn again as it was resends the spans it kept and counts neither. One
  // that changes draw after draw is drawn without keeping its spans until it stands still.
  int GetLayoutCount() const { return m_layoutCount; }
  int GetSpanBuilds() const { return m_spanBuilds; }

  // An empty target draws to the screen through the rasteriser's sink.
  void Draw(const TVec2& position, unsigned int visibleHeight, float scale, int lineSpacing, float alpha,
            const TTextTargetRef& target);
  TString GetLinkAt(const TPoint& point, int lineSpacing) const;
  // Null for no point (the mouse left); true when the hovered link changed.
  bool UpdateHoverLink(const TPoint* point, int lineSpacing);
  TRect GetExtents(float scale) const;
  int GetLinesFitting(float scale, int lineSpacing) const;

  // The interpreter's pieces, public for the text-entry window and tests.
  static int ReadTag(const char* text, int length, int position, char* kept);
  static bool TagNameIs(const char* kept, const char* name);
  static bool GetTagAttribute(const char* kept, const char* name, TString& value);
  static TTagReport InterpretTag(const char* text, int length, int position, TTextFormatState& state);

 private:
  // Everything besides the block itself that decides the spans of a screen draw.
  using TDrawKey = std::array<uint32_t, 18>;
  static constexpr size_t kDrawKeyAlpha = 10;  // where the alpha's bits stand in it

  void Layout();
  void ForgetDrawn() {
    m_drawnValid = false;
    m_drawnKeyCurrent = false;
  }
  void DrawLines(float x, float y, unsigned int visibleHeight, float scale, int lineSpacing, float alpha, float host,
                 const TTextTargetRef& target);
  // The kept spans with the alphas a draw at this alpha gives them; false when they cannot take them.
  bool Refade(TTextSink& sink, float alpha);

  TString m_text;
  std::unique_ptr<TTextFormatState> m_state;
  int m_left = 0;
  int m_anchorY = 0;
  int m_right = 0;
  int m_totalHeight = 0;
  int m_boxWidth = 0, m_boxHeight = 0;
  float m_cos = 1.0f, m_sin = 0.0f;
  int m_centreX = 0, m_centreY = 0;
  std::vector<std::shared_ptr<TTextLine>> m_lines;
  TString m_fontName;
  int m_pointSize = 0;
  TVec4 m_colour;
  float m_scroll = 0.0f;
  float m_verticalOffset = 0.0f;
  TString m_hoveredLink;
  int m_flags = 0;
  bool m_spriteRender = false;
  int m_layoutCount = 0;
  int m_spanBuilds = 0;
  // The spans of the last screen draw, sent again while nothing that decides them changed.
  std::vector<TSpanVertex> m_drawn;        // emptied when the sink keeps them
  std::unique_ptr<TKeptLineList> m_kept;  // the same, as the sink keeps them; may be null
  int m_drawnCount = 0;
  std::vector<uint16_t> m_drawnWeights;  // a span each: what its alpha is made from
  std::vector<uint8_t> m_fadeAlphas;
  TDrawKey m_drawnKey{};  // of the last screen draw
  bool m_drawnKeyCurrent = false;  // false once the block changed after it
  bool m_drawnValid = false;       // the kept spans are that draw's
  bool m_drawnMissed = false;      // that draw could not send kept spans
  bool m_drawnUnbound = false;
};

// Reads the code point at index and leaves index on the sequence's last byte. Bytes beyond
// length are never read: a sequence cut short gives U+FFFD.
uint32_t DecodeUtf8At(const char* text, int length, int& index);

// The text as mark-up that shows it as it stands: a backslash before every "<" and "\\", the two
// characters the layout reads as a tag's start and an escape.
TString MarkupLiteral(const TString& text);
