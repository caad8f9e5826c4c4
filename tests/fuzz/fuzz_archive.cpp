// Fuzz target: arbitrary bytes as a "TSPK" archive, written to a private temporary file and
// mounted; every member it entered is then opened and read in both modes, with seeks.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/base/resolvepath.h"
#include "core/base/tfile.h"
#include "core/base/tflatfilemap.h"

namespace {

const std::string &ArchivePath() {
  static const std::string path = [] {
    const char *folder = getenv("TMPDIR");
    return std::string(folder && *folder ? folder : "/tmp") + "/mg_fuzz_archive_" + std::to_string(getpid()) + ".tsp";
  }();
  return path;
}

void ReadMember(const TString &key, int mode) {
  TFile file;
  if (!file.Open(key, mode)) return;
  const int length = file.Length();
  std::vector<char> buffer(4096);
  int total = 0;
  while (!file.Eof()) {
    const int got = file.Read(buffer.data(), static_cast<int>(buffer.size()));
    if (got <= 0) break;
    total += got;
    if (total > length) __builtin_trap();  // a member never yields more than its length
  }
  file.Seek(-1, kSeekEnd);
  file.Unget();
  file.Read(buffer.data(), 2);
  file.Seek(length / 2, kSeekStart);
  file.Read(buffer.data(), static_cast<int>(buffer.size()));
  file.Seek(-length - 10, kSeekCurrent);
  file.Read(buffer.data(), 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string &path = ArchivePath();
  FILE *out = std::fopen(path.c_str(), "wb");
  if (!out) return 0;
  const bool written = std::fwrite(data, 1, size, out) == size;
  if (std::fclose(out) != 0 || !written) return 0;

  ClearAssetPaths();
  if (LoadFlatFile(TString("::") + path.c_str())) {
    // A second mount of the same archive replaces the first.
    LoadFlatFile(TString("::") + path.c_str());
    std::vector<TString> keys;
    for (const auto &entry : GetAssetPathMap())
      if (entry.second.CharAt(0) == '@') keys.push_back(entry.first);
    for (const TString &key : keys) {
      ReadMember(key, kFileReadBinary);
      ReadMember(key, kFileReadText);
    }
  }
  UnmountFlatFiles();
  ClearAssetPaths();
  std::remove(path.c_str());
  return 0;
}
