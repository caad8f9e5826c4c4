// The device's frame cache: frames drawn with it are the frames drawn without it, pixel for pixel, over
// random sequences of moving, fading and changing sprites with writes from outside; and what does not
// change is not drawn again.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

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

// Sprites anywhere over a w x h target and a little past its edges, some turned, tinted or additive.
std::vector<Sprite> RandomSprites(Random& r, int count, float w, float h, float largest) {
  std::vector<Sprite> sprites;
  for (int i = 0; i < count; ++i) {
    Sprite s;
    s.texture = r.Int(1, 3);
    s.x = r.Float(-10, w + 10);
    s.y = r.Float(-10, h + 10);
    s.scale = r.Float(0.5f, largest);
    s.angle = r.Chance(50) ? 0 : r.Float(0, 6.28f);
    s.tint = r.Chance(50) ? 0xFFFFFFFF : (r.Next() | 0x40000000u);
    s.additive = r.Chance(25);
    sprites.push_back(s);
  }
  return sprites;
}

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
  // A frame of the caller's own draws, the same on both.
  void Frame(const std::function<void(Scene&)>& draw) {
    for (Scene* s : {&cached_, &plain_}) {
      ASSERT_EQ(s->dev->BeginScene(), D3D_OK);
      draw(*s);
      ASSERT_EQ(s->dev->EndScene(), D3D_OK);
    }
  }
  // A write from outside over a whole rectangle.
  void OutsideFill(const Rect& rect, uint32_t colour) {
    for (Scene* s : {&cached_, &plain_}) {
      BltFx fx;
      fx.fillColor = s->target->codec().Pack(colour);
      ASSERT_EQ(s->target->Blt(&rect, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    }
  }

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
    script.sprites = RandomSprites(r, 12, 160, 120, 3.0f);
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

TEST(FrameCache, AFrameChangedAlmostEverywhereIsDrawnWholeOnlyWhereTilesHaveNothingToSpare) {
  // Every sprite moves for a while after a flush that drew every tile. Over an opaque layer that changes
  // every frame no tile can begin from what its unchanged draws left: the frame is drawn whole, its bands
  // keying their own tiles. Over a background that stands still, the tiles begin from the background's
  // pixels and are drawn tile by tile. Then all stand still, then one moves.
  struct Case {
    const char* name;
    bool layer;  // else a background
    bool whole;
  };
  const Case cases[] = {
      {"an opaque layer changing every frame under the sprites", true, true},
      {"a background standing still under the sprites", false, false},
  };
  for (const Case& c : cases)
    for (uint32_t seed = 1; seed <= 2; ++seed) {
      SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
      Random r{seed * 40503u};
      Pair pair(256, 192, seed);
      pair.cachedDevice()->SetRasterThreads(4);
      const Device::FlushStats& stats = pair.cachedDevice()->lastFlush();
      Script script;
      script.background = !c.layer;
      if (c.layer) {
        Sprite layer;
        layer.x = 128;
        layer.y = 96;
        layer.scale = 16;  // the opaque picture, over every tile
        script.sprites.push_back(layer);
      }
      for (const Sprite& s : RandomSprites(r, 24, 256, 192, 4.0f)) script.sprites.push_back(s);
      int whole = 0;
      for (int frame = 0; frame < 10; ++frame) {
        for (Sprite& s : script.sprites) {
          if (s.scale == 16) {
            s.tint = 0xFF000000u | (r.Next() & 0xFFFFFF);
            continue;
          }
          s.x += r.Float(-5, 5);
          s.y += r.Float(-3, 3);
          s.angle += 0.1f;
        }
        if (frame == 4) pair.OutsideWrite(r);
        if (frame == 6) pair.ChangeTextures(r);
        pair.Frame(script, r, false);
        pair.ExpectSame(frame);
        if (HasFatalFailure()) return;
        whole += stats.whole;
      }
      if (c.whole) {
        EXPECT_GE(whole, 8);
      } else {
        EXPECT_LE(whole, 1);  // the frame after the first, when nothing of what is under is known yet
      }
      // Standing still: where the draws were keyed whole, they are those of the tiles, and where an
      // opaque draw hides every tile the tiles are kept at once.
      for (int frame = 10; frame < 13; ++frame) {
        pair.Frame(script, r, false);
        pair.ExpectSame(frame);
        if (HasFatalFailure()) return;
        EXPECT_FALSE(stats.whole);
        EXPECT_EQ(stats.tilesDrawn, 0u) << "frame " << frame;
      }
      // One sprite moves, the smallest: only its tiles are drawn.
      Sprite* mover = &script.sprites.back();
      for (Sprite& s : script.sprites)
        if (s.scale < mover->scale) mover = &s;
      for (int frame = 13; frame < 16; ++frame) {
        mover->x += 2;
        pair.Frame(script, r, false);
        pair.ExpectSame(frame);
        if (HasFatalFailure()) return;
        EXPECT_FALSE(stats.whole);
        EXPECT_LT(stats.tilesDrawn, stats.tiles / 4) << "frame " << frame;
      }
    }
}

TEST(FrameCache, AFlushOverPartOfTheScreenLeavesTheRestAsItIs) {
  // A frame in two flushes (the room, then a light or a pointer over a few tiles of it, as a mid-frame
  // read splits a frame), or a flush of only a small part after the whole screen and back: what a flush
  // does not reach keeps what is known of it, and is not drawn again.
  constexpr uint32_t kAround = 9;  // the tiles around one 16-pixel sprite
  Pair pair(256, 192, 7);
  Random r{17};
  Script room;
  for (int i = 0; i < 6; ++i) {
    Sprite s;
    s.texture = 1 + i % 3;
    s.x = 30.0f + 35 * i;
    s.y = 40.0f + 20 * (i % 3);
    room.sprites.push_back(s);
  }
  Script light;
  light.background = false;
  Sprite spot;
  spot.texture = 2;
  spot.x = 100;
  spot.y = 100;
  spot.additive = true;
  light.sprites.push_back(spot);
  Device* d = pair.cachedDevice();
  const Device::FlushStats& stats = d->lastFlush();
  int frame = 0;
  auto drawn = [&](const std::function<void()>& frames) {
    const uint64_t before = d->tilesDrawn();
    frames();
    return d->tilesDrawn() - before;
  };
  auto both = [&] {
    pair.Frame(room, r, false);
    pair.Frame(light, r, false);
    pair.ExpectSame(frame++);
  };
  for (int i = 0; i < 3; ++i) both();
  ASSERT_FALSE(testing::Test::HasFatalFailure());
  // The room's flush finds the light's tiles as the light left them: those alone are drawn again.
  EXPECT_LE(drawn(both), 2 * kAround);
  // The light moves: the tiles it leaves and enters, in both flushes.
  for (int step = 0; step < 6; ++step) {
    light.sprites[0].x += 7;
    light.sprites[0].y += 3;
    EXPECT_LE(drawn(both), 4 * kAround) << "step " << step;
  }
  // The room alone, then the light alone (a flush over one sprite's tiles after the whole screen),
  // then the room again: only the light's tiles are drawn each time (the room alone draws the tiles the
  // light left twice, the second time to learn they stay as they are).
  for (int i = 0; i < 3; ++i) {
    pair.Frame(room, r, false);
    pair.ExpectSame(frame++);
  }
  EXPECT_EQ(stats.tilesDrawn, 0u);
  EXPECT_LE(drawn([&] {
              pair.Frame(light, r, false);
              pair.ExpectSame(frame++);
            }),
            kAround);
  EXPECT_LE(drawn([&] {
              pair.Frame(room, r, false);
              pair.ExpectSame(frame++);
            }),
            kAround);
  // Written by others where no flush of the light reaches: still redrawn when the room comes back.
  pair.OutsideWrite(r);
  pair.Frame(light, r, false);
  pair.ExpectSame(frame++);
  pair.Frame(room, r, false);
  pair.ExpectSame(frame++);
  EXPECT_GT(stats.tilesDrawn, 0u);
  // Random frames of one or two flushes, the light wandering, outside writes now and then.
  for (int i = 0; i < 40; ++i) {
    light.sprites[0].x = r.Float(-10, 266);
    light.sprites[0].y = r.Float(-10, 202);
    if (r.Chance(20)) pair.OutsideWrite(r);
    const int kind = r.Int(0, 2);
    if (kind != 1) pair.Frame(room, r, false);
    if (kind != 0) pair.Frame(light, r, false);
    pair.ExpectSame(frame++);
    if (testing::Test::HasFatalFailure()) return;
  }
}

TEST(FrameCache, ReadingTheTargetOrWritesUndoneAtOnceForgetNothing) {
  Scene s(64, 48);
  s.Begin2d();
  const Device::FlushStats& stats = s.dev->lastFlush();
  auto frame = [&] {
    ASSERT_EQ(s.dev->BeginScene(), D3D_OK);
    s.dev->SetTexture(0, nullptr);
    s.Quad(0, 0, 64, 48, 0, 0, 1, 1, 0xFF204060u);
    s.Quad(10, 10, 30, 30, 0, 0, 1, 1, 0x80FFC000u);
    ASSERT_EQ(s.dev->EndScene(), D3D_OK);
  };
  for (int i = 0; i < 3; ++i) frame();
  ASSERT_EQ(stats.tilesDrawn, 0u);
  const std::vector<uint32_t> picture = Pixels(s.target);
  auto lock = [&](uint32_t flags) {
    SurfaceDesc desc;
    ASSERT_EQ(s.target->Lock(nullptr, &desc, DDLOCK_WAIT | flags, nullptr), DD_OK);
    ASSERT_EQ(s.target->Unlock(nullptr), DD_OK);
  };
  // Read through a read-only lock: no change at all.
  const uint64_t version = s.target->contentVersion();
  lock(DDLOCK_READONLY);
  EXPECT_EQ(s.target->contentVersion(), version);
  frame();
  EXPECT_EQ(stats.tilesDrawn, 0u);
  // A lock that may write changes everything it spans.
  lock(0);
  EXPECT_NE(s.target->contentVersion(), version);
  frame();
  EXPECT_EQ(stats.tilesDrawn, stats.tiles);
  frame();
  // A pixel written and put back at once, both noted as transient: the pixels are the cache's again,
  // though others who show or copy them see the change.
  const uint32_t under = s.target->GetPixel(12, 12);
  const uint64_t before = s.target->contentVersion();
  s.target->SetPixel(12, 12, 0xFFFF0000u, DamageLog::Lasting::kTransient);
  s.target->SetPixel(12, 12, under, DamageLog::Lasting::kTransient);
  EXPECT_NE(s.target->contentVersion(), before);
  int seen = 0;
  EXPECT_TRUE(s.target->damage().Since(before, nullptr, [&](const Rect&) { ++seen; }));
  EXPECT_EQ(seen, 1);
  frame();
  EXPECT_EQ(stats.tilesDrawn, 0u);
  EXPECT_EQ(Pixels(s.target), picture);
  // Written to stay: drawn again.
  s.target->SetPixel(12, 12, 0xFFFF0000u);
  frame();
  EXPECT_EQ(stats.tilesDrawn, 1u);
  EXPECT_EQ(Pixels(s.target), picture);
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

TEST(FrameCache, ACallIsTakenAsMadeBeforeOnlyWhenAllOfItIsTheSame) {
  // Text-like frames: runs of line lists of many vertices with one state, frame after frame, while
  // calls change where no key looks (a vertex in the middle), change places, go, come back or repeat,
  // and states or texels change with no call of the run noticing: each frame is the frame drawn
  // without the cache, and a frame like the last is drawn from what is kept.
  constexpr int kCalls = 6, kVertices = 128;  // 4 KiB of vertices a call
  Scene cached(128, 96), plain(128, 96);
  plain.dev->SetFrameCache(false);
  std::vector<std::vector<D3DTLVERTEX>> calls(kCalls);
  for (int c = 0; c < kCalls; ++c)
    for (int i = 0; i < kVertices; ++i) {
      // Lines of a call lie apart: what any vertex changes shows.
      const float y = 4.0f + c * 15 + (i / 2) % 13 + 0.5f, x = 2.0f + (i / 2) / 13 * 25;
      const float tu = i % 2 ? 1.0f : 0.0f;
      calls[c].push_back(D3DTLVERTEX{i % 2 ? x + 18 + c : x, y, 0.5f, 1, 0xFF000000u | (c * 0x2A1337u + i * 0x10305u),
                                     0, tu, float(i % 7) / 7});
    }
  for (Scene* s : {&cached, &plain}) {
    s->MakeTexture(8, 8, FormatKind::A8R8G8B8, std::vector<uint32_t>(64, 0xC0FFFFFFu));
    s->Begin2d();
  }
  std::vector<int> order = {0, 1, 2, 3, 4, 5};
  bool textured = false, blendFirstHalf = true, texelsMidFrame = false;
  struct Step {
    const char* what;
    std::function<void()> change;  // on what both devices are given
    std::function<void(Scene&)> onDevice = nullptr;
  };
  auto texel = [](Scene& s, uint32_t argb) {
    SurfaceDesc desc;
    ASSERT_EQ(s.textures[0]->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    // The ground's texel and one the lines sample.
    static_cast<uint32_t*>(desc.surface)[0] = static_cast<uint32_t*>(desc.surface)[9] = argb;
    s.textures[0]->Unlock(nullptr);
  };
  // The reference reads every state afresh for each call: a state and texture set anew.
  auto fresh = [](Scene& s) {
    Surface* bound = nullptr;
    uint32_t blend = 0;
    s.dev->GetTexture(0, &bound);
    s.dev->GetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, &blend);
    s.dev->SetTexture(0, nullptr);
    s.dev->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, !blend);
    s.dev->SetTexture(0, bound);
    s.dev->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, blend);
    SafeRelease(bound);
  };
  const std::vector<Step> steps = {
      {"first", [] {}},
      {"again", [] {}},
      {"again, known", [] {}},
      {"a vertex in the middle", [&] { calls[2][kVertices / 2].color ^= 0x00FF00FFu; }},
      {"as it was", [&] { calls[2][kVertices / 2].color ^= 0x00FF00FFu; }},
      {"a vertex in the middle moved", [&] { calls[3][kVertices / 2 + 1].sx += 9; }},
      {"two calls change places", [&] { std::swap(order[1], order[2]); }},
      {"the first call left out", [&] { order.erase(order.begin()); }},
      {"it comes back last", [&] { order.push_back(0); }},
      {"a call moved one place", [&] { std::swap(order[3], order[4]); }},
      {"a call made twice", [&] { order.insert(order.begin() + 2, order[2]); }},
      {"blending moves to the other half", [&] { blendFirstHalf = false; }},
      {"textured", [&] { textured = true; }},
      {"again", [] {}},
      {"a texel changes, no state does", [] {}, [&](Scene& s) { texel(s, 0x40FF0000u); }},
      {"a texel changes by a fill", [] {},
       [](Scene& s) {
         BltFx fx;
         fx.fillColor = 0x8000FF00u;
         const Rect r{0, 0, 4, 4};
         ASSERT_EQ(s.textures[0]->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
       }},
      {"a texel changes between two calls of a run", [&] { texelsMidFrame = true; }},
      {"again", [] {}},
      {"untextured", [&] {
         textured = false;
         texelsMidFrame = false;
       }},
      {"again", [] {}},
  };
  for (size_t step = 0; step < steps.size(); ++step) {
    SCOPED_TRACE(steps[step].what);
    steps[step].change();
    for (Scene* s : {&cached, &plain}) {
      Device* d = s->dev;
      if (steps[step].onDevice) steps[step].onDevice(*s);
      ASSERT_EQ(d->BeginScene(), D3D_OK);
      // A ground first, so that frames do not pile up; the states stay set from one frame to the next.
      d->SetTexture(0, textured ? s->textures[0] : nullptr);
      d->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, !blendFirstHalf);  // as the last call leaves it
      const D3DTLVERTEX ground[4] = {{0, 0, 0.5f, 1, 0xFF204060u, 0, 0, 0},
                                     {128, 0, 0.5f, 1, 0xFF204060u, 0, 0, 0},
                                     {128, 96, 0.5f, 1, 0xFF204060u, 0, 0, 0},
                                     {0, 96, 0.5f, 1, 0xFF204060u, 0, 0, 0}};
      if (s == &plain) fresh(*s);
      ASSERT_EQ(d->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, ground, 4, 0), D3D_OK);
      for (size_t k = 0; k < order.size(); ++k) {
        const bool firstHalf = k < order.size() / 2;
        d->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, firstHalf == blendFirstHalf);
        if (texelsMidFrame && k == 4) texel(*s, 0xFF0000FFu ^ static_cast<uint32_t>(step));
        if (s == &plain) fresh(*s);
        ASSERT_EQ(d->DrawPrimitive(D3DPT_LINELIST, D3DFVF_TLVERTEX, calls[order[k]].data(), kVertices, 0), D3D_OK);
      }
      ASSERT_EQ(d->EndScene(), D3D_OK);
    }
    ASSERT_EQ(Pixels(cached.target), Pixels(plain.target));
    if (std::string(steps[step].what) == "again, known") {
      EXPECT_EQ(cached.dev->lastFlush().tilesDrawn, 0u);
    }
  }
}

