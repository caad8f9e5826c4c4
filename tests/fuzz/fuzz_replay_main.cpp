// Runs a fuzz target's entry point once over each input named on the command line (folders are
// read recursively, in name order): the checked-in seeds and saved reproductions as a test that
// gives the same answer every time. A crash or sanitizer report ends the process; a folder that
// is missing is an error, so a mistyped corpus cannot pass by replaying nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

bool Collect(const std::filesystem::path &root, std::vector<std::filesystem::path> &inputs) {
  std::error_code error;
  if (std::filesystem::is_regular_file(root, error)) {
    inputs.push_back(root);
    return true;
  }
  if (!std::filesystem::is_directory(root, error)) {
    std::fprintf(stderr, "%s: no such file or folder\n", root.c_str());
    return false;
  }
  std::vector<std::filesystem::path> found;
  for (std::filesystem::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
    if (it->is_regular_file(error)) found.push_back(it->path());
  if (error) {
    std::fprintf(stderr, "%s: %s\n", root.c_str(), error.message().c_str());
    return false;
  }
  std::sort(found.begin(), found.end());
  inputs.insert(inputs.end(), found.begin(), found.end());
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE_OR_FOLDER...\n", argv[0]);
    return 2;
  }
  std::vector<std::filesystem::path> inputs;
  bool ok = true;
  for (int i = 1; i < argc; ++i) ok = Collect(argv[i], inputs) && ok;
  if (!ok) return 1;
  for (const std::filesystem::path &path : inputs) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.eof() && in.fail()) {
      std::fprintf(stderr, "%s: cannot read\n", path.c_str());
      return 1;
    }
    // Named first, so that a crash report says which input it was.
    std::fprintf(stderr, "replaying %s\n", path.c_str());
    std::fflush(stderr);
    // Never a null pointer, not even for an empty file, as under libFuzzer.
    static const uint8_t kNothing = 0;
    LLVMFuzzerTestOneInput(bytes.empty() ? &kNothing : reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
  }
  std::printf("%zu inputs replayed\n", inputs.size());
  return 0;
}
