// Loads every effect, animation and picture of the asset tree through the framework, headless: a check
// that the generator's files are read the way the game reads them. Built by check-assets.sh.
#include <cstdio>
#include <string>
#include "core/base/resolvepath.h"
#include "core/base/tasset.h"
#include "core/base/debuglog.h"
#include "core/luaparticlesystem/tluaparticlesystem.h"
#include "core/luaparticlesystem/tparticlenodes.h"
#include "core/sprite/tanimatedtexture.h"
#include "core/render/ttexture.h"
#include "tests/support/drawrecorder.h"

// Sorts each argument by its name into an effect, a picture or an animation, loads it under a draw
// recorder, prints one result line and then the log lines captured meanwhile. Failures are counted
// in the exit status, so zero means that every argument passed.
int main(int argc, char** argv) {
  TAssetManager manager;
  SetAssetManager(&manager);
  InitAssetPaths();
  drawrecorder::TDrawRecorderScope scope;
  printf("map size %zu\n", GetAssetPathMap().size());
  int bad = 0;
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    TDebugLogCapture log;
    // The text may stand anywhere in the name, and ".lua" is tested before ".xml".
    if (name.find(".lua") != std::string::npos) {
      TLuaParticleSystem fx;
      FPush<TVec2> locus(TVec2(300, 300)), up(TVec2(0, -1));
      fx.RegisterValueFunction("dLocus", &locus);
      fx.RegisterValueFunction("dUp", &up);
      bool ok = fx.Load(name.c_str());
      // The 300 steps of 12 add up to 3600; particles are counted only afterwards, so an effect
      // that loads but has none left by then also fails.
      for (int s = 0; s < 300; ++s) fx.Update(12);
      printf("%s load=%d particles=%d\n", name.c_str(), ok, fx.GetParticleCount());
      if (!ok || fx.GetParticleCount() == 0) ++bad;
    } else if (name.find(".xml") == std::string::npos) {
      auto t = TTexture::Get(name.c_str());
      printf("%s tex %dx%d\n", name.c_str(), t ? t->GetWidth() : -1, t ? t->GetHeight() : -1);
      if (!t || t->GetWidth() <= 0) ++bad;
    } else {
      auto t = TAnimatedTexture::Get(name.c_str());
      printf("%s anim=%d frames=%d\n", name.c_str(), t ? 1 : 0, t ? t->GetFrameCount() : -1);
      if (!t) ++bad;
    }
    for (auto& l : log.Lines()) printf("   log: %s\n", l.c_str());
  }
  // The manager is a local of main, so the global pointer is cleared before it goes.
  SetAssetManager(nullptr);
  return bad;
}