TEST(FrameCache, KeptVerticesAreKnownAgainByTheirTagAndPlace) {
  // Two kept blocks of lines (as kept text is), drawn frame after frame by the cached device under their
  // tags and by the plain one untagged. The tag and the place stand for the vertex bytes: a block made
  // anew at the same place comes with a new tag, and the same tag elsewhere, other indices or an
  // untagged call are not taken for a call made before.
  constexpr int kVertices = 64;
  Scene cached(64, 48), plain(64, 48);
  plain.dev->SetFrameCache(false);
  auto lines = [](uint32_t seed) {
    std::vector<D3DTLVERTEX> v;
    for (int i = 0; i < kVertices; ++i) {
      const float y = 2.0f + (i / 2) % 20 * 2 + 0.5f, x = 3.0f + (i / 2) / 20 * 18 + (seed % 5);
      v.push_back(D3DTLVERTEX{i % 2 ? x + 12 : x, y, 0.5f, 1, 0xFF000000u | (seed * 0x2A1337u + i * 0x10305u), 0, 0, 0});
    }
    return v;
  };
  std::vector<D3DTLVERTEX> a = lines(1), b = lines(2);
  std::vector<uint16_t> order(kVertices);
  for (int i = 0; i < kVertices; ++i) order[i] = static_cast<uint16_t>(i);
  uint64_t tagA = 11, tagB = 12;
  const D3DTLVERTEX* drawnAsB = b.data();
  bool untaggedA = false;
  for (Scene* s : {&cached, &plain}) s->Begin2d();
  auto frame = [&](const char* what) {
    SCOPED_TRACE(what);
    for (Scene* s : {&cached, &plain}) {
      Device* d = s->dev;
      ASSERT_EQ(d->BeginScene(), D3D_OK);
      const D3DTLVERTEX ground[4] = {{0, 0, 0.5f, 1, 0xFF204060u, 0, 0, 0},
                                     {64, 0, 0.5f, 1, 0xFF204060u, 0, 0, 0},
                                     {64, 48, 0.5f, 1, 0xFF204060u, 0, 0, 0},
                                     {0, 48, 0.5f, 1, 0xFF204060u, 0, 0, 0}};
      ASSERT_EQ(d->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, ground, 4, 0), D3D_OK);
      const bool tags = s == &cached;
      ASSERT_EQ(d->DrawPrimitiveKept(D3DPT_LINELIST, D3DFVF_TLVERTEX, a.data(), kVertices, tags && !untaggedA ? tagA : 0),
                D3D_OK);
      ASSERT_EQ(d->DrawIndexedPrimitiveKept(D3DPT_LINELIST, D3DFVF_TLVERTEX, drawnAsB, kVertices, order.data(),
                                            kVertices, tags ? tagB : 0),
                D3D_OK);
      ASSERT_EQ(d->EndScene(), D3D_OK);
    }
  };
  frame("first");
  EXPECT_EQ(Pixels(cached.target), Pixels(plain.target));
  frame("again");
  frame("again, known");
  EXPECT_EQ(cached.dev->lastFlush().tilesDrawn, 0u);
  EXPECT_EQ(Pixels(cached.target), Pixels(plain.target));
  const std::vector<D3DTLVERTEX> made = lines(3);
  std::copy(made.begin(), made.end(), a.begin());  // made anew, at the same place
  tagA = 13;
  frame("a new block where the old one was");
  EXPECT_GT(cached.dev->lastFlush().tilesDrawn, 0u);
  EXPECT_EQ(Pixels(cached.target), Pixels(plain.target));
  order[0] = order[2];  // the first line left out, the second drawn twice
  order[1] = order[3];
  frame("other indices under the same tag");
  EXPECT_EQ(Pixels(cached.target), Pixels(plain.target));
  std::vector<D3DTLVERTEX> elsewhere = lines(4);
  drawnAsB = elsewhere.data();
  frame("the same tag over other vertices elsewhere");
  EXPECT_EQ(Pixels(cached.target), Pixels(plain.target));
  untaggedA = true;
  frame("untagged");
  EXPECT_EQ(Pixels(cached.target), Pixels(plain.target));
  // The tag is taken at its word: bytes changed under it are not looked at.
  untaggedA = false;
  frame("tagged again");
  const std::vector<uint32_t> before = Pixels(cached.target);
  for (D3DTLVERTEX& v : a) v.color ^= 0x00FFFFFFu;
  frame("changed under its tag");
  EXPECT_EQ(cached.dev->lastFlush().tilesDrawn, 0u);
  EXPECT_EQ(Pixels(cached.target), before);
}

