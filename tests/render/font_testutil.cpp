// Test helpers for fonts and text: synthetic fonts.
#include "font_testutil.h"

#include <cmath>

namespace texttest {

// Writes the bytes of synthetic fonts for tests. OutlineWriter appends a glyph's drawing commands,
// its calls chained and closed by End; BuildFont then puts a header, one record for each glyph and
// the outlines in a row. Measures become signed 16-bit values in 1/128 units, low byte first: 40
// is 5120, bytes 0x00 0x14. They must lie from -256 to just under 256 to fit.
void OutlineWriter::Put(float v) {
  const int16_t q = int16_t(std::lround(v * 128.0f));
  m_bytes.push_back(uint8_t(uint16_t(q) & 0xFF));
  m_bytes.push_back(uint8_t(uint16_t(q) >> 8));
}

OutlineWriter& OutlineWriter::Move(float x, float y) {
  m_bytes.push_back(4);
  Put(x);
  Put(y);
  return *this;
}

OutlineWriter& OutlineWriter::Line(float x, float y) {
  m_bytes.push_back(5);
  Put(x);
  Put(y);
  return *this;
}

OutlineWriter& OutlineWriter::Curve(float cx, float cy, float x, float y) {
  m_bytes.push_back(6);
  Put(cx);
  Put(cy);
  Put(x);
  Put(y);
  return *this;
}

OutlineWriter& OutlineWriter::FillA(uint8_t c) {
  m_bytes.push_back(2);
  m_bytes.push_back(c);
  return *this;
}

OutlineWriter& OutlineWriter::NewLayer() {
  m_bytes.push_back(1);
  return *this;
}

OutlineWriter& OutlineWriter::Raw(uint8_t byte) {
  m_bytes.push_back(byte);
  return *this;
}

// Sets no fill colour of its own.
OutlineWriter& OutlineWriter::Rect(float x0, float y0, float x1, float y1) {
  return Move(x0, y0).Line(x1, y0).Line(x1, y1).Line(x0, y1).Line(x0, y0);
}

// Works on a copy, so the writer stays unterminated and can be extended and ended again.
Bytes OutlineWriter::End() {
  Bytes out = m_bytes;
  out.push_back(8);
  return out;
}

namespace {

// The value goes through uint16_t before the shift, so a negative one gives its plain high byte:
// -64 becomes 0xE000, bytes 0x00 0xE0.
void PutS16(Bytes& out, float units) {
  const int16_t q = int16_t(std::lround(units * 128.0f));
  out.push_back(uint8_t(uint16_t(q) & 0xFF));
  out.push_back(uint8_t(uint16_t(q) >> 8));
}

void PutU32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

// Glyphs are written in the order given, without sorting, so callers pass their codes ascending.
Bytes BuildFont(const std::vector<SynthGlyph>& glyphs) {
  Bytes data{'M', 'V', 'C', '4', uint8_t(glyphs.size() & 0xFF), uint8_t(glyphs.size() >> 8), 0, 0, 0, 0, 0, 0};
  // Offsets count from the start of the data, so the first outline of a four-glyph font is at 12 +
  // 72 = 84. The second loop must keep the order of the first for them to hold.
  uint32_t offset = uint32_t(12 + 18 * glyphs.size());
  for (const SynthGlyph& g : glyphs) {
    PutU32(data, g.code);
    PutS16(data, g.xmin);
    PutS16(data, g.xmax);
    PutS16(data, g.ymin);
    PutS16(data, g.ymax);
    PutS16(data, g.advance);
    PutU32(data, offset);
    offset += uint32_t(g.outline.size());
  }
  for (const SynthGlyph& g : glyphs) data.insert(data.end(), g.outline.begin(), g.outline.end());
  return data;
}

// Each glyph advances by 40, so a text's width is its length times 40. "W" sets the ascent to 64
// and "g" the descent to 16.
Bytes FixedAdvanceFont() {
  std::vector<SynthGlyph> glyphs;
  auto add = [&](uint32_t code) {
    const float top = code == 'W' ? -64.0f : -48.0f;
    const float bottom = code == 'g' ? 16.0f : 0.0f;
    Bytes outline = code == ' ' ? Bytes{8} : OutlineWriter().Move(4, top).FillA(1).Line(36, top).Line(36, bottom)
                                                 .Line(4, bottom).Line(4, top).End();
    glyphs.push_back(SynthGlyph{code, 0, 40, code == ' ' ? 0 : top, bottom, 40, outline});
  };
  for (uint32_t c = 32; c <= 126; ++c) add(c);
  // Added last to keep the codes ascending.
  add(0xAD);
  return BuildFont(glyphs);
}

}  // namespace texttest
