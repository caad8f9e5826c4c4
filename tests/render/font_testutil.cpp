// Test helpers for fonts and text: synthetic fonts and PNG files.
#include "font_testutil.h"

#include <png.h>

#include <cmath>
#include <cstdio>

namespace texttest {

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

OutlineWriter& OutlineWriter::Rect(float x0, float y0, float x1, float y1) {
  return Move(x0, y0).Line(x1, y0).Line(x1, y1).Line(x0, y1).Line(x0, y0);
}

Bytes OutlineWriter::End() {
  Bytes out = m_bytes;
  out.push_back(8);
  return out;
}

namespace {

void PutS16(Bytes& out, float units) {
  const int16_t q = int16_t(std::lround(units * 128.0f));
  out.push_back(uint8_t(uint16_t(q) & 0xFF));
  out.push_back(uint8_t(uint16_t(q) >> 8));
}

void PutU32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

Bytes BuildFont(const std::vector<SynthGlyph>& glyphs) {
  Bytes data{'M', 'V', 'C', '4', uint8_t(glyphs.size() & 0xFF), uint8_t(glyphs.size() >> 8), 0, 0, 0, 0, 0, 0};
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
  add(0xAD);
  return BuildFont(glyphs);
}

bool WritePng(const std::string& path, int width, int height, const std::vector<uint32_t>& pixels) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(size_t(width) * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
      row[size_t(x) * 4 + 0] = png_byte(p >> 16);
      row[size_t(x) * 4 + 1] = png_byte(p >> 8);
      row[size_t(x) * 4 + 2] = png_byte(p);
      row[size_t(x) * 4 + 3] = png_byte(p >> 24);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

bool ReadPng(const std::string& path, int* width, int* height, std::vector<uint32_t>* pixels) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  const int w = int(png_get_image_width(png, info));
  const int h = int(png_get_image_height(png, info));
  std::vector<png_byte> row(png_get_rowbytes(png, info));
  pixels->assign(size_t(w) * size_t(h), 0);
  for (int y = 0; y < h; ++y) {
    png_read_row(png, row.data(), nullptr);
    for (int x = 0; x < w; ++x) {
      const png_byte* p = &row[size_t(x) * 4];
      (*pixels)[size_t(y) * size_t(w) + size_t(x)] =
          (uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[2]);
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  *width = w;
  *height = h;
  return true;
}

}  // namespace texttest
