// Test helpers for fonts and text: synthetic "MVC4" fonts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace texttest {

using Bytes = std::vector<uint8_t>;

// Outline commands in font units (stored as 1/128 units).
class OutlineWriter {
 public:
  OutlineWriter& Move(float x, float y);
  OutlineWriter& Line(float x, float y);
  OutlineWriter& Curve(float cx, float cy, float x, float y);
  OutlineWriter& FillA(uint8_t c);
  OutlineWriter& NewLayer();
  OutlineWriter& Raw(uint8_t byte);
  OutlineWriter& Rect(float x0, float y0, float x1, float y1);  // move and four lines
  Bytes End();  // appends the end command
  Bytes Unterminated() const { return m_bytes; }

 private:
  void Put(float v);
  Bytes m_bytes;
};

struct SynthGlyph {
  uint32_t code;
  float xmin, xmax, ymin, ymax, advance;  // font units
  Bytes outline;
};

// Records sorted by the caller's order (give them sorted).
Bytes BuildFont(const std::vector<SynthGlyph>& glyphs);

// A fixed-advance font for layout: codes 32..126 and U+00AD, each advance 40, xmin 0,
// xmax 40; "W" reaches 64 above the baseline and "g" 16 below, so at point size 25 one font
// unit is one quarter pixel and every character is 10 pixels wide.
Bytes FixedAdvanceFont();

}  // namespace texttest
