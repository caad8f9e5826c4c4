// ClampToInt32: a wide value narrowed to 32 bits, stopping at the range's ends; sums and products
// of file values, geometry and times are worked out in 64 bits and land here.
#pragma once

#include <algorithm>
#include <cstdint>

inline int32_t ClampToInt32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