TEST(FrameCache, ATextureLetGoWhileQueuedDrawsReadItIsKeptUntilTheyRun) {
  // Unbound and released by its maker between a queued draw and the flush: the draw still reads it
  // (the sanitizers see a read of freed pixels), with and without the cache.
  for (bool cache : {true, false}) {
    SCOPED_TRACE(cache ? "cached" : "plain");
    Scene s(32, 32);
    s.dev->SetFrameCache(cache);
    s.Begin2d();
    s.Fill(0xFF000000);
    std::vector<uint32_t> texels(64, 0xFF20C040u);
    texels[63] = 0xFFFFFFFFu;  // not of one colour: drawing samples the texels
    Surface* texture = s.MakeTexture(8, 8, FormatKind::A8R8G8B8, texels);
    s.textures.clear();  // this test lets it go itself
    ASSERT_EQ(s.dev->BeginScene(), D3D_OK);
    s.dev->SetTexture(0, texture);
    s.Quad(0, 0, 32, 32);
    s.dev->SetTexture(0, nullptr);
    texture->Release();
    s.Quad(0, 0, 8, 8, 0, 0, 1, 1, 0xFF0000FFu);
    ASSERT_EQ(s.dev->EndScene(), D3D_OK);
    EXPECT_EQ(s.target->GetPixel(20, 20) & 0xFFFFFF, 0x20C040u);
    EXPECT_EQ(s.target->GetPixel(2, 2) & 0xFFFFFF, 0x0000FFu);
  }
}

