// TRect and TPoint: integer window and clip geometry; right and bottom edges are exclusive.
#pragma once

#include <algorithm>
#include <cstdint>

struct TPoint {
  int32_t x = 0, y = 0;

  TPoint() = default;
  TPoint(int32_t x_, int32_t y_) : x(x_), y(y_) {}
  bool operator==(const TPoint& o) const { return x == o.x && y == o.y; }
};

struct TRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;

  TRect() = default;
  TRect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}

  void Assign(const TRect& r) { *this = r; }
  bool Contains(const TPoint& p) const {
    return left <= p.x && p.x < right && top <= p.y && p.y < bottom;
  }
  // An empty rectangle takes part like any other.
  void Union(const TRect& a, const TRect& b) {
    *this = TRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                  std::max(a.bottom, b.bottom));
  }
  // Not normalised: the result is empty when the two do not overlap.
  void Intersect(const TRect& a, const TRect& b) {
    *this = TRect(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                  std::min(a.bottom, b.bottom));
  }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool operator==(const TRect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};
