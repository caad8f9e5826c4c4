// Test switch that makes every allocation of an interpreter fail, to drive out-of-memory paths.
// Apart from the other tests: the interpreter's records name their own TString.
#include "failingalloc.h"

#include <cstdlib>

#include "core/script/lua/lstate.h"

namespace {

void* FailingAlloc(void*, void* block, size_t, size_t nsize, int, int)
{
  if (nsize == 0) {
    std::free(block);
    return nullptr;
  }
  return nullptr;
}

} // namespace

void SetAllocationsFail(lua_State* L, bool fail)
{
  G(L)->frealloc = fail ? FailingAlloc : luaM_defaultalloc;
}
