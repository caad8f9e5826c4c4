// TVec2, TVec3, TVec4: float vectors for positions, sizes, scales and float colours.
#pragma once

#include <cstdint>

struct TVec3;

struct TVec2 {
  float x = 0, y = 0;

  TVec2() = default;
  TVec2(float x_, float y_) : x(x_), y(y_) {}

  void Set(float x_, float y_) { x = x_; y = y_; }
  static TVec2 FromVec3(const TVec3& v);
  void AddInPlace(const TVec2& o) { x += o.x; y += o.y; }
  void ScaleInPlace(float s) { x *= s; y *= s; }
  TVec2 Negated() const { return TVec2(-x, -y); }
  static TVec2 Sum(const TVec2& a, const TVec2& b) { return TVec2(a.x + b.x, a.y + b.y); }
  static TVec2 Scaled(const TVec2& v, float s) { return TVec2(v.x * s, v.y * s); }
};

struct TVec3 {
  float x = 0, y = 0, z = 0;

  TVec3() = default;
  TVec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

  void Set(float x_, float y_, float z_) { x = x_; y = y_; z = z_; }
  static TVec3 FromVec2(const TVec2& v, float z) { return TVec3(v.x, v.y, z); }
  void AddInPlace(const TVec3& o) { x += o.x; y += o.y; z += o.z; }
  static TVec3 Sum(const TVec3& a, const TVec3& b) { return TVec3(a.x + b.x, a.y + b.y, a.z + b.z); }
};

inline TVec2 TVec2::FromVec3(const TVec3& v) { return TVec2(v.x, v.y); }

// Also a float colour: x, y, z, w are red, green, blue and alpha in 0..1.
struct TVec4 {
  float x = 0, y = 0, z = 0, w = 0;

  TVec4() = default;
  TVec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

  void Set(float x_, float y_, float z_, float w_) { x = x_; y = y_; z = z_; w = w_; }
  void SetFromBytes(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    x = static_cast<float>(r) / 255.0f;
    y = static_cast<float>(g) / 255.0f;
    z = static_cast<float>(b) / 255.0f;
    w = static_cast<float>(a) / 255.0f;
  }

  float R() const { return x; }
  float G() const { return y; }
  float B() const { return z; }
  float A() const { return w; }
};
