// Frame benchmark: renders a synthetic 1024x768 game frame 300 times on our device, on SDL2's
// software renderer and with cairo's image backend, three ways: unchanged (our frame cache keeps it), with
// every sprite and particle moved, and changed completely.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <ctime>
#include <vector>

#include "platform/display/d3dx.h"
#include "platform/display/device.h"
#include "platform/display/direct3d.h"
#include "platform/display/directdraw.h"
#include "platform/display/machine.h"
#include "platform/display/pngio.h"
#include "platform/display/sdlsoftpeer.h"
#include "platform/display/surface.h"

#ifdef MG_BENCH_CAIRO
#include "cairopeer.h"
#endif

using namespace pdx;

namespace {

constexpr int kFrames = 300;

struct Lcg {
  uint32_t s = 12345;
  uint32_t Next() { return s = s * 1664525u + 1013904223u; }
  float Uniform(float lo, float hi) { return lo + (hi - lo) * ((Next() >> 8) / 16777216.0f); }
};

BenchFrame MakeFrame() {
  BenchFrame f;
  Lcg rng;
  f.background = {1024, 768, {}};
  for (uint32_t y = 0; y < 768; ++y)
    for (uint32_t x = 0; x < 1024; ++x)
      f.background.pixels.push_back(0xFF000000u | ((x / 4) << 16) | ((y / 3) << 8) | ((x ^ y) & 0xFF));
  f.sprite = {128, 128, {}};
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      const float r = std::hypot(x - 63.5f, y - 63.5f);
      const uint32_t a = static_cast<uint32_t>(std::clamp((62.0f - r) * 24.0f, 0.0f, 255.0f));
      f.sprite.pixels.push_back((a << 24) | (uint32_t(2 * x) << 16) | (uint32_t(2 * y) << 8) | 0x80);
    }
  f.particle = {8, 8, {}};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const float r = std::hypot(x - 3.5f, y - 3.5f);
      const uint32_t a = static_cast<uint32_t>(std::clamp((4.5f - r) * 64.0f, 0.0f, 255.0f));
      f.particle.pixels.push_back((a << 24) | 0xFFFFFF);
    }
  for (int i = 0; i < 200; ++i) {
    BenchFrame::Sprite s;
    s.transformed = i % 5 == 0;
    if (s.transformed) {
      s.x = rng.Uniform(0, 1024);
      s.y = rng.Uniform(0, 768);
      s.angle = rng.Uniform(0, 6.283f);
      s.scale = rng.Uniform(0.6f, 1.4f);
    } else {
      s.x = std::floor(rng.Uniform(-64, 960));
      s.y = std::floor(rng.Uniform(-64, 704));
      s.angle = 0;
      s.scale = 1;
    }
    f.sprites.push_back(s);
  }
  for (int i = 0; i < 1000; ++i)
    f.particles.push_back({rng.Uniform(0, 1016), rng.Uniform(0, 760), 0xC0000000u | (rng.Next() & 0xFFFFFF)});
  for (int i = 0; i < 1500; ++i) {
    const float x = rng.Uniform(0, 990), len = rng.Uniform(4, 30);
    f.spans.push_back({x, x + len, std::floor(rng.Uniform(0, 767)), (uint32_t(rng.Uniform(40, 255)) << 24) | 0xFFFFFF});
  }
  return f;
}

struct Ours {
  DirectDraw* dd = nullptr;
  Direct3D* d3d = nullptr;
  Surface* target = nullptr;
  Device* dev = nullptr;
  Surface *background = nullptr, *sprite = nullptr, *particle = nullptr;
  std::vector<D3DLVERTEX> particleVerts;
  std::vector<D3DTLVERTEX> spanVerts;

  Surface* Texture(const BenchImage& img) {
    uint32_t flags = D3DX_TEXTURE_NOMIPMAP, w = img.width, h = img.height, mips = 0;
    D3DX_SURFACEFORMAT f = D3DX_SF_A8R8G8B8;
    Surface* t = nullptr;
    if (Failed(D3DXCreateTexture(dev, &flags, &w, &h, &f, nullptr, &t, &mips))) return nullptr;
    const Rect r{0, 0, static_cast<int32_t>(img.width), static_cast<int32_t>(img.height)};
    D3DXLoadTextureFromMemory(dev, t, 0, img.pixels.data(), nullptr, D3DX_SF_A8R8G8B8, img.width * 4, &r,
                              D3DX_FT_POINT);
    return t;
  }