// Where two pictures of the probe's size differ first, or "" when they are the same.
std::string FirstDifference(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want, uint32_t width) {
  for (size_t i = 0; i < got.size() && i < want.size(); ++i)
    if (got[i] != want[i]) {
      char text[80];
      std::snprintf(text, sizeof text, "pixel %zu,%zu: %08x, not %08x", i % width, i / width, got[i], want[i]);
      return text;
    }
  return got.size() == want.size() ? "" : "another size";
}

// A frame of two draws: an opaque ground over the whole target, then a translucent, textured and shaded
// quad whose edges fall inside tiles. The cases change one thing the quad is drawn with; every frame is
// compared with the device that draws without the cache.
class ProbeScene : public Scene {
 public:
  static constexpr uint32_t kWidth = 64, kHeight = 48;
  ProbeScene() : Scene(kWidth, kHeight, FormatKind::X8R8G8B8, true) {
    Random r{11};
    small = MakeTexture(16, 16, FormatKind::A8R8G8B8, Noise(r, 16, 16));
    other = MakeTexture(16, 16, FormatKind::A8R8G8B8, Noise(r, 16, 16));
    large = MakeTexture(128, 128, FormatKind::A8R8G8B8, Noise(r, 128, 128), true);
    SurfaceDesc desc;
    desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.width = kWidth;
    desc.height = kHeight;
    desc.caps.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
    EXPECT_EQ(dd->CreateSurface(&desc, &second, nullptr), DD_OK);
    textures.push_back(second);
    BltFx fx;
    fx.fillColor = second->codec().Pack(0xFFFF00FFu);
    EXPECT_EQ(second->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
  }
  static std::vector<uint32_t> Noise(Random& r, uint32_t w, uint32_t h) {
    std::vector<uint32_t> p(static_cast<size_t>(w) * h);
    for (uint32_t& c : p) c = (static_cast<uint32_t>(r.Int(0x80, 0xFF)) << 24) | (r.Next() & 0xFFFFFF);
    return p;
  }
  // What the quad is drawn with unless a case says otherwise; the ground takes the same, unblended and
  // untextured, so that every frame starts from the same states.
  void BaseStates(bool ground) {
    Device* d = dev;
    const Viewport7 whole{0, 0, kWidth, kHeight, 0, 1};
    d->SetViewport(&whole);
    d->SetTexture(0, ground ? nullptr : small);
    const std::pair<uint32_t, uint32_t> render[] = {
        {D3DRENDERSTATE_ALPHABLENDENABLE, ground ? 0u : 1u},
        {D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA},
        {D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA},
        {D3DRENDERSTATE_ALPHATESTENABLE, 0},
        {D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATER},
        {D3DRENDERSTATE_ALPHAREF, 0x90},
        {D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD},
        {D3DRENDERSTATE_SPECULARENABLE, 0},
        {D3DRENDERSTATE_TEXTUREFACTOR, 0x70305070u},
        {D3DRENDERSTATE_ZENABLE, 0},
        {D3DRENDERSTATE_CULLMODE, D3DCULL_NONE},
        {D3DRENDERSTATE_LIGHTING, 0},
    };
    for (const auto& [state, value] : render) d->SetRenderState(state, value);
    const std::pair<uint32_t, uint32_t> stage[] = {
        {D3DTSS_COLOROP, D3DTOP_MODULATE},    {D3DTSS_COLORARG1, D3DTA_TEXTURE},    {D3DTSS_COLORARG2, D3DTA_DIFFUSE},
        {D3DTSS_ALPHAOP, D3DTOP_MODULATE},    {D3DTSS_ALPHAARG1, D3DTA_TEXTURE},    {D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
        {D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP}, {D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP}, {D3DTSS_MAGFILTER, D3DTFG_LINEAR},
        {D3DTSS_MINFILTER, D3DTFN_POINT},     {D3DTSS_MIPFILTER, D3DTFP_NONE},
    };
    for (const auto& [type, value] : stage) d->SetTextureStageState(0, type, value);
  }
  void Frame(const std::function<void(ProbeScene&)>& probe) {
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    BaseStates(true);
    const float w = kWidth, h = kHeight;
    const D3DTLVERTEX ground[4] = {{0, 0, 0.5f, 1, 0xFF204060u, 0, 0, 0},
                                   {w, 0, 0.5f, 1, 0xFF602040u, 0, 1, 0},
                                   {w, h, 0.5f, 1, 0xFF406020u, 0, 1, 1},
                                   {0, h, 0.5f, 1, 0xFF104030u, 0, 0, 1}};
    ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, ground, 4, 0), D3D_OK);
    BaseStates(false);
    shift = 0;
    if (probe) probe(*this);
    const float d = shift;
    const D3DTLVERTEX quad[4] = {{5.5f + d, 4.25f, 0.5f, 1, 0xC0FF4020u, 0x00402010u, -0.25f, -0.25f},
                                 {58.75f, 6.5f, 0.5f, 1, 0x8020FF40u, 0x00104020u, 1.25f, -0.25f},
                                 {57.75f, 43.5f, 0.5f, 1, 0xA04020FFu, 0x00201040u, 1.25f, 1.25f},
                                 {6.25f + d, 41.0f, 0.5f, 1, 0xE0FFFFFFu, 0x00303030u, -0.25f, 1.25f}};
    ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, quad, 4, 0), D3D_OK);
    ASSERT_EQ(dev->EndScene(), D3D_OK);
  }
  std::vector<uint32_t> Shown() {
    Surface* t = nullptr;
    EXPECT_EQ(dev->GetRenderTarget(&t), D3D_OK);
    std::vector<uint32_t> p = Pixels(t);
    t->Release();
    return p;
  }
  Surface *small = nullptr, *other = nullptr, *large = nullptr;
  Surface* second = nullptr;  // a render target of the same size, holding other pixels
  float shift = 0;            // moves the quad's left edge
};

