// The frame drawn the way a cairo program would: bilinear-filtered transformed sprites with OVER,
// tinted particles through their image as a mask with ADD, and the text spans as rectangles.
#include "cairopeer.h"

#include <cairo.h>

#include <algorithm>

using pdx::BenchFrame;
using pdx::BenchImage;

struct CairoPeer::State {
  cairo_surface_t* target = nullptr;
  cairo_surface_t* background = nullptr;
  cairo_surface_t* sprite = nullptr;
  cairo_surface_t* particle = nullptr;
  cairo_t* cr = nullptr;
};

namespace {

// cairo keeps premultiplied ARGB; the frame's images are straight ARGB.
cairo_surface_t* Premultiplied(const BenchImage& image) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(image.width), int(image.height));
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return s;
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (uint32_t y = 0; y < image.height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
    for (uint32_t x = 0; x < image.width; ++x) {
      const uint32_t p = image.pixels[size_t(y) * image.width + x];
      const uint32_t a = p >> 24;
      auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
      row[x] = (a << 24) | (mul((p >> 16) & 0xFF) << 16) | (mul((p >> 8) & 0xFF) << 8) | mul(p & 0xFF);
    }
  }
  cairo_surface_mark_dirty(s);
  return s;
}

void SetColor(cairo_t* cr, uint32_t argb) {
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                        (argb >> 24) / 255.0);
}

}  // namespace

CairoPeer::CairoPeer() : state_(new State) {}

CairoPeer::~CairoPeer() {
  if (state_->cr) cairo_destroy(state_->cr);
  for (cairo_surface_t* s : {state_->target, state_->background, state_->sprite, state_->particle})
    if (s) cairo_surface_destroy(s);
}

bool CairoPeer::Init(const BenchFrame& frame) {
  State& s = *state_;
  s.target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(frame.width), int(frame.height));
  s.background = Premultiplied(frame.background);
  s.sprite = Premultiplied(frame.sprite);
  s.particle = Premultiplied(frame.particle);
  for (cairo_surface_t* surface : {s.target, s.background, s.sprite, s.particle})
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return false;
  s.cr = cairo_create(s.target);
  return cairo_status(s.cr) == CAIRO_STATUS_SUCCESS;
}

void CairoPeer::Render(const BenchFrame& frame) {
  cairo_t* cr = state_->cr;
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  if (frame.backgroundShift == 0) {
    cairo_set_source_surface(cr, state_->background, 0, 0);
    cairo_paint(cr);
  } else {
    for (const double x : {-frame.backgroundShift, int(frame.width) - frame.backgroundShift}) {
      cairo_set_source_surface(cr, state_->background, x, 0);
      cairo_paint(cr);
    }
  }

  for (const BenchFrame::Sprite& sp : frame.sprites) {
    cairo_save(cr);
    if (sp.transformed) {
      cairo_translate(cr, sp.x, sp.y);
      cairo_rotate(cr, sp.angle);
      cairo_scale(cr, sp.scale, sp.scale);
      cairo_translate(cr, -64, -64);
    } else {
      cairo_translate(cr, sp.x, sp.y);
    }
    cairo_set_source_surface(cr, state_->sprite, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_rectangle(cr, 0, 0, 128, 128);
    cairo_fill(cr);
    cairo_restore(cr);
  }

  cairo_set_operator(cr, CAIRO_OPERATOR_ADD);
  for (const BenchFrame::Particle& p : frame.particles) {
    SetColor(cr, p.color);
    cairo_mask_surface(cr, state_->particle, p.x, p.y);
  }

  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  for (const BenchFrame::Span& span : frame.spans) {
    SetColor(cr, span.color);
    cairo_rectangle(cr, span.x0, span.y, span.x1 - span.x0, 1);
    cairo_fill(cr);
  }
  cairo_surface_flush(state_->target);
}

uint32_t CairoPeer::PixelAt(uint32_t x, uint32_t y) const {
  const unsigned char* data = cairo_image_surface_get_data(state_->target);
  const int stride = cairo_image_surface_get_stride(state_->target);
  const uint32_t p = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride))[x];
  const uint32_t a = p >> 24;
  if (a == 0) return 0;
  auto unmul = [a](uint32_t c) { return std::min(255u, (c * 255 + a / 2) / a); };
  return (a << 24) | (unmul((p >> 16) & 0xFF) << 16) | (unmul((p >> 8) & 0xFF) << 8) | unmul(p & 0xFF);
}
