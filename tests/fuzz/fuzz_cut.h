// An input cut into a fixed number of files at its zero bytes (the last keeps any further zeros;
// missing ones are empty), for the fuzz targets that read several files at once.
#ifndef tests_fuzz_fuzz_cut_h
#define tests_fuzz_fuzz_cut_h

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzcut {

inline std::vector<std::string> CutAtZeros(const uint8_t *data, size_t size, size_t parts) {
  std::vector<std::string> out(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0 && out.size() < parts)
      out.emplace_back();
    else
      out.back().push_back(static_cast<char>(data[i]));
  }
  out.resize(parts);
  return out;
}

}  // namespace fuzzcut

#endif