  bool Init(const BenchFrame& f) {
    D3DXInitialize();
    void* p = nullptr;
    if (Failed(DirectDrawCreateEx(nullptr, &p, IID_IDirectDraw7, nullptr))) return false;
    dd = static_cast<DirectDraw*>(p);
    dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
    dd->QueryInterface(IID_IDirect3D7, &p);
    d3d = static_cast<Direct3D*>(p);
    SurfaceDesc d;
    d.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    d.width = f.width;
    d.height = f.height;
    d.caps.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
    if (Failed(dd->CreateSurface(&d, &target, nullptr))) return false;
    if (Failed(d3d->CreateDevice(IID_IDirect3DHALDevice, target, &dev))) return false;
    background = Texture(f.background);
    sprite = Texture(f.sprite);
    particle = Texture(f.particle);
    // The display code's 2-D state.
    dev->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
    dev->SetRenderState(D3DRENDERSTATE_ZENABLE, 0);
    dev->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    dev->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 1);
    dev->SetRenderState(D3DRENDERSTATE_ALPHAREF, 1);
    dev->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    dev->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    dev->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    dev->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    dev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
    const float l = 0.5f, r = f.width + 0.5f, t = 0.5f, b = f.height + 0.5f;
    Matrix m;
    m._11 = 2 / (r - l);
    m._22 = 2 / (t - b);
    m._41 = (l + r) / (l - r);
    m._42 = (t + b) / (b - t);
    dev->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &m);
    for (const BenchFrame::Span& s : f.spans) {
      spanVerts.push_back({s.x0 - 0.5f, s.y, 0.1f, 0.5f, s.color, 0, 0, 0});
      spanVerts.push_back({s.x1 - 0.5f, s.y, 0.1f, 0.5f, s.color, 0, 0, 0});
    }
    return background && sprite && particle;
  }

  void Quad(float x0, float y0, float x1, float y1, float u1, float v1) {
    const D3DLVERTEX q[4] = {{x0, y0, 0.1f, 0, 0xFFFFFFFF, 0, 0, 0},
                             {x1, y0, 0.1f, 0, 0xFFFFFFFF, 0, u1, 0},
                             {x1, y1, 0.1f, 0, 0xFFFFFFFF, 0, u1, v1},
                             {x0, y1, 0.1f, 0, 0xFFFFFFFF, 0, 0, v1}};
    dev->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_LVERTEX, q, 4, 0);
  }

  void Render(const BenchFrame& f) {
    dev->BeginScene();
    dev->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    dev->SetTexture(0, background);
    const float w = static_cast<float>(f.width), h = static_cast<float>(f.height), shift = float(f.backgroundShift);
    Quad(-shift, 0, w - shift, h, 1, 0.75f);
    if (f.backgroundShift != 0) Quad(w - shift, 0, 2 * w - shift, h, 1, 0.75f);
    dev->SetTexture(0, sprite);
    for (const BenchFrame::Sprite& s : f.sprites) {
      if (!s.transformed) {
        Quad(s.x, s.y, s.x + 128, s.y + 128, 1, 1);
        continue;
      }
      const float c = std::cos(s.angle) * s.scale * 64, sn = std::sin(s.angle) * s.scale * 64;
      auto corner = [&](float dx, float dy, float u, float v) {
        return D3DLVERTEX{s.x + dx * c - dy * sn, s.y + dx * sn + dy * c, 0.1f, 0, 0xFFFFFFFF, 0, u, v};
      };
      const D3DLVERTEX q[4] = {corner(-1, -1, 0, 0), corner(1, -1, 1, 0), corner(1, 1, 1, 1), corner(-1, 1, 0, 1)};
      dev->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_LVERTEX, q, 4, 0);
    }
    // The particles' vertices from where they are now, as a game makes them every frame.
    particleVerts.clear();
    for (const BenchFrame::Particle& pt : f.particles) {
      const D3DLVERTEX v[4] = {{pt.x, pt.y, 0.1f, 0, pt.color, 0, 0, 0},
                               {pt.x + 8, pt.y, 0.1f, 0, pt.color, 0, 1, 0},
                               {pt.x + 8, pt.y + 8, 0.1f, 0, pt.color, 0, 1, 1},
                               {pt.x, pt.y + 8, 0.1f, 0, pt.color, 0, 0, 1}};
      for (int i : {0, 1, 2, 0, 2, 3}) particleVerts.push_back(v[i]);
    }
    dev->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
    dev->SetTexture(0, particle);
    dev->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, particleVerts.data(),
                       static_cast<uint32_t>(particleVerts.size()), 0);
    dev->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    dev->SetTexture(0, nullptr);
    dev->DrawPrimitive(D3DPT_LINELIST, D3DFVF_TLVERTEX, spanVerts.data(), static_cast<uint32_t>(spanVerts.size()), 0);
    dev->EndScene();
  }

  ~Ours() {
    for (Surface* s : {background, sprite, particle, target})
      if (s) s->Release();
    if (dev) dev->Release();
    if (d3d) d3d->Release();
    if (dd) dd->Release();
    D3DXUninitialize();
  }
};

