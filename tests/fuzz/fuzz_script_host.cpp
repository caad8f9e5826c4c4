// Fuzz target: arbitrary bytes as a script file of the host (source or a precompiled chunk, read
// through the framework's files and the compiled-code cache) and as script text run from memory,
// under the memory cap and instruction budget; the file functions reach only the fuzz files.
#include <cstddef>
#include <cstdint>

#include "fuzz_scriptlibs.h"
#include "core/base/resolvepath.h"
#include "core/base/tasset.h"
#include "core/base/tstring.h"
#include "core/script/lua/lua.h"
#include "core/script/tscript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 16 * 1024) return 0;
  TAssetManager assets;
  SetAssetManager(&assets);
  ClearAssetPaths();
  const char *bytes = reinterpret_cast<const char *>(data);
  RegisterMemoryFile("fuzz/input.lua", bytes, static_cast<uint32_t>(size));
  // The same bytes behind a second name, so that a script loading itself meets a cold cache.
  RegisterMemoryFile("fuzz/again.lua", bytes, static_cast<uint32_t>(size));
  {
    TScript host;
    lua_State *L = host.GetState();
    if (L != nullptr && fuzzlibs::Prepare(L, fuzzlibs::kFuzzFilesOnly)) {
      fuzzlibs::StartCap(L);
      fuzzlibs::Begin(L);
      host.RunScript("fuzz/input.lua");
      // The second run takes the compiled code from the cache.
      fuzzlibs::Begin(L);
      host.RunScript("fuzz/input.lua");
      fuzzlibs::Begin(L);
      host.DoLuaString(TString(bytes, static_cast<int>(size)), static_cast<int>(size), 0);
      fuzzlibs::Begin(L);
      host.DoLuaString("local f = loadfile('fuzz/again.lua') if f then return f() end", -1, 1);
      fuzzlibs::End(L);
      lua_settop(L, 0);
    }
  }
  ClearAssetPaths();
  SetAssetManager(nullptr);
  return 0;
}
