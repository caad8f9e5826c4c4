// Fuzz target: arbitrary bytes as an Ogg Vorbis sound, opened streamed and from memory and through
// the builder (which decodes short sounds whole), then read in steps, backwards and past the end.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/base/resolvepath.h"
#include "core/base/tasset.h"
#include "core/sound/toggdatasource.h"

namespace {

// Enough to cross a few decoder pages without decoding minutes of a forged long sound.
constexpr uint32_t kReadBudget = 1 << 20;

void ReadSome(TSoundDataSource &source) {
  std::vector<uint8_t> buffer(8192 + 3);
  const uint64_t size = source.GetSize();
  source.GetSampleRate();
  source.GetChannels();
  source.GetLength();
  uint32_t position = 0;
  for (uint32_t read = 0; read < kReadBudget;) {
    const uint32_t count = source.Read(buffer.data(), position, static_cast<uint32_t>(buffer.size()));
    if (count > buffer.size()) __builtin_trap();
    if (count == 0) break;
    read += count;
    position += count;
  }
  // Back to the start, an odd position, and past the end.
  source.Read(buffer.data(), 0, 7);
  source.Read(buffer.data(), 1, 4096);
  if (size < 0xFFFFFFF0u) source.Read(buffer.data(), static_cast<uint32_t>(size) + 2, 64);
  source.Read(buffer.data(), 0xFFFFFFF0u, 64);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 256 * 1024) return 0;
  TAssetManager assets;
  SetAssetManager(&assets);
  ClearAssetPaths();
  RegisterMemoryFile("fuzz/sound.ogg", data, static_cast<uint32_t>(size));
  for (bool streamed : {true, false}) {
    TOggDataSource source;
    if (source.Open("fuzz/sound", streamed)) ReadSome(source);
  }
  TOggDataSourceBuilder builder;
  if (std::shared_ptr<TSoundDataSource> built = builder.Build("fuzz/sound.ogg", false)) ReadSome(*built);
  ClearAssetPaths();
  SetAssetManager(nullptr);
  return 0;
}