TEST(FrameCache, ATileIsDrawnAgainWhenAnythingItsDrawsAreMadeWithChanges) {
  struct Case {
    const char* name;
    std::function<void(ProbeScene&)> probe;           // what the quad is drawn with once it changed
    std::function<void(ProbeScene&)> before;          // and what changes before that frame
    std::function<void(ProbeScene&)> both = nullptr;  // set for the quad before and after the change
  };
  auto render = [](uint32_t state, uint32_t value) {
    return [=](ProbeScene& s) { s.dev->SetRenderState(state, value); };
  };
  auto stage = [](uint32_t type, uint32_t value) {
    return [=](ProbeScene& s) { s.dev->SetTextureStageState(0, type, value); };
  };
  auto texture = [](Surface* ProbeScene::*which) { return [=](ProbeScene& s) { s.dev->SetTexture(0, s.*which); }; };
  const Case cases[] = {
      {"the quad's left edge moves by half a pixel", [](ProbeScene& s) { s.shift = 0.5f; }, nullptr},
      {"the viewport moves",
       [](ProbeScene& s) {
         const Viewport7 vp{3, 5, 50, 37, 0, 1};
         s.dev->SetViewport(&vp);
       },
       nullptr},
      {"blending turned off", render(D3DRENDERSTATE_ALPHABLENDENABLE, 0), nullptr},
      {"another source blend factor", render(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE), nullptr},
      {"another destination blend factor", render(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE), nullptr},
      {"the alpha test turned on", render(D3DRENDERSTATE_ALPHATESTENABLE, 1), nullptr},
      {"another alpha test", render(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_LESS), nullptr,
       render(D3DRENDERSTATE_ALPHATESTENABLE, 1)},
      {"another alpha reference", render(D3DRENDERSTATE_ALPHAREF, 0xB0), nullptr,
       render(D3DRENDERSTATE_ALPHATESTENABLE, 1)},
      {"flat shading", render(D3DRENDERSTATE_SHADEMODE, D3DSHADE_FLAT), nullptr},
      {"specular turned on", render(D3DRENDERSTATE_SPECULARENABLE, 1), nullptr},
      {"another texture factor", render(D3DRENDERSTATE_TEXTUREFACTOR, 0xC0C08020u), nullptr,
       stage(D3DTSS_COLORARG2, D3DTA_TFACTOR)},
      {"another colour operation", stage(D3DTSS_COLOROP, D3DTOP_ADD), nullptr},
      {"another first colour argument", stage(D3DTSS_COLORARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT), nullptr},
      {"another second colour argument", stage(D3DTSS_COLORARG2, D3DTA_TFACTOR), nullptr},
      {"another alpha operation", stage(D3DTSS_ALPHAOP, D3DTOP_SELECTARG2), nullptr},
      {"another first alpha argument", stage(D3DTSS_ALPHAARG1, D3DTA_TFACTOR), nullptr},
      {"another second alpha argument", stage(D3DTSS_ALPHAARG2, D3DTA_TFACTOR), nullptr},
      {"another horizontal address mode", stage(D3DTSS_ADDRESSU, D3DTADDRESS_WRAP), nullptr},
      {"another vertical address mode", stage(D3DTSS_ADDRESSV, D3DTADDRESS_MIRROR), nullptr},
      {"another magnification filter", stage(D3DTSS_MAGFILTER, D3DTFG_POINT), nullptr},
      {"another minification filter", stage(D3DTSS_MINFILTER, D3DTFN_LINEAR), nullptr, texture(&ProbeScene::large)},
      {"another mip filter", stage(D3DTSS_MIPFILTER, D3DTFP_POINT), nullptr, texture(&ProbeScene::large)},
      {"no texture", [](ProbeScene& s) { s.dev->SetTexture(0, nullptr); }, nullptr},
      {"another texture of the same size", texture(&ProbeScene::other), nullptr},
      {"a texel of the texture changed", nullptr,
       [](ProbeScene& s) {
         SurfaceDesc desc;
         ASSERT_EQ(s.small->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
         static_cast<uint32_t*>(desc.surface)[37] ^= 0x00FFFFFFu;
         s.small->Unlock(nullptr);
       }},
      {"another render target of the same size", nullptr,
       [](ProbeScene& s) { ASSERT_EQ(s.dev->SetRenderTarget(s.second, 0), D3D_OK); }},
      {"a frame with depth in between, which is drawn whole", nullptr,
       [](ProbeScene& s) {
         ASSERT_EQ(s.dev->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
         ASSERT_EQ(s.dev->BeginScene(), D3D_OK);
         s.dev->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE);
         s.dev->SetTexture(0, nullptr);
         const D3DTLVERTEX q[3] = {{0, 0, 0.5f, 1, 0xFFFF0000u, 0, 0, 0},
                                   {40, 0, 0.5f, 1, 0xFFFF0000u, 0, 0, 0},
                                   {0, 30, 0.5f, 1, 0xFFFF0000u, 0, 0, 0}};
         ASSERT_EQ(s.dev->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, q, 3, 0), D3D_OK);
         ASSERT_EQ(s.dev->EndScene(), D3D_OK);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProbeScene cached, plain;
    plain.dev->SetFrameCache(false);
    auto unchanged = [&](ProbeScene& s) {
      if (c.both) c.both(s);
    };
    auto changed = [&](ProbeScene& s) {
      if (c.both) c.both(s);
      if (c.probe) c.probe(s);
    };
    // Three frames the same: the third finds every tile as the second left it.
    for (int frame = 0; frame < 3; ++frame) {
      for (ProbeScene* s : {&cached, &plain}) s->Frame(unchanged);
      ASSERT_EQ(FirstDifference(cached.Shown(), plain.Shown(), ProbeScene::kWidth), "") << "frame " << frame;
    }
    EXPECT_EQ(cached.dev->lastFlush().tilesDrawn, 0u);
    for (ProbeScene* s : {&cached, &plain})
      if (c.before) c.before(*s);
    const std::vector<uint32_t> before = plain.Shown();
    for (ProbeScene* s : {&cached, &plain}) s->Frame(changed);
    const std::vector<uint32_t> after = plain.Shown();
    EXPECT_NE(after, before) << "the change does not show in the pixels";
    EXPECT_EQ(FirstDifference(cached.Shown(), after, ProbeScene::kWidth), "");
  }
}

TEST(FrameCache, EveryWayOfDrawingNotesWhatItChanged) {
  // What others keep of a surface (the depth buffer's last clear, a 16-bit texture's 32-bit copy) is
  // made again after the device drew into it, with the cache or without, on one thread or more.
  struct Way {
    const char* name;
    bool cache;
    int threads;
  };
  const Way ways[] = {{"cache, one thread", true, 1},
                      {"cache, two threads", true, 2},
                      {"no cache, one thread", false, 1},
                      {"no cache, two threads", false, 2}};
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    {
      // The depth buffer cleared, written, and cleared again: the second clear is not left out.
      Scene s(16, 16, FormatKind::X8R8G8B8, true);
      s.dev->SetFrameCache(way.cache);
      s.dev->SetRasterThreads(way.threads);
      s.Begin2d();
      s.dev->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE);
      s.dev->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 1);
      s.dev->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
      auto frame = [&](uint32_t colour, float z) {
        ASSERT_EQ(s.dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0), D3D_OK);
        ASSERT_EQ(s.dev->BeginScene(), D3D_OK);
        const D3DTLVERTEX q[4] = {{0, 0, z, 1, colour, 0, 0, 0},
                                  {16, 0, z, 1, colour, 0, 1, 0},
                                  {16, 16, z, 1, colour, 0, 1, 1},
                                  {0, 16, z, 1, colour, 0, 0, 1}};
        ASSERT_EQ(s.dev->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, q, 4, 0), D3D_OK);
        ASSERT_EQ(s.dev->EndScene(), D3D_OK);
      };
      frame(0xFFFF0000u, 0.5f);
      frame(0xFF00FF00u, 0.7f);
      EXPECT_EQ(s.target->GetPixel(8, 8), 0xFF00FF00u) << "depth buffer";
    }
    {
      // A 16-bit render target sampled, drawn into, and sampled again: the second time sees the drawing.
      Scene s(16, 16);
      s.dev->SetFrameCache(way.cache);
      s.dev->SetRasterThreads(way.threads);
      SurfaceDesc desc;
      desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
      desc.width = desc.height = 8;
      desc.pixelFormat = MakeFormat(FormatKind::R5G6B5);
      desc.caps.caps = DDSCAPS_TEXTURE | DDSCAPS_3DDEVICE;
      Surface* picture = nullptr;
      ASSERT_EQ(s.dd->CreateSurface(&desc, &picture, nullptr), DD_OK);
      s.textures.push_back(picture);
      BltFx fx;
      fx.fillColor = picture->codec().Pack(0xFF0000FFu);
      ASSERT_EQ(picture->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
      s.Begin2d();
      auto show = [&] {
        ASSERT_EQ(s.dev->BeginScene(), D3D_OK);
        s.dev->SetTexture(0, picture);
        s.Quad(0, 0, 16, 16);
        ASSERT_EQ(s.dev->EndScene(), D3D_OK);
      };
      show();
      ASSERT_EQ(s.target->GetPixel(8, 8), 0xFF0000FFu);
      ASSERT_EQ(s.dev->SetRenderTarget(picture, 0), D3D_OK);
      s.Begin2d();
      ASSERT_EQ(s.dev->BeginScene(), D3D_OK);
      s.dev->SetTexture(0, nullptr);
      s.Quad(0, 0, 8, 8, 0, 0, 1, 1, 0xFFFFFF00u);
      ASSERT_EQ(s.dev->EndScene(), D3D_OK);
      ASSERT_EQ(s.dev->SetRenderTarget(s.target, 0), D3D_OK);
      s.Begin2d();
      show();
      EXPECT_EQ(s.target->GetPixel(8, 8), 0xFFFFFF00u) << "16-bit texture";
    }
  }
}

