// A burst and a fountain drawn through the renderer onto the headless display, against their golden frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/resolvepath.h"
#include "core/base/tasset.h"
#include "core/base/trandom.h"
#include "core/luaparticlesystem/tluaparticlesystem.h"
#include "core/luaparticlesystem/tparticlenodes.h"
#include "core/render/ttexture.h"
#include "tests/support/golden.h"
#include "tests/win32/display_fixture.h"
#include "win32/dxtexturedata.h"

namespace {

// Advances two Lua-scripted particle systems for 480 milliseconds, draws them over a dark fill and
// compares the frame the presenter received with a stored image. The fixture builds on the display
// one: it points the global asset manager and texture factory at its own setup and clears both
// again afterwards. The test fixes the random generator before any script is loaded, so the same
// steps give the same picture. The pixels are then cut out of the desktop frame at the display's
// origin.
class ParticleFrameTest : public displaytest::DisplayTest {
 protected:
  void SetUp() override
  {
    DisplayTest::SetUp();
    SetAssetManager(&manager);
    InstallDxTextureData();
    ClearTextureAlphaFormat();
    for (const char* name : {"assets/fx/spark.png", "assets/fx/burst.lua", "assets/fx/fountain.lua"})
      SetAssetPath(name, TString((std::string(MG_SOURCE_DIR) + "/" + name).c_str()));
  }
  void TearDown() override
  {
    TTexture::SetTextureDataFactory(nullptr);
    // The global pointer refers to a member of this fixture, so it has to be cleared before the
    // fixture is destroyed.
    SetAssetManager(nullptr);
    DisplayTest::TearDown();
  }

  TAssetManager manager;
};

TEST_F(ParticleFrameTest, BurstAndFountain)
{
  ASSERT_TRUE(Display(640, 480, false));
  TDebugLogCapture log;
  TLuaParticleSystem burst;
  TLuaParticleSystem fountain;
  // The generator is seeded from a fresh GUID: fixed here so the frame repeats.
  ParticleRandom().Seed(20261215);
  // The emitters stand where effect sprites would have put them.
  FPush<TVec2> burstLocus(TVec2(160, 200)), fountainLocus(TVec2(460, 400)), up(TVec2(0, -1));
  burst.RegisterValueFunction("dLocus", &burstLocus);
  burst.RegisterValueFunction("dUp", &up);
  fountain.RegisterValueFunction("dLocus", &fountainLocus);
  fountain.RegisterValueFunction("dUp", &up);
  ASSERT_TRUE(burst.Load("assets/fx/burst.lua"));
  ASSERT_TRUE(fountain.Load("assets/fx/fountain.lua"));
  for (int step = 0; step < 40; ++step) {
    burst.Update(12);
    fountain.Update(12);
  }
  // The streamed message is evaluated only when the check fails, so front() is not reached on an
  // empty log.
  EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();
  EXPECT_GT(burst.GetParticleCount(), 0);
  EXPECT_GT(fountain.GetParticleCount(), 50);

  TRenderer* r = Renderer();
  ASSERT_TRUE(r->BeginDraw(false));
  ASSERT_TRUE(r->Begin2d());
  r->FillRect(TRect(0, 0, 640, 480), TVec4(0.05f, 0.05f, 0.1f, 1), TRenderTextureRef());
  burst.Render(TVec3(0, 0, 0));
  fountain.Render(TVec3(0, 0, 0));
  r->End2d();
  r->EndDraw(true);

  const pdx::Frame desktop = presenter.LastFrame();
  const TPoint origin = Handler()->GetDisplayOrigin();
  // This has to hold before the casts below: an origin of -10 as unsigned, plus 640, wraps to 630
  // and would pass the width check.
  ASSERT_GE(origin.x, 0);
  ASSERT_LE(uint32_t(origin.x) + 640, desktop.width);
  ASSERT_LE(uint32_t(origin.y) + 480, desktop.height);
  std::vector<uint32_t> screen(size_t(640) * 480);
  int lit = 0;
  for (uint32_t y = 0; y < 480; ++y)
    for (uint32_t x = 0; x < 640; ++x) {
      const uint32_t pixel = desktop.At(uint32_t(origin.x) + x, uint32_t(origin.y) + y) | 0xFF000000u;
      screen[size_t(y) * 640 + x] = pixel;
      // Counts pixels by red alone. The background's red of 0.05 is about 13 of 255, well under
      // 100, so the bare fill adds nothing.
      lit += ((pixel >> 16) & 0xFF) > 100;
    }
  EXPECT_GT(lit, 500) << "the sparks light the dark background";
  testsupport::GoldenTolerance tolerance;
  tolerance.channel = 24;
  // Of 307200 pixels this share comes to 1536.
  tolerance.differingShare = 1.0 / 200;
  tolerance.alpha = false;
  EXPECT_TRUE(testsupport::MatchesGolden("particles_burst_fountain", 640, 480, screen, tolerance));
}

}  // namespace
