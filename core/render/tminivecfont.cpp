// TMiniVecFont: checking and reading "MVC4" font data.
#include "core/render/tminivecfont.h"

#include <algorithm>
#include <cstring>

#include "core/base/debuglog.h"

namespace {

// Checks a block of font data once, up front, and then answers glyph queries straight from its
// bytes. Construction tests the magic, validates every record and outline, and only then computes
// ascent, descent and fit factors. Queries start with a code looked up to an index, and the index
// is range-checked by the getters. Refused data leaves a glyph count of zero, which makes the
// getters return their out-of-range values.
enum RecordField : int { kCode = 0, kXMin = 4, kXMax = 6, kYMin = 8, kYMax = 10, kAdvance = 12, kOffset = 14 };

// Assembles the value byte by byte, lowest first, so neither alignment nor the host's byte order
// matters.
uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Operand bytes that follow each command; -1 for an unknown command.
int OperandBytes(uint8_t command) {
  switch (command) {
    case TMiniVecFont::kCmdNewLayer:
    case TMiniVecFont::kCmdEnd:
      return 0;
    case TMiniVecFont::kCmdFillA:
    case TMiniVecFont::kCmdFillB:
      return 1;
    case TMiniVecFont::kCmdColor:
      return 3;
    case TMiniVecFont::kCmdMove:
    case TMiniVecFont::kCmdLine:
      return 4;
    case TMiniVecFont::kCmdCurve:
      return 8;
    default:
      return -1;
  }
}

}  // namespace

TMiniVecFont::TMiniVecFont(std::vector<uint8_t> data) : m_data(std::move(data)) {
  // The size test must come first, as the comparison reads four bytes.
  if (m_data.size() < 4 || std::memcmp(m_data.data(), "MVC4", 4) != 0) {
    m_data.clear();  // not a font at all: no glyphs, nothing to say
    return;
  }
  if (!Validate()) {
    // Validate fills in the count and codes before it has checked every glyph, so a failure part
    // way has to undo both.
    m_glyphCount = 0;
    m_codes.clear();
    return;
  }
  ComputeMetrics();
}

std::unique_ptr<TMiniVecFont> TMiniVecFont::Parse(std::vector<uint8_t> data) {
  return std::make_unique<TMiniVecFont>(std::move(data));
}

std::unique_ptr<TMiniVecFont> TMiniVecFont::Parse(const uint8_t* data, size_t length) {
  // A null pointer counts as empty data whatever length came with it.
  if (data == nullptr) length = 0;
  return Parse(std::vector<uint8_t>(data, data + length));
}

bool TMiniVecFont::CheckOutline(const uint8_t* outline, size_t length, size_t* used) {
  size_t at = 0;
  while (at < length) {
    const uint8_t command = outline[at];
    const int operands = OperandBytes(command);
    // Inside the loop at is below length, so the subtraction cannot wrap. With length 5 and a line
    // command at 1, 3 bytes remain but 4 are needed, and the outline is refused.
    if (operands < 0 || length - at - 1 < size_t(operands)) return false;
    at += 1 + size_t(operands);
    if (command == kCmdEnd) {
      if (used != nullptr) *used = at;
      return true;
    }
  }
  return false;
}

bool TMiniVecFont::Validate() {
  const size_t size = m_data.size();
  if (size < size_t(kHeaderSize)) {
    DebugLog("Font data refused: %u bytes is shorter than the header", unsigned(size));
    return false;
  }
  const int count = m_data[4] | (m_data[5] << 8);
  // Two glyphs put the first possible outline byte at 12 + 2 * 18 = 48; an offset below that would
  // point into the header or records.
  const size_t outlinesStart = size_t(kHeaderSize) + size_t(count) * size_t(kRecordSize);
  if (outlinesStart > size) {
    DebugLog("Font data refused: %d glyph records do not fit in %u bytes", count, unsigned(size));
    return false;
  }
  m_glyphCount = count;
  m_codes.resize(size_t(count));
  for (int g = 0; g < count; ++g) {
    const uint8_t* record = m_data.data() + kHeaderSize + size_t(g) * kRecordSize;
    m_codes[size_t(g)] = ReadU32(record + kCode);
    const uint32_t offset = ReadU32(record + kOffset);
    if (offset < outlinesStart || offset >= size) {
      DebugLog("Font data refused: glyph %d has its outline at %u, outside %u..%u", g, offset,
               unsigned(outlinesStart), unsigned(size));
      return false;
    }
    // The outline may run to the end of the data at most. Because an end command is proven here, a
    // reader of GetOutline can walk without being given a length.
    if (!CheckOutline(m_data.data() + offset, size - offset)) {
      DebugLog("Font data refused: the outline of glyph %d (code %u) is malformed or cut short", g,
               m_codes[size_t(g)]);
      return false;
    }
  }
  return true;
}