TEST(FrameCache, VerticesThatAreNoNumbersDrawNothing) {
  // Among the draws of a frame, one whose vertices are not numbers (or not finite) draws nothing, and
  // the frame is the frame without it, with the cache and without.
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    uint32_t type, count;
    float x[3], y[3];
  };
  const Case cases[] = {
      {"a triangle's first x", D3DPT_TRIANGLELIST, 3, {nan, 30, 10}, {4, 8, 28}},
      {"a triangle's last y", D3DPT_TRIANGLELIST, 3, {4, 30, 10}, {4, 8, nan}},
      {"a triangle at infinity", D3DPT_TRIANGLELIST, 3, {4, inf, 10}, {4, 8, 28}},
      {"a triangle at minus infinity", D3DPT_TRIANGLELIST, 3, {4, 30, 10}, {-inf, 8, 28}},
      {"a line's start", D3DPT_LINELIST, 2, {nan, 30, 0}, {nan, 20, 0}},
      {"a line's end", D3DPT_LINELIST, 2, {3, inf, 0}, {3, 20, 0}},
      {"a point", D3DPT_POINTLIST, 1, {nan, 0, 0}, {9, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene with(32, 32), without(32, 32), plain(32, 32);
    plain.dev->SetFrameCache(false);
    for (int frame = 0; frame < 2; ++frame)
      for (Scene* s : {&with, &without, &plain}) {
        s->Begin2d();
        ASSERT_EQ(s->dev->BeginScene(), D3D_OK);
        s->dev->SetTexture(0, nullptr);
        s->Quad(0, 0, 32, 32, 0, 0, 1, 1, 0xFF203040u);
        if (s != &without) {
          D3DTLVERTEX v[3];
          for (uint32_t i = 0; i < c.count; ++i) v[i] = {c.x[i], c.y[i], 0.5f, 1, 0xFFFF8000u, 0, 0, 0};
          ASSERT_EQ(s->dev->DrawPrimitive(c.type, D3DFVF_TLVERTEX, v, c.count, 0), D3D_OK);
          // The same through the transform, whose clipping meets the bad vertex too.
          D3DLVERTEX l[3];
          for (uint32_t i = 0; i < c.count; ++i) l[i] = {c.x[i], c.y[i], 0.5f, 0, 0xFF80FF00u, 0, 0, 0};
          s->dev->SetRenderState(D3DRENDERSTATE_CLIPPING, 1);
          ASSERT_EQ(s->dev->DrawPrimitive(c.type, D3DFVF_LVERTEX, l, c.count, 0), D3D_OK);
        }
        s->Quad(6, 6, 20, 20, 0, 0, 1, 1, 0x80FFFFFFu);
        ASSERT_EQ(s->dev->EndScene(), D3D_OK);
      }
    EXPECT_EQ(Pixels(with.target), Pixels(without.target));
    EXPECT_EQ(Pixels(plain.target), Pixels(without.target));
  }
}

}  // namespace
}  // namespace pdxtest

