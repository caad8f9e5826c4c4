// The real screen's desktop taken into the machine's profile: its size, depth and frequency, its
// own modes first, then the standard sizes a scaled full screen shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/display/machine.h"

namespace {

using pdx::DesktopModes;
using pdx::DisplayModeInfo;
using pdx::Profile;

std::vector<std::pair<uint32_t, uint32_t>> Sizes(const Profile& p) {
  std::vector<std::pair<uint32_t, uint32_t>> sizes;
  for (const DisplayModeInfo& m : p.modes)
    if (sizes.empty() || sizes.back() != std::pair{m.width, m.height}) sizes.push_back({m.width, m.height});
  return sizes;
}

bool Has(const Profile& p, uint32_t w, uint32_t h, uint32_t bits) {
  return std::any_of(p.modes.begin(), p.modes.end(),
                     [&](const DisplayModeInfo& m) { return m.width == w && m.height == h && m.bits == bits; });
}

TEST(DesktopModes, AWideScreenThatListsOnlyItsOwnModeStillOffersTheWideMode) {
  Profile p;
  DesktopModes desktop;
  desktop.width = 1280;
  desktop.height = 800;
  desktop.bits = 32;
  desktop.frequency = 75;
  desktop.modes = {{1280, 800, 32}};
  pdx::UseDesktop(p, desktop);
  EXPECT_EQ(p.desktopWidth, 1280u);
  EXPECT_EQ(p.desktopHeight, 800u);
  EXPECT_EQ(p.monitorFrequency, 75u);
  const auto sizes = Sizes(p);
  ASSERT_FALSE(sizes.empty());
  EXPECT_EQ(sizes.front(), (std::pair{1280u, 800u}));
  // Listed once, though the standard sizes hold it too.
  EXPECT_EQ(std::count(sizes.begin(), sizes.end(), std::pair{1280u, 800u}), 1);
  for (uint32_t bits : {16u, 32u}) {
    EXPECT_TRUE(Has(p, 1280, 768, bits));
    EXPECT_TRUE(Has(p, 1024, 768, bits));
  }
}

TEST(DesktopModes, TheScreensOwnOddModesComeFirstAndAnUnknownFrequencyKeepsTheDefault) {
  Profile p;
  DesktopModes desktop;
  desktop.width = 1366;
  desktop.height = 768;
  desktop.bits = 16;
  desktop.modes = {{1366, 768, 16}, {1360, 768, 16}, {1366, 768, 32}, {0, 0, 32}};
  pdx::UseDesktop(p, desktop);
  EXPECT_EQ(p.desktopBits, 16u);
  EXPECT_EQ(p.monitorFrequency, 60u);
  const auto sizes = Sizes(p);
  ASSERT_GE(sizes.size(), 3u);
  EXPECT_EQ(sizes[0], (std::pair{1366u, 768u}));
  EXPECT_EQ(sizes[1], (std::pair{1360u, 768u}));
  EXPECT_TRUE(Has(p, 1366, 768, 32));
  EXPECT_FALSE(Has(p, 0, 0, 32));
}

TEST(DesktopModes, NoDesktopLeavesTheProfileAsItWas) {
  Profile p;
  const Profile before = p;
  pdx::UseDesktop(p, DesktopModes{});
  EXPECT_EQ(p.desktopWidth, before.desktopWidth);
  EXPECT_EQ(p.modes.size(), before.modes.size());
}

}  // namespace
