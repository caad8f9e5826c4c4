// Fuzz target: arbitrary bytes as an effect script, loaded by a particle system and run for a few
// steps (spawning, programs, drawing into a renderer without a display) under the script budget.
#include <cstddef>
#include <cstdint>

#include "fuzz_scriptlibs.h"
#include "core/base/resolvepath.h"
#include "core/base/tasset.h"
#include "core/luaparticlesystem/tluaparticlesystem.h"
#include "core/script/lua/lua.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 16 * 1024) return 0;
  TAssetManager assets;
  SetAssetManager(&assets);
  ClearAssetPaths();
  RegisterMemoryFile("fuzz/effect.lua", data, static_cast<uint32_t>(size));
  {
    TLuaParticleSystem system;
    lua_State *L = system.GetState();
    if (L != nullptr && fuzzlibs::Prepare(L)) {
      fuzzlibs::StartCap(L);
      fuzzlibs::Begin(L);
      system.Load("fuzz/effect.lua");
      for (int step = 0; step < 6; ++step) {
        fuzzlibs::Begin(L);
        system.Update(12);
        system.Render(TVec3(0, 0, 0));
      }
      fuzzlibs::End(L);
      lua_settop(L, 0);
    }
  }
  ClearAssetPaths();
  SetAssetManager(nullptr);
  return 0;
}
