// The device's frame cache: frames drawn with it are the frames drawn without it, pixel for pixel, over
// random sequences of moving, fading and changing sprites with writes from outside; and what does not
// change is not drawn again.
#include <cmath>
#include <cstring>
#include <functional>

#include "displaytest.h"
#include "tests/support/testrandom.h"

namespace pdxtest {
namespace {

using Random = testsupport::TestRandom;

std::vector<uint32_t> Blob(Random& r, uint32_t w, uint32_t h, bool alpha) {
  std::vector<uint32_t> p;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const float d = std::hypot(x - w / 2.0f, y - h / 2.0f) / (w / 2.0f);
      const uint32_t a = alpha ? static_cast<uint32_t>(std::clamp((1.0f - d) * 300.0f, 0.0f, 255.0f)) : 255;
      p.push_back((a << 24) | (r.Next() & 0xFFFFFF));
    }
  return p;
}

struct Sprite {
  int texture = 0;
  float x = 0, y = 0, scale = 1, angle = 0;
  uint32_t tint = 0xFFFFFFFF;
  bool additive = false, shown = true;
};

struct Script {
  bool background = true;  // an opaque picture under everything, as the game's rooms and menus have
  std::vector<Sprite> sprites;
};

// Two devices, one with the cache and one without, fed the same draws and the same outside writes.
class Pair {
 public:
  Pair(uint32_t w, uint32_t h, uint32_t seed) : cached_(w, h), plain_(w, h) {
    plain_.dev->SetFrameCache(false);
    Random r{seed};
    for (Scene* s : {&cached_, &plain_}) {
      Random same = r;
      s->MakeTexture(128, 128, FormatKind::X8R8G8B8, Blob(same, 128, 128, false));
      s->MakeTexture(32, 32, FormatKind::A8R8G8B8, Blob(same, 32, 32, true));
      s->MakeTexture(16, 16, FormatKind::A8R8G8B8, Blob(same, 16, 16, true));
      s->MakeTexture(16, 16, FormatKind::A4R4G4B4, Blob(same, 16, 16, true));
      s->Begin2d();
      s->Fill(0xFF102030);
    }
  }
  void Frame(const Script& script, Random& r, bool textureChangesInside) {
    const uint32_t seed = r.Next();
    for (Scene* s : {&cached_, &plain_}) {
      Random same{seed};
      Device* d = s->dev;
      ASSERT_EQ(d->BeginScene(), D3D_OK);
      if (script.background) {
        d->SetTexture(0, s->textures[0]);
        s->Quad(0, 0, static_cast<float>(s->target->width()), static_cast<float>(s->target->height()), 0, 0, 0.75f,
                0.6f);
      }
      for (size_t i = 0; i < script.sprites.size(); ++i) {
        const Sprite& sp = script.sprites[i];
        if (!sp.shown) continue;
        d->SetTexture(0, s->textures[static_cast<size_t>(sp.texture)]);
        d->SetRenderState(D3DRENDERSTATE_DESTBLEND, sp.additive ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
        const float c = std::cos(sp.angle) * 8 * sp.scale, sn = std::sin(sp.angle) * 8 * sp.scale;
        const float corners[4][4] = {{-1, -1, 0, 0}, {1, -1, 1, 0}, {1, 1, 1, 1}, {-1, 1, 0, 1}};
        D3DLVERTEX q[4];
        for (int k = 0; k < 4; ++k)
          q[k] = {sp.x + corners[k][0] * c - corners[k][1] * sn,
                  sp.y + corners[k][0] * sn + corners[k][1] * c,
                  0.1f,
                  0,
                  sp.tint,
                  0,
                  corners[k][2],
                  corners[k][3]};
        ASSERT_EQ(d->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_LVERTEX, q, 4, 0), D3D_OK);
        if (textureChangesInside && i == script.sprites.size() / 2) ChangeTexture(*s, same);
      }
      d->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
      ASSERT_EQ(d->EndScene(), D3D_OK);
    }
  }
  // Pixels the texture holds change, as an animated picture's do.
  static void ChangeTexture(Scene& s, Random& r) {
    SurfaceDesc desc;
    Surface* t = s.textures[2];
    ASSERT_EQ(t->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    auto* px = static_cast<uint32_t*>(desc.surface);
    px[r.Int(0, 255)] ^= 0x00FFFFFF;
    t->Unlock(nullptr);
  }
  void ChangeTextures(Random& r) {
    const uint32_t seed = r.Next();
    for (Scene* s : {&cached_, &plain_}) {
      Random same{seed};
      ChangeTexture(*s, same);
    }
  }
  // A write from outside the device, as the cursor's into the back buffer.
  void OutsideWrite(Random& r) {
    const int x = r.Int(0, static_cast<int>(cached_.target->width()) - 8), y = r.Int(0, static_cast<int>(cached_.target->height()) - 8);
    const uint32_t colour = r.Next() | 0xFF000000u;
    const Rect rect{x, y, x + r.Int(1, 8), y + r.Int(1, 8)};
    for (Scene* s : {&cached_, &plain_}) {
      BltFx fx;
      fx.fillColor = s->target->codec().Pack(colour);
      ASSERT_EQ(s->target->Blt(&rect, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    }
  }
  void ExpectSame(int frame) {
    const std::vector<uint32_t> a = Pixels(cached_.target), b = Pixels(plain_.target);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
      ASSERT_EQ(a[i], b[i]) << "frame " << frame << ", pixel " << i % cached_.target->width() << ","
                            << i / cached_.target->width();
  }
  Device* cachedDevice() { return cached_.dev; }

 private:
  Scene cached_, plain_;
};

TEST(FrameCache, FramesAreThoseDrawnWithoutIt) {
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Random r{seed * 2654435761u};
    Pair pair(160, 120, seed);
    Script script;
    script.background = seed % 3 != 0;  // without one, translucent sprites pile up frame after frame
    for (int i = 0; i < 12; ++i) {
      Sprite s;
      s.texture = r.Int(1, 3);
      s.x = r.Float(-10, 170);
      s.y = r.Float(-10, 130);
      s.scale = r.Float(0.5f, 3.0f);
      s.angle = r.Chance(50) ? 0 : r.Float(0, 6.28f);
      s.tint = r.Chance(50) ? 0xFFFFFFFF : (r.Next() | 0x40000000u);
      s.additive = r.Chance(25);
      script.sprites.push_back(s);
    }
    for (int frame = 0; frame < 30; ++frame) {
      // Most sprites stand still; a few move, fade, turn, hide or come back.
      for (Sprite& s : script.sprites) {
        if (!r.Chance(15)) continue;
        switch (r.Int(0, 4)) {
          case 0: s.x += r.Float(-6, 6); break;
          case 1: s.tint = (s.tint & 0x00FFFFFF) | (static_cast<uint32_t>(r.Int(0, 255)) << 24); break;
          case 2: s.angle += 0.3f; break;
          case 3: s.shown = !s.shown; break;
          default: s.y += 0.25f; break;
        }
      }
      if (r.Chance(20)) pair.OutsideWrite(r);
      if (r.Chance(15)) pair.ChangeTextures(r);
      pair.Frame(script, r, r.Chance(10));
      pair.ExpectSame(frame);
      if (HasFatalFailure()) return;
    }
  }
}

TEST(FrameCache, WhatDoesNotChangeIsNotDrawnAgain) {
  // The tiles around a 16-pixel sprite or a small write: at most three a side.
  constexpr uint32_t kAround = 9;
  Pair pair(256, 192, 5);
  Random r{99};
  Script script;
  Sprite s;
  s.texture = 1;
  s.x = 40;
  s.y = 40;
  script.sprites.push_back(s);
  s.texture = 2;
  s.x = 200;
  s.y = 150;
  script.sprites.push_back(s);
  const Device::FlushStats& stats = pair.cachedDevice()->lastFlush();
  pair.Frame(script, r, false);
  EXPECT_TRUE(stats.cached);
  EXPECT_EQ(stats.tilesDrawn, stats.tiles);  // nothing is known at first
  pair.Frame(script, r, false);  // drawn once more: this shows the tiles stay as they are
  pair.Frame(script, r, false);
  EXPECT_EQ(stats.tilesDrawn, 0u);
  pair.ExpectSame(2);
  // One sprite moves by a pixel: the tiles it leaves and enters are drawn, twice, then none again.
  script.sprites[1].x += 1;
  pair.Frame(script, r, false);
  EXPECT_GT(stats.tilesDrawn, 0u);
  EXPECT_LE(stats.tilesDrawn, kAround);
  pair.Frame(script, r, false);
  pair.Frame(script, r, false);
  EXPECT_EQ(stats.tilesDrawn, 0u);
  // A write from outside makes its tiles known no more.
  pair.OutsideWrite(r);
  pair.Frame(script, r, false);
  EXPECT_GT(stats.tilesDrawn, 0u);
  EXPECT_LE(stats.tilesDrawn, kAround);
  pair.ExpectSame(7);
  // A texture whose pixels change redraws where it is drawn.
  pair.Frame(script, r, false);
  pair.ChangeTextures(r);
  pair.Frame(script, r, false);
  EXPECT_GT(stats.tilesDrawn, 0u);
  EXPECT_LE(stats.tilesDrawn, kAround);
  pair.ExpectSame(9);
}


TEST(FrameCache, ACallMadeAgainFollowsTheStatesItIsProcessedWith) {
  // The same vertex arrays, drawn frame after frame while what processes them changes: each frame is
  // the frame drawn without the cache.
  Scene cached(96, 64), plain(96, 64);
  plain.dev->SetFrameCache(false);
  const D3DLVERTEX quad[4] = {{10, 8, 0.5f, 0, 0xFFFF0000u, 0, 0, 0},
                              {70, 12, 0.5f, 0, 0xFF00FF00u, 0, 1, 0},
                              {80, 50, 0.5f, 0, 0xFF0000FFu, 0, 1, 1},
                              {14, 56, 0.5f, 0, 0xFFFFFFFFu, 0, 0, 1}};
  const D3DVERTEX normals[3] = {{20, 10, 0.5f, 0, 0, -1, 0, 0}, {60, 20, 0.5f, 0, 0, -1, 1, 0},
                                {30, 50, 0.5f, 0, 0, -1, 0, 1}};
  const D3DTLVERTEX screen[3] = {{50, 4, 0.2f, 1, 0xFF808000u, 0, 0, 0}, {90, 30, 0.2f, 1, 0xFF008080u, 0, 1, 0},
                                 {60, 60, 0.2f, 1, 0xFF800080u, 0, 0, 1}};
  uint16_t order[6] = {0, 1, 2, 0, 2, 3};
  for (Scene* s : {&cached, &plain}) {
    s->Begin2d();
    s->Fill(0xFF000000);
  }
  // Each step changes one thing on both devices before the frame; an empty step repeats the frame.
  const std::vector<std::function<void(Device*)>> steps = {
      [](Device*) {},
      [](Device*) {},
      [](Device*) {},
      [](Device* d) {
        Matrix m;
        d->GetTransform(D3DTRANSFORMSTATE_WORLD, &m);
        m._41 += 3;
        m._42 -= 2;
        d->SetTransform(D3DTRANSFORMSTATE_WORLD, &m);
      },
      [](Device*) {},
      [](Device* d) {
        const Viewport7 vp{8, 4, 80, 56, 0, 1};
        d->SetViewport(&vp);
      },
      [](Device* d) { d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CW); },
      [](Device* d) { d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW); },
      [](Device* d) {
        Matrix m;
        d->GetTransform(D3DTRANSFORMSTATE_WORLD, &m);
        m._43 = 5;  // pushes the quad past the far plane, which only clipping removes
        d->SetTransform(D3DTRANSFORMSTATE_WORLD, &m);
        d->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
      },
      [](Device* d) { d->SetRenderState(D3DRENDERSTATE_CLIPPING, 1); },
      [](Device* d) {
        Matrix m;
        d->GetTransform(D3DTRANSFORMSTATE_WORLD, &m);
        m._43 = 0;
        d->SetTransform(D3DTRANSFORMSTATE_WORLD, &m);
        d->SetRenderState(D3DRENDERSTATE_LIGHTING, 1);
        d->SetRenderState(D3DRENDERSTATE_AMBIENT, 0xFF404040u);
      },
      [](Device* d) { d->SetRenderState(D3DRENDERSTATE_AMBIENT, 0xFFC0A080u); },
      [](Device* d) {
        Material7 mat;
        mat.ambient = ColorValue{0.5f, 1.0f, 0.25f, 1.0f};
        d->SetMaterial(&mat);
      },
      [](Device*) {},
  };
  for (size_t step = 0; step < steps.size(); ++step) {
    if (step == 7) std::swap(order[1], order[2]);  // the same vertices in another order
    for (Scene* s : {&cached, &plain}) {
      Device* d = s->dev;
      steps[step](d);
      // From a cleared frame, so that what a call leaves out shows.
      if (step > 2) s->Fill(0xFF000000);
      ASSERT_EQ(d->BeginScene(), D3D_OK);
      d->SetTexture(0, nullptr);
      ASSERT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, quad, 4, order, 6, 0), D3D_OK);
      ASSERT_EQ(d->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_VERTEX, normals, 3, 0), D3D_OK);
      ASSERT_EQ(d->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, screen, 3, 0), D3D_OK);
      ASSERT_EQ(d->EndScene(), D3D_OK);
    }
    const std::vector<uint32_t> a = Pixels(cached.target), b = Pixels(plain.target);
    ASSERT_EQ(a, b) << "step " << step;
    if (step == 2) {
      EXPECT_EQ(cached.dev->lastFlush().tilesDrawn, 0u);  // repeated unchanged, and known to stay so
    }
  }
}

}  // namespace
}  // namespace pdxtest
