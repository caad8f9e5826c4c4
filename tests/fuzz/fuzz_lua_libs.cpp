// Fuzz target: arbitrary bytes as script source, run with the base, table, string and math
// libraries under a memory cap (a single huge library call fails at the allocator instead of
// running for long) and an instruction budget that coroutines share. Also built with the
// collector run at every allocation check (fuzz_lua_libs_gcstress).
#include <cstddef>
#include <cstdint>

#include "fuzz_scriptlibs.h"
#include "core/script/lua/lua.h"
#include "core/script/lua/lualib.h"

namespace {

struct Input {
  const char *data;
  size_t size;
};

const char *ReadAll(lua_State *, void *ud, size_t *size) {
  Input *in = static_cast<Input *>(ud);
  *size = in->size;
  in->size = 0;
  return in->data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 16 * 1024) return 0;
  lua_State *L = lua_open();
  if (L == nullptr) return 0;
  luaopen_base(L);
  luaopen_table(L);
  luaopen_string(L);
  luaopen_math(L);
  lua_settop(L, 0);
  if (!fuzzlibs::Prepare(L)) __builtin_trap();
  fuzzlibs::StartCap(L);
  Input in{reinterpret_cast<const char *>(data), size};
  if (lua_loadtext(L, ReadAll, &in, "=fuzz") == 0) fuzzlibs::Run(L);
  lua_settop(L, 0);
  lua_close(L);
  return 0;
}
