// TMiniVecFont: a vector font in the "MVC4" format, with glyph lookup, metrics and fit factors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// "MVC4" layout: magic, u16 glyph count, 6 reserved bytes, 18-byte glyph records sorted by
// code, then outline data. Stored numbers are 1/128 font unit; the getters return font units.
class TMiniVecFont {
 public:
  // Outline commands.
  enum : uint8_t {
    kCmdNewLayer = 1,
    kCmdFillA = 2,
    kCmdFillB = 3,
    kCmdMove = 4,
    kCmdLine = 5,
    kCmdCurve = 6,
    kCmdColor = 7,
    kCmdEnd = 8,
  };
  static constexpr int kHeaderSize = 12;
  static constexpr int kRecordSize = 18;
  static constexpr float kTopMargin = 0.15f;
  static constexpr float kBottomMargin = 0.05f;

  // Takes the data. Data that is not a sound "MVC4" font (wrong magic, too short for its
  // glyph count, an outline outside the data or one that does not end) makes an empty font;
  // anything but a missing magic is logged.
  explicit TMiniVecFont(std::vector<uint8_t> data);
  static std::unique_ptr<TMiniVecFont> Parse(std::vector<uint8_t> data);
  static std::unique_ptr<TMiniVecFont> Parse(const uint8_t* data, size_t length);

  TMiniVecFont(const TMiniVecFont&) = delete;
  TMiniVecFont& operator=(const TMiniVecFont&) = delete;

  int GetGlyphCount() const { return m_glyphCount; }
  int FindGlyph(uint32_t code) const;  // glyph index or -1
  uint32_t GetCode(int glyph) const;   // 0 out of range

  float GetAscent() const { return m_ascent; }
  float GetDescent() const { return m_descent; }
  // 0 for a glyph out of range.
  float GetAdvance(int glyph) const;
  float GetXMin(int glyph) const;
  float GetXMax(int glyph) const;
  float GetYMin(int glyph) const;
  float GetYMax(int glyph) const;
  float GetFitFactor(int glyph) const;       // 1 out of range
  const uint8_t* GetOutline(int glyph) const;  // null out of range

  static float GetBandFraction() { return 1.0f - kTopMargin - kBottomMargin; }
  float GetMargin(bool top) const;

  size_t GetDataSize() const { return m_data.size(); }

  // Walks an outline of at most length bytes: true when every command is known, its operands
  // lie inside and an end command closes it; *used receives the bytes up to the end command.
  static bool CheckOutline(const uint8_t* outline, size_t length, size_t* used = nullptr);

 private:
  bool Validate();
  int16_t RecordS16(int glyph, int field) const;
  void ComputeMetrics();

  std::vector<uint8_t> m_data;
  int m_glyphCount = 0;
  std::vector<uint32_t> m_codes;
  std::vector<float> m_fitFactors;
  float m_ascent = 0.0f;
  float m_descent = 0.0f;
};

// The built-in font ("__DEFAULT"), made from DejaVu Sans by the font converter at build time.
const uint8_t* GetBuiltInFontData();
size_t GetBuiltInFontSize();