namespace pdxtest {
namespace {

// A tile drawn again under draws that changed begins from what the unchanged draws under them left there
// the time before, but only where one of those hid all of the tile: then what the tile held before them
// cannot show. Under a picture that lets it show, the tile is drawn from the first draw as before. The
// frames are those drawn without the cache either way, while what the tiles held before changes under
// them (writes from outside, in the colour of a new frame each time).
TEST(FrameCache, ATileBeginsFromWhatItsUnchangedDrawsLeftOnlyUnderWhatHidesIt) {
  struct Case {
    const char* name;
    bool hides;
    std::function<void(Scene&)> under;  // the first draw, over the whole target
  };
  auto picture = [](int texture, uint32_t diffuse, float turn) {
    return [=](Scene& s) {
      s.dev->SetTexture(0, s.textures[static_cast<size_t>(texture)]);
      if (turn == 0) {
        s.Quad(0, 0, 160, 120, 0, 0, 1, 1, diffuse);
        return;
      }
      // Turned a little about the middle, and larger, so that it still covers every pixel.
      const float c = std::cos(turn) * 110, sn = std::sin(turn) * 110;
      D3DLVERTEX q[4];
      const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
      for (int k = 0; k < 4; ++k)
        q[k] = {80 + corners[k][0] * c - corners[k][1] * sn,
                60 + corners[k][0] * sn + corners[k][1] * c,
                0.1f,
                0,
                diffuse,
                0xFF000000,
                corners[k][0] * 0.5f + 0.5f,
                corners[k][1] * 0.5f + 0.5f};
      ASSERT_EQ(s.dev->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_LVERTEX, q, 4, 0), D3D_OK);
    };
  };
  auto withState = [](uint32_t state, uint32_t value, uint32_t usual, std::function<void(Scene&)> draw) {
    return [=](Scene& s) {
      s.dev->SetRenderState(static_cast<RenderStateType>(state), value);
      draw(s);
      s.dev->SetRenderState(static_cast<RenderStateType>(state), usual);
    };
  };
  const Case cases[] = {
      {"an opaque picture under the usual blend", true, picture(0, 0xFFFFFFFF, 0)},
      {"a colour without a texture", true,
       [](Scene& s) {
         s.dev->SetTexture(0, nullptr);
         s.Quad(0, 0, 160, 120, 0, 0, 1, 1, 0xFF336699);
       }},
      {"a picture with alpha, neither blended nor tested", true,
       withState(D3DRENDERSTATE_ALPHATESTENABLE, 0, 1,
                 withState(D3DRENDERSTATE_ALPHABLENDENABLE, 0, 1, picture(1, 0xFFFFFFFF, 0)))},
      {"a picture with alpha, tested but not blended", false,
       withState(D3DRENDERSTATE_ALPHABLENDENABLE, 0, 1, picture(1, 0xFFFFFFFF, 0))},
      {"a picture with alpha under the usual blend", false, picture(1, 0xFFFFFFFF, 0)},
      {"an opaque picture tinted translucent", false, picture(0, 0xC0FFFFFF, 0)},
      {"an opaque picture added", false,
       withState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, picture(0, 0xFFFFFFFF, 0))},
      {"an opaque picture whose alpha test fails", false,
       withState(D3DRENDERSTATE_ALPHAREF, 255, 0,
                 withState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATER, D3DCMP_GREATEREQUAL, picture(0, 0xFFFFFFFF, 0)))},
      {"an opaque picture turned", false, picture(0, 0xFFFFFFFF, 0.3f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pair pair(160, 120, 3);
    Random r{41};
    const Device::FlushStats& stats = pair.cachedDevice()->lastFlush();
    uint32_t fromUnder = 0;
    float x = 0, y = 0;
    auto frame = [&] {
      // A light that wanders over the picture and a sprite that stands on it.
      pair.Frame([&](Scene& s) {
        c.under(s);
        s.dev->SetTexture(0, s.textures[2]);
        s.Quad(60, 40, 100, 80, 0, 0, 1, 1, 0xFFFFFFFF);
        s.dev->SetTexture(0, s.textures[1]);
        s.Quad(x - 10, y - 10, x + 10, y + 10, 0, 0, 1, 1, 0xA0FFFFFF);
      });
    };
    for (int i = 0; i < 24; ++i) {
      x = 20.0f + 5 * i;
      y = 30.0f + 3 * i;
      pair.OutsideFill(Rect{static_cast<int32_t>(x) - 12, static_cast<int32_t>(y) - 12, static_cast<int32_t>(x) + 12,
                            static_cast<int32_t>(y) + 12},
                       0xFF000000u | r.Next());
      frame();
      pair.ExpectSame(i);
      if (HasFatalFailure()) return;
      fromUnder += stats.tilesFromUnder;
    }
    EXPECT_EQ(fromUnder > 0, c.hides) << fromUnder << " tiles begun from what was under them";
    // The same frame once more: a tile that a draw hides is known at once for what its draws make of it;
    // the others are drawn again to learn whether they stay as they are.
    frame();
    pair.ExpectSame(24);
    EXPECT_EQ(stats.tilesDrawn == 0, c.hides) << stats.tilesDrawn << " tiles drawn again";
  }
}

TEST(FrameCache, CallsSaidToChangeEveryFrameAreDrawnAsAnyButNotKept) {
  // A sprite moving by fractions of a pixel over a still picture; on the cached device its calls are
  // said to change every frame, until it stands still.
  Pair pair(160, 120, 3);
  Device* cached = pair.cachedDevice();
  auto frame = [&](float x, bool changing) {
    pair.Frame([&](Scene& s) {
      s.dev->SetTexture(0, s.textures[0]);
      s.Quad(0, 0, 160, 120, 0, 0, 0.75f, 0.6f);
      if (changing && s.dev == cached) s.dev->SetCallsChangeEveryFrame(true);
      s.dev->SetTexture(0, s.textures[1]);
      s.Quad(x, 30, x + 40.5f, 70.25f);
      s.dev->SetCallsChangeEveryFrame(false);
    });
  };
  frame(10, false);
  const size_t kept = cached->keptCalls();
  for (int i = 1; i <= 12; ++i) {
    frame(10 + 0.37f * static_cast<float>(i), true);
    pair.ExpectSame(i);
    if (HasFatalFailure()) return;
    // Only the picture's call stays kept; the sprite's of the first frame is let go in time.
    EXPECT_LE(cached->keptCalls(), kept) << "frame " << i;
  }
  // Standing still and no longer said to change, it is kept again: the frame after draws nothing.
  frame(20, false);
  pair.ExpectSame(13);
  frame(20, false);
  pair.ExpectSame(14);
  EXPECT_EQ(cached->lastFlush().tilesDrawn, 0u);
}

}  // namespace
}  // namespace pdxtest
