// The profiles and settings fuzz entry over its seeds, every cut of them and every single-bit
// flip: its checks (write-back reads the same, volumes in range, refused files kept) hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

TEST(ProfileFuzzEntry, HoldsOnTheSeedsTheirCutsAndBitFlips) {
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(MG_PROFILE_SEEDS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string seed = s.str();
    ++seeds;
    for (size_t length = 0; length <= seed.size(); ++length)
      LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(seed.data()), length);
    for (size_t bit = 0; bit < seed.size() * 8; ++bit) {
      std::string flipped = seed;
      flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
      LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(flipped.data()), flipped.size());
    }
  }
  EXPECT_GE(seeds, 4);
}

}  // namespace