// The frame in its state for frame number i: unchanged, every sprite and particle moved, or that and the
// background scrolled as well; for the profiling mode also only the first few sprites moved
// (MG_BENCH_MOVED, 1 unless set). Every state differs from the one before it.
enum class Motion { kNone, kSprites, kEverything, kFew };

void Move(const BenchFrame& base, BenchFrame& f, Motion motion, int i) {
  if (motion == Motion::kNone) return;
  const float step = static_cast<float>(1 + i % 31);
  if (motion == Motion::kFew) {
    static const size_t moved = std::getenv("MG_BENCH_MOVED") ? std::strtoul(std::getenv("MG_BENCH_MOVED"), nullptr, 10) : 1;
    for (size_t k = 0; k < std::min(moved, f.sprites.size()); ++k) {
      f.sprites[k].x = base.sprites[k].x + step;
      f.sprites[k].y = base.sprites[k].y + step;
    }
    return;
  }
  for (size_t k = 0; k < f.sprites.size(); ++k) {
    BenchFrame::Sprite& s = f.sprites[k];
    const BenchFrame::Sprite& b = base.sprites[k];
    // Plain sprites by whole pixels, where SDL2 places them; the others turn as well.
    s.x = b.x + step * (k % 2 ? 1.0f : -1.0f);
    s.y = b.y + step * (k % 3 ? 1.0f : -1.0f);
    if (s.transformed) s.angle = b.angle + 0.02f * step;
  }
  for (size_t k = 0; k < f.particles.size(); ++k) {
    f.particles[k].x = base.particles[k].x + (k % 2 ? 0.5f : -0.5f) * step;
    f.particles[k].y = base.particles[k].y - step;
  }
  if (motion == Motion::kEverything) f.backgroundShift = 1 + i % 255;
}

// Times kFrames renders by each renderer after a few to warm up, frame by frame in turn, so that a
// change in the machine's load falls on all of them alike; the frame is moved before each frame,
// outside the timing. Each renderer's times come back sorted.
using Render = std::function<void(const BenchFrame&)>;
std::vector<std::vector<double>> Time(const BenchFrame& base, Motion motion, const std::vector<Render>& renders) {
  BenchFrame f = base;
  std::vector<std::vector<double>> ms(renders.size());
  // MG_BENCH_FRAMES times fewer frames (or more), for a profiler that runs the program slowly.
  static const int frames = std::getenv("MG_BENCH_FRAMES") ? std::max(1, std::atoi(std::getenv("MG_BENCH_FRAMES"))) : kFrames;
  for (int i = 0; i < 5 + frames; ++i) {
    Move(base, f, motion, i);
    for (size_t r = 0; r < renders.size(); ++r) {
      const auto t0 = std::chrono::steady_clock::now();
      renders[r](f);
      if (i >= 5) ms[r].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
  }
  for (auto& m : ms) std::sort(m.begin(), m.end());
  return ms;
}

double Median(const std::vector<double>& v) { return v[v.size() / 2]; }
double P95(const std::vector<double>& v) { return v[static_cast<size_t>(v.size() * 0.95)]; }

}  // namespace

int main() {
  const BenchFrame frame = MakeFrame();
  Ours ours;
  if (!ours.Init(frame)) {
    std::fprintf(stderr, "bench-raster: cannot set up our device\n");
    return 1;
  }
  if (const char* only = std::getenv("MG_BENCH_OURS")) {
    // For a profiler: our device alone, MG_BENCH_OURS=changing, complete, unchanged or few, on the threads
    // it takes by itself (PDX_RASTER_THREADS sets them).
    const std::string kind = only;
    const Motion motion = kind == "unchanged" ? Motion::kNone
                          : kind == "complete" ? Motion::kEverything
                          : kind == "few"      ? Motion::kFew
                                               : Motion::kSprites;
    // With the processor time of all its threads a frame, which a busy machine changes less.
    std::vector<double> cpu;
    const auto ms = Time(frame, motion, {[&](const BenchFrame& f) {
                           timespec a{}, b{};
                           clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &a);
                           ours.Render(f);
                           clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &b);
                           cpu.push_back((b.tv_sec - a.tv_sec) * 1e3 + (b.tv_nsec - a.tv_nsec) / 1e6);
                         }})[0];
    std::sort(cpu.begin(), cpu.end());
    std::printf("%s frame, ours alone on %d threads: median %.3f ms, p95 %.3f ms; processor time %.3f ms median\n",
                kind.c_str(), ours.dev->rasterThreads(), Median(ms), P95(ms), Median(cpu));
    return 0;
  }
  SdlSoftPeer peer;
  if (!peer.Init(frame)) {
    std::fprintf(stderr, "bench-raster: cannot set up the SDL2 software renderer\n");
    return 1;
  }
