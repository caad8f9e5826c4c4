// Fuzz target: compiles arbitrary bytes as script source (8-bit or UTF-16), never as a chunk,
// checks that the function dumps and loads back, and runs it under a budget.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_budget.h"
#include "core/script/lua/lua.h"
#include "core/script/lua/lundump.h"

namespace {

struct Input {
  const uint8_t *data;
  size_t size;
};

const char *readAll(lua_State *, void *ud, size_t *size) {
  Input *in = static_cast<Input *>(ud);
  *size = in->size;
  in->size = 0;
  return reinterpret_cast<const char *>(in->data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  lua_State *L = lua_open();
  if (L == nullptr) return 0;
  Input in{data, size};
  if (lua_loadtext(L, readAll, &in, "=fuzz") == 0) {
    std::string chunk;
    // a compiled function must dump and load back
    lua_dump(L, [](lua_State *, const void *p, size_t n, void *ud) {
      static_cast<std::string *>(ud)->append(static_cast<const char *>(p), n);
      return 0;
    }, &chunk);
    Input again{reinterpret_cast<const uint8_t *>(chunk.data()), chunk.size()};
    if (lua_load(L, readAll, &again, "=fuzz") != 0) __builtin_trap();
    fuzzbudget::run(L);
  }
  lua_close(L);
  return 0;
}
