// Times one effect of about 10,000 live particles: the script step and programs, then the vertex fill, per
// 12 ms step; then a pool of 20,000 records that members are allocated into after it was sized.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include <sys/resource.h>

#include "core/luaparticlesystem/tluaparticlesystem.h"
#include "core/render/tdisplaybackend.h"
#include "core/render/trenderer.h"

namespace {

std::atomic<uint64_t> g_allocations{0};

// Takes every draw and shows nothing: what is timed is the particle work, not a rasteriser.
class TNullBackend : public TDisplayBackend {
 public:
  bool BeginDraw(bool) override { return true; }
  void EndDraw(bool) override {}
  bool Begin2d() override { return true; }
  void End2d() override {}
  bool Begin3d() override { return true; }
  void End3d() override {}
  bool BeginRenderTarget(const TRenderTextureRef&, int) override { return true; }
  void EndRenderTarget() override {}
  void SetBlendMode(int) override {}
  void SetTexture(const TRenderTextureRef&) override {}
  void DrawVertices(int, TVertexList* list) override { vertices += list->GetCount(); }
  void DrawIndexedVertices(int, TVertexList* list, const uint16_t*, int) override { vertices += list->GetCount(); }
  void FillRect(int, int, int, int, const TVec4&, const TRenderTextureRef&) override {}
  void SetCullMode(int) override {}
  void SetTextureFilter(int) override {}
  void SetTextureAddressMode(int, int) override {}
  bool SetClipRect(const TRect&) override { return true; }
  void GetViewport(int* l, int* t, int* r, int* b) override
  {
    *l = *t = 0;
    *r = 1024;
    *b = 768;
  }
  void PushViewport(int, int, int, int) override {}
  void PopViewport() override {}
  void SetOption(const TString&, const TString&) override {}
  TString GetOption(const TString&) override { return TString(); }
  bool RequiresSquareTextures() override { return false; }

  int64_t vertices = 0;
};

// A fountain: born at one point with a random velocity, pulled down, fading and growing over
// two seconds of life; 5,000 a second keeps 10,000 alive.
const char* const kEffect =
    "SetNumParticles(12000)\n"
    "RequireVelocity()\n"
    "pAge = Allocate(1)\n"
    "pPosition:Init(Vec2(512, 600))\n"
    "pVelocity:Init(f2dRadius(60) + Vec2(0, -220))\n"
    "pAge:Init(0)\n"
    "SetUpGravity(120)\n"
    "pPosition:Anim(pPosition + fTimeScale(pVelocity))\n"
    "pAge:Anim(pAge + fAge())\n"
    "pColor:Anim(fAlpha(Vec3(1, 0.8, 0.4), fFade(pAge, 1, 1500, 1, 500, 0)))\n"
    "pScale:Anim(fFade(pAge, 0.5, 2000, 2))\n"
    "pFrame:Anim(fExpire(fLess(2000, pAge)))\n"
    "local generator = NewParticleGenerator()\n"
    "function Update(s) CreateParticles(generator(5000, s * 1000)) end\n";

double Milliseconds(std::chrono::steady_clock::duration d)
{
  return std::chrono::duration<double, std::milli>(d).count();
}

// Members allocated after the pool was sized: the pool is laid out once, when first used. Run first,
// so that the process's peak memory is this case's.
void TimeLateMembers()
{
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  const auto t0 = std::chrono::steady_clock::now();
  TLuaParticleSystem pool;
  const bool loaded = pool.Load("SetNumParticles(20000) for i = 1, 14 do gLast = Allocate(255) end\n"
                                "CreateParticles(1)\n");
  const double ms = Milliseconds(std::chrono::steady_clock::now() - t0);
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  std::printf("pool: SetNumParticles(20000), 14 x Allocate(255), a first particle: %.1f ms (goal under 50 ms), "
              "%s, %d live, peak memory %+ld kB%s\n",
              ms, loaded ? "loaded" : "not loaded", pool.GetParticleCount(), after.ru_maxrss - before.ru_maxrss,
              ms < 50 ? "" : " -- over the goal");
}

}  // namespace

void* operator new(std::size_t size)
{
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1))
    return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

int main()
{
  TimeLateMembers();
  TNullBackend* backend = nullptr;
  TRenderer::SetBackendFactory([&backend] {
    auto made = std::make_unique<TNullBackend>();
    backend = made.get();
    return std::unique_ptr<TDisplayBackend>(std::move(made));
  });
  TRenderer* renderer = TRenderer::Get();
  TLuaParticleSystem system;
  if (!system.Load(kEffect)) {
    std::fprintf(stderr, "the effect did not load\n");
    return 1;
  }
  auto step = [&](double* animate, double* fill) {
    const auto t0 = std::chrono::steady_clock::now();
    system.Update(12);
    const auto t1 = std::chrono::steady_clock::now();
    renderer->BeginDraw(false);
    renderer->Begin2d();
    system.Render(TVec3(0, 0, 0));
    renderer->End2d();
    renderer->EndDraw(true);
    const auto t2 = std::chrono::steady_clock::now();
    *animate = Milliseconds(t1 - t0);
    *fill = Milliseconds(t2 - t1);
  };
  double animate = 0, fill = 0;
  for (int i = 0; i < 250; ++i)  // three seconds: births and deaths are in balance
    step(&animate, &fill);

  constexpr int kSteps = 500;
  std::vector<double> animates, fills;
  animates.reserve(kSteps);
  fills.reserve(kSteps);
  int minLive = 1 << 30, maxLive = 0;
  const uint64_t before = g_allocations.load();
  for (int i = 0; i < kSteps; ++i) {
    step(&animate, &fill);
    animates.push_back(animate);
    fills.push_back(fill);
    minLive = std::min(minLive, system.GetParticleCount());
    maxLive = std::max(maxLive, system.GetParticleCount());
  }
  const uint64_t allocations = g_allocations.load() - before;
  std::sort(animates.begin(), animates.end());
  std::sort(fills.begin(), fills.end());
  std::printf("particles: %d to %d live, %d steps of 12 ms\n", minLive, maxLive, kSteps);
  std::printf("animate (script step and programs): median %.3f ms, worst %.3f ms\n", animates[kSteps / 2],
              animates.back());
  std::printf("vertex fill and draw call: median %.3f ms, worst %.3f ms\n", fills[kSteps / 2], fills.back());
  const double median = animates[kSteps / 2];
  std::printf("particles: animate median %.3f ms for %d live particles (goal under 1.5 ms)%s\n", median, maxLive,
              median < 1.5 ? "" : " -- over the goal");
  std::printf("allocations: %.2f per step (goal 0)%s\n", static_cast<double>(allocations) / kSteps,
              allocations == 0 ? "" : " -- over the goal");

  TRenderer::Destroy();
  return 0;
}
