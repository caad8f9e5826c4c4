// Fuzz target: loads arbitrary bytes as a precompiled chunk; a chunk that passes the verifier is run
// under an instruction and memory budget.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_budget.h"
#include "core/script/lua/lua.h"
#include "core/script/lua/lundump.h"

namespace {

struct Input {
  const char *data;
  size_t size;
};

const char *readAll(lua_State *, void *ud, size_t *size) {
  Input *in = static_cast<Input *>(ud);
  *size = in->size;
  in->size = 0;
  return in->data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Every input is read as a chunk: the signature byte is put in front when missing.
  std::string bytes(reinterpret_cast<const char *>(data), size);
  if (bytes.empty() || bytes[0] != '\033') bytes.insert(0, "\033");
  lua_State *L = lua_open();
  if (L == nullptr) return 0;
  Input in{bytes.data(), bytes.size()};
  if (lua_load(L, readAll, &in, "=fuzz") == 0) {
    fuzzbudget::run(L);
  }
  lua_close(L);
  return 0;
}
