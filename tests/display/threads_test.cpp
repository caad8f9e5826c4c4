// Banded raster threads give exactly the pixels of one thread, and queued draws land before any read.
#include <dirent.h>
#include <sched.h>

#include <cmath>
#include <cstdlib>
#include <set>

#include "displaytest.h"

namespace pdxtest {
namespace {

// Draws one fixed scene and returns the target's pixels. Everything drawn is computed from loop
// counters, so two calls can differ only through the thread count or the read in mid-scene.
std::vector<uint32_t> Render(int threads, bool readMidScene) {
  Scene s(96, 80);
  s.dev->SetRasterThreads(threads);
  std::vector<uint32_t> sprite;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const float r = std::hypot(x - 15.5f, y - 15.5f);
      // A soft disc: alpha is 255 up to a radius of 8.625, since (15 - 8.625) * 40 = 255, then
      // falls to 0 at 15. The blended edges make the order of overlapping draws show in the
      // result.
      const uint32_t a = static_cast<uint32_t>(std::clamp((15.0f - r) * 40.0f, 0.0f, 255.0f));
      sprite.push_back((a << 24) | (uint32_t(x * 8) << 16) | (uint32_t(y * 8) << 8) | 0x40);
    }
  Surface* t = s.MakeTexture(32, 32, FormatKind::A8R8G8B8, sprite, true);
  s.Fill(0xFF203040);
  s.Begin2d();
  s.dev->SetTexture(0, t);
  s.dev->BeginScene();
  for (int i = 0; i < 12; ++i) {
    // The quads grow, turn and overlap from left to right. The last, at i = 11, is centred on x =
    // 88.3 with a half side of 25.6, so it is also clipped by the right edge of the 96-pixel
    // target.
    const float cx = 8.0f + i * 7.3f, cy = 10.0f + (i % 4) * 17.1f, a = i * 0.6f, sc = 0.5f + i * 0.1f;
    const float c = std::cos(a) * 16 * sc, sn = std::sin(a) * 16 * sc;
    D3DLVERTEX q[4];
    const float corners[4][4] = {{-1, -1, 0, 0}, {1, -1, 1, 0}, {1, 1, 1, 1}, {-1, 1, 0, 1}};
    // Each unit corner is turned by the angle and scaled about the centre. The tint loses 16 per
    // colour channel with each quad and keeps its alpha: 0xFF4F4F4F at i = 11.
    for (int k = 0; k < 4; ++k)
      q[k] = {cx + corners[k][0] * c - corners[k][1] * sn,
              cy + corners[k][0] * sn + corners[k][1] * c,
              0.1f,
              0,
              0xFFFFFFFF - i * 0x00101010u,
              0,
              corners[k][2],
              corners[k][3]};
    s.dev->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_LVERTEX, q, 4, 0);
    if (i == 5 && readMidScene) {
      // A read in the middle of the scene sees every draw before it.
      SurfaceDesc d;
      EXPECT_EQ(s.target->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
      s.target->Unlock(nullptr);
    }
  }
  s.dev->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
  s.dev->SetTexture(0, nullptr);
  std::vector<D3DTLVERTEX> lines;
  for (int i = 0; i < 40; ++i) {
    // One line on every second row, 0 to 78, so they reach down the whole target; the furthest
    // right ends at 59 + 25.5 = 84.5.
    const float y = static_cast<float>(i * 2), x = static_cast<float>((i * 13) % 60);
    lines.push_back({x, y, 0, 0.5f, 0x80FF8000u, 0, 0, 0});
    lines.push_back({x + 25.5f, y, 0, 0.5f, 0x80FF8000u, 0, 0, 0});
  }
  s.dev->DrawPrimitive(D3DPT_LINELIST, D3DFVF_TLVERTEX, lines.data(), static_cast<uint32_t>(lines.size()), 0);
  s.dev->EndScene();
  return Pixels(s.target);
}

TEST(RasterThreads, BandsGiveTheSamePixelsAsOneThread) {
  const std::vector<uint32_t> one = Render(1, false);
  EXPECT_EQ(Render(3, false), one);
  EXPECT_EQ(Render(4, true), one);
}

TEST(RasterThreads, QueuedDrawsLandBeforePixelsAreRead) {
  Scene s(16, 16);
  s.dev->SetRasterThreads(2);
  s.Begin2d();
  s.dev->BeginScene();
  s.Quad(0, 0, 16, 16, 0, 0, 1, 1, 0xFF00FF00);
  EXPECT_EQ(s.target->GetPixel(3, 12), 0xFF00FF00u);  // read before EndScene
  s.Quad(0, 0, 8, 8, 0, 0, 1, 1, 0xFFFF0000);
  Surface* copy = nullptr;
  SurfaceDesc d;
  d.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  d.width = d.height = 16;
  d.caps.caps = DDSCAPS_OFFSCREENPLAIN;
  ASSERT_EQ(s.dd->CreateSurface(&d, &copy, nullptr), DD_OK);
  ASSERT_EQ(copy->Blt(nullptr, s.target, nullptr, DDBLT_WAIT, nullptr), DD_OK);
  // Red only if the second quad landed before the copy was taken; the first quad alone would leave
  // green here.
  EXPECT_EQ(copy->GetPixel(2, 2), 0xFFFF0000u);
  s.dev->EndScene();
  copy->Release();
}

// Thread ids are the numeric entries of the directory; the dot entries are skipped, and the set is
// empty if it can't be opened.
std::set<pid_t> ThreadsOfThisProcess() {
  std::set<pid_t> tids;
  if (DIR* d = opendir("/proc/self/task")) {
    while (const dirent* e = readdir(d))
      if (e->d_name[0] != '.') tids.insert(static_cast<pid_t>(std::atoi(e->d_name)));
    closedir(d);
  }
  return tids;
}

// A worker woken on the processor of the thread that woke it would take turns with it there while
// another processor idles: the workers are kept off the caller's processor, and where the process may
// run on one only, they share it.
TEST(RasterThreads, WorkersAreKeptOffTheCallersProcessor) {
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  const std::vector<uint32_t> alone = Render(1, false);
  for (const bool single : {false, true}) {
    SCOPED_TRACE(single ? "one processor" : "every processor");
    // With a single processor allowed, none would be left for the workers once the caller's is
    // taken away.
    if (!single && CPU_COUNT(&all) < 2) continue;
    const cpu_set_t& mine = single ? one : all;
    // Set before the scene exists, because a new thread inherits the mask of the thread that
    // creates it.
    ASSERT_EQ(sched_setaffinity(0, sizeof mine, &mine), 0);
    // Taken before the device starts its threads, so that any id not in it later counts as a
    // worker.
    const std::set<pid_t> before = ThreadsOfThisProcess();
    Scene s(256, 192);
    s.dev->SetRasterThreads(3);
    s.dev->SetBandedTiles(8, 4);
    s.Fill(0xFF102030);
    s.Begin2d();
    s.dev->BeginScene();
    s.Quad(0, 0, 256, 192, 0, 0, 1, 1, 0x80FF8040);
    s.dev->EndScene();
    EXPECT_GT(s.dev->lastFlush().bands, 1u);
    int workers = 0;
    for (pid_t tid : ThreadsOfThisProcess()) {
      if (before.count(tid)) continue;
      ++workers;
      cpu_set_t theirs;
      CPU_ZERO(&theirs);
      ASSERT_EQ(sched_getaffinity(tid, sizeof theirs, &theirs), 0);
      cpu_set_t outside;
      CPU_ZERO(&outside);
      for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &theirs) && !CPU_ISSET(c, &mine)) CPU_SET(c, &outside);
      EXPECT_EQ(CPU_COUNT(&outside), 0);
      // With four processors allowed, each worker may use three.
      EXPECT_EQ(CPU_COUNT(&theirs), single ? 1 : CPU_COUNT(&mine) - 1);
    }
    // The caller is one of the three raster threads, which leaves two workers.
    EXPECT_EQ(workers, 2);
    EXPECT_EQ(Render(2, false), alone);
  }
  // Later tests in this process get the original mask back.
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

}  // namespace
}  // namespace pdxtest