#ifdef MG_BENCH_CAIRO
  CairoPeer cairo;
  if (!cairo.Init(frame)) {
    std::fprintf(stderr, "bench-raster: cannot set up cairo's image backend\n");
    return 1;
  }
#endif
  std::printf(
      "synthetic frame %ux%u: background, %zu sprites of 128x128 (%d rotated or scaled), %zu particles, "
      "%zu text spans; %d frames of each kind\n",
      frame.width, frame.height, frame.sprites.size(), 40, frame.particles.size(), frame.spans.size(), kFrames);
  // Our device on one thread, then on the raster threads it takes by itself (PDX_RASTER_THREADS sets them).
  const int threads = ours.dev->rasterThreads();
  struct Kind {
    const char* name;
    Motion motion;
    std::vector<double> single, banded, sdl, pixman;
  };
  Kind kinds[] = {{"unchanged frame", Motion::kNone, {}, {}, {}, {}},
                  {"changing frame (sprites and particles moved)", Motion::kSprites, {}, {}, {}, {}},
                  {"frame changed completely (background scrolled too)", Motion::kEverything, {}, {}, {}, {}}};
  for (Kind& k : kinds) {
    ours.dev->SetRasterThreads(1);
    k.single = Time(frame, k.motion, {[&](const BenchFrame& f) { ours.Render(f); }})[0];
    ours.dev->SetRasterThreads(threads);
    std::vector<Render> renders = {[&](const BenchFrame& f) { ours.Render(f); },
                                   [&](const BenchFrame& f) { peer.Render(f); }};
#ifdef MG_BENCH_CAIRO
    renders.push_back([&](const BenchFrame& f) { cairo.Render(f); });
#endif
    const auto together = Time(frame, k.motion, renders);
    k.banded = together[0];
    k.sdl = together[1];
    if (together.size() > 2) k.pixman = together[2];
    std::printf("%s:\n", k.name);
    std::printf("  ours, 1 thread:   median %.3f ms, p95 %.3f ms\n", Median(k.single), P95(k.single));
    std::printf("  ours, %d threads: median %.3f ms, p95 %.3f ms\n", threads, Median(k.banded), P95(k.banded));
    std::printf("  SDL2 software:    median %.3f ms, p95 %.3f ms (one thread)\n", Median(k.sdl), P95(k.sdl));
#ifdef MG_BENCH_CAIRO
    std::printf("  cairo image:      median %.3f ms, p95 %.3f ms (one thread)\n", Median(k.pixman), P95(k.pixman));
#endif
  }
  if (const char* dir = std::getenv("MG_BENCH_PNG")) {
    // The three pictures of the last frame drawn, for looking at them side by side.
    WriteSurfacePng(ours.target, std::string(dir) + "/raster_ours.png");
    std::vector<uint32_t> px;
    for (uint32_t y = 0; y < frame.height; ++y)
      for (uint32_t x = 0; x < frame.width; ++x) px.push_back(peer.PixelAt(x, y) | 0xFF000000u);
    WritePngArgb(std::string(dir) + "/raster_sdl.png", frame.width, frame.height, px.data());
#ifdef MG_BENCH_CAIRO
    px.clear();
    for (uint32_t y = 0; y < frame.height; ++y)
      for (uint32_t x = 0; x < frame.width; ++x) px.push_back(cairo.PixelAt(x, y) | 0xFF000000u);
    WritePngArgb(std::string(dir) + "/raster_cairo.png", frame.width, frame.height, px.data());
#endif
  }
  // The figures are those of the device as the game has it: its own raster threads.
  auto ratio = [](const std::vector<double>& a, const std::vector<double>& b) {
    return b.empty() ? std::nan("") : Median(a) / Median(b);
  };
  const Kind& complete = kinds[2];
  std::printf("complete change: %.2f ms median, %.2f x SDL2 software, %.2f x cairo\n", Median(complete.banded),
              ratio(complete.banded, complete.sdl), ratio(complete.banded, complete.pixman));
  const Kind& changing = kinds[1];
  std::printf("changing frame: %.2f ms median, %.2f x SDL2 software, %.2f x cairo\n", Median(changing.banded),
              ratio(changing.banded, changing.sdl), ratio(changing.banded, changing.pixman));
  std::printf("unchanged frame: %.2f ms median\n", Median(kinds[0].banded));
  return 0;
}
