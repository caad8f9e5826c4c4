// Times the profile file's save with 255 full profiles (every progress block used to its end): a
// save that writes because one byte changed, and the autosave's case, a save with nothing changed.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/resolvepath.h"
#include "game/shell/profiles/tzrprofilemanager.h"
#include "game/shell/profiles/tzruserfiles.h"

namespace {

constexpr double kGoalUnchangedMs = 1.0;

double Median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

template <typename F>
std::vector<double> TimeEach(int rounds, F&& step) {
  std::vector<double> ms;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    step(i);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  return ms;
}

}  // namespace

int main() {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("mg_profiles_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  SetStandardFolders(folder.c_str(), folder.c_str(), folder.c_str());

  TZRDiskUserFiles disk;
  TZRProfileManager profiles(&disk);
  for (int i = 0; i < TZRProfileManager::kMaxProfiles; ++i) {
    profiles.Add(TString::Format("player %03d", i));
    std::vector<uint8_t> block(SProfile::kProgressSize, uint8_t(i));
    profiles.GetProfile(i)->SetProgress(block.data(), int(block.size()));
  }
  profiles.SelectByName("player 000");
  if (!profiles.Save()) {
    std::fprintf(stderr, "profiles_bench: the first save failed in %s\n", folder.c_str());
    return 1;
  }
  const auto size = std::filesystem::file_size(folder / "profiles.dat");

  const std::vector<double> changed = TimeEach(20, [&](int i) {
    profiles.GetCurrent().progress[i] ^= 1;
    profiles.Save();
  });
  const std::vector<double> unchanged = TimeEach(200, [&](int) { profiles.Save(); });
  std::filesystem::remove_all(folder);

  const double same = Median(unchanged);
  std::printf("profiles.dat of 255 full profiles: %ju bytes\n", static_cast<uintmax_t>(size));
  std::printf("  save with one byte changed (written, flushed, renamed): median %.2f ms, worst %.2f ms\n",
              Median(changed), *std::max_element(changed.begin(), changed.end()));
  std::printf("  save with nothing changed: median %.3f ms, worst %.3f ms (goal under %.0f ms: %s)\n", same,
              *std::max_element(unchanged.begin(), unchanged.end()), kGoalUnchangedMs,
              same < kGoalUnchangedMs ? "met" : "missed");
  return 0;
}