// Does no range check; callers test the glyph first. The cast restores the sign: bytes 80 FF (hex)
// read as -128, which the getters turn into -1.0.
int16_t TMiniVecFont::RecordS16(int glyph, int field) const {
  const uint8_t* p = m_data.data() + kHeaderSize + size_t(glyph) * kRecordSize + field;
  return static_cast<int16_t>(uint16_t(p[0] | (p[1] << 8)));
}

void TMiniVecFont::ComputeMetrics() {
  const int w = FindGlyph('W');
  if (w >= 0) {
    // Y grows downwards, so the height above the baseline is the negated minimum.
    m_ascent = -GetYMin(w);
  } else {
    // Without "W" the tallest ASCII glyph stands in (any glyph when there is no ASCII one).
    bool found = false;
    float tallest = 0.0f;
    // The first pass looks at ASCII glyphs only; the second takes every glyph and runs only if the
    // first found none.
    for (int pass = 0; pass < 2 && !found; ++pass) {
      for (int g = 0; g < m_glyphCount; ++g) {
        if (pass == 0 && m_codes[size_t(g)] >= 128) continue;
        tallest = found ? std::max(tallest, -GetYMin(g)) : -GetYMin(g);
        found = true;
      }
    }
    m_ascent = std::max(tallest, 0.0f);
  }
  bool any = false;
  for (int g = 0; g < m_glyphCount; ++g) {
    const uint32_t code = m_codes[size_t(g)];
    if (code >= 128 || code == '_') continue;
    // The first glyph seeds the value instead of zero, so the descent can be negative when all
    // counted glyphs end above the baseline.
    m_descent = any ? std::max(m_descent, GetYMax(g)) : GetYMax(g);
    any = true;
  }
  if (!any) m_descent = 0.0f;

  m_fitFactors.assign(size_t(m_glyphCount), 1.0f);
  // Needs ascent and descent to be final, because GetMargin is computed from both.
  const float top = m_ascent + GetMargin(true);
  const float bottom = m_descent + GetMargin(false);
  for (int g = 0; g < m_glyphCount; ++g) {
    const float a = top > 0.0f ? -GetYMin(g) / top : 0.0f;
    const float b = bottom > 0.0f ? GetYMax(g) / bottom : 0.0f;
    // Glyphs are only ever shrunk. With ascent 0.7 and descent 0.1 the top limit is 0.7 + 0.15 =
    // 0.85, so a glyph reaching 1.0 above the baseline gets the factor 0.85.
    if (a > 1.0f || b > 1.0f) m_fitFactors[size_t(g)] = 1.0f / std::max(a, b);
  }
}

// Binary search, which relies on the records being in ascending code order. An empty font starts
// with hi at -1 and returns -1 at once.
int TMiniVecFont::FindGlyph(uint32_t code) const {
  int lo = 0;
  int hi = m_glyphCount - 1;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    const uint32_t here = m_codes[size_t(mid)];
    if (here == code) return mid;
    if (code < here) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  return -1;
}

uint32_t TMiniVecFont::GetCode(int glyph) const {
  return glyph >= 0 && glyph < m_glyphCount ? m_codes[size_t(glyph)] : 0;
}

float TMiniVecFont::GetAdvance(int glyph) const {
  return glyph >= 0 && glyph < m_glyphCount ? RecordS16(glyph, kAdvance) / 128.0f : 0.0f;
}

float TMiniVecFont::GetXMin(int glyph) const {
  return glyph >= 0 && glyph < m_glyphCount ? RecordS16(glyph, kXMin) / 128.0f : 0.0f;
}

float TMiniVecFont::GetXMax(int glyph) const {
  return glyph >= 0 && glyph < m_glyphCount ? RecordS16(glyph, kXMax) / 128.0f : 0.0f;
}

float TMiniVecFont::GetYMin(int glyph) const {
  return glyph >= 0 && glyph < m_glyphCount ? RecordS16(glyph, kYMin) / 128.0f : 0.0f;
}

float TMiniVecFont::GetYMax(int glyph) const {
  return glyph >= 0 && glyph < m_glyphCount ? RecordS16(glyph, kYMax) / 128.0f : 0.0f;
}

float TMiniVecFont::GetFitFactor(int glyph) const {
  return glyph >= 0 && glyph < m_glyphCount ? m_fitFactors[size_t(glyph)] : 1.0f;
}

// The pointer goes into the font's own data and is valid only as long as the font lives.
const uint8_t* TMiniVecFont::GetOutline(int glyph) const {
  if (glyph < 0 || glyph >= m_glyphCount) return nullptr;
  const uint8_t* record = m_data.data() + kHeaderSize + size_t(glyph) * kRecordSize;
  return m_data.data() + ReadU32(record + kOffset);
}

// Ascent plus descent fill 0.8 of the whole band, so dividing by that fraction gives the band
// height, of which the margin is a share.
float TMiniVecFont::GetMargin(bool top) const {
  return (top ? kTopMargin : kBottomMargin) * (m_ascent + m_descent) / GetBandFraction();
}
