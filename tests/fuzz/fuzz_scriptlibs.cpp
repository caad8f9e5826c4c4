// The shared pieces of the fuzz targets that run scripts with their libraries; apart from the
// targets because the interpreter's records name their own TString.
#include "fuzz_scriptlibs.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "core/script/lua/lauxlib.h"
#include "core/script/lua/ldebug.h"
#include "core/script/lua/lstate.h"
#include "core/script/lua/lua.h"

namespace fuzzlibs {

// Bytes of the whole state. With the collector run at every allocation check, building a text
// up to the cap costs a collection per buffer piece, so the cap is smaller there: string.rep("x",
// 2147483647) took over 10 s at 4 MB.
#ifdef MG_LUA_GC_STRESS
constexpr int kStepBudget = 4000;
constexpr long long kMemoryCap = 1 << 20;
#else
constexpr int kStepBudget = 40000;
constexpr long long kMemoryCap = 4 << 20;
#endif

int g_steps = 0;

namespace {

long long g_used = 0;

void *CappedAlloc(void *, void *block, size_t osize, size_t nsize, int, int) {
  if (nsize == 0) {
    std::free(block);
    g_used -= static_cast<long long>(osize);
    return nullptr;
  }
  if (nsize > osize && g_used - static_cast<long long>(osize) + static_cast<long long>(nsize) > kMemoryCap)
    return nullptr;
  void *grown = std::realloc(block, nsize);
  if (grown) g_used += static_cast<long long>(nsize) - static_cast<long long>(osize);
  return grown;
}

void Budget(lua_State *L, lua_Debug *) {
  if (++g_steps > kStepBudget) {
    lua_pushstring(L, "budget");
    lua_error(L);
  }
}

// coroutine.create with the budget hook on the new thread (threads do not inherit hooks).
int HookedCreate(lua_State *L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, 1);
  if (lua_State *thread = lua_tothread(L, -1)) lua_sethook(thread, Budget, LUA_MASKCOUNT, 1);
  return 1;
}

int Quiet(lua_State *) { return 0; }

// wrap rebuilt on the hooked create; the pattern functions tamed.
const char kPrelude[] =
    "local create, resume, remove = coroutine.create, coroutine.resume, table.remove\n"
    "coroutine.wrap = function(f)\n"
    "  local co = create(f)\n"
    "  return function(...)\n"
    "    local r = {resume(co, unpack(arg))}\n"
    "    if not r[1] then error(r[2], 2) end\n"
    "    remove(r, 1)\n"
    "    return unpack(r)\n"
    "  end\n"
    "end\n"
    // Pattern matching backtracks: k repetitions over n characters cost about n^(k+1) steps in
    // one call, which the instruction budget cannot stop. Short subjects and a few repetitions
    // keep every call fast while every pattern feature stays reachable.
    "local sub, len, gsub = string.sub, string.len, string.gsub\n"
    "local function tame(f, plainArg)\n"
    "  return function(s, p, a, b)\n"
    "    if type(s) == 'string' and type(p) == 'string' and not (plainArg and b) then\n"
    "      if len(s) > 64 then s = sub(s, 1, 64) end\n"
    "      local _, q = gsub(p, '[%*%+%-%?]', '')\n"
    "      if q > 3 then error('too many repetitions for the fuzz budget') end\n"
    "    end\n"
    "    return f(s, p, a, b)\n"
    "  end\n"
    "end\n"
    "string.find, string.gsub, string.gfind = tame(string.find, true), tame(string.gsub), tame(string.gfind)\n"
    // The list functions loop in C over the table's count, which a script sets with one call
    // (table.setn, table.insert at a far position, a field n): table.remove(t, 1) after
    // table.insert(t, 2147483647, 1) shifts two billion entries. Counts and positions stay small,
    // as string sizes do under the memory cap.
    "local getn, type, error, unpack, ipairs = table.getn, type, error, unpack, ipairs\n"
    "local function bounded(f)\n"
    "  return function(...)\n"
    "    local t = arg[1]\n"
    "    if type(t) == 'table' and getn(t) > 100000 then error('table count beyond the fuzz budget') end\n"
    "    for i = 2, arg.n do\n"
    "      local v = arg[i]\n"
    "      if type(v) == 'number' and not (v >= -100000 and v <= 100000) then\n"
    "        error('position or count beyond the fuzz budget')\n"
    "      end\n"
    "    end\n"
    "    return f(unpack(arg))\n"
    "  end\n"
    "end\n"
    "for _, name in ipairs({'insert', 'remove', 'setn', 'foreachi', 'sort', 'concat'}) do\n"
    "  table[name] = bounded(table[name])\n"
    "end\n";

}  // namespace

extern const char kNoFiles[] = "loadfile, dofile, require = nil, nil, nil\n";

extern const char kFuzzFilesOnly[] =
    "local function only(f)\n"
    "  return function(name)\n"
    "    if type(name) ~= 'string' or string.sub(name, 1, 5) ~= 'fuzz/' then return nil, 'refused' end\n"
    "    return f(name)\n"
    "  end\n"
    "end\n"
    "loadfile, dofile, require = only(loadfile), only(dofile), only(require)\n";

bool Prepare(lua_State *L, const char *files) {
  lua_register(L, "print", Quiet);
  lua_pushliteral(L, "coroutine");
  lua_gettable(L, LUA_GLOBALSINDEX);
  if (!lua_istable(L, -1)) return false;
  lua_pushliteral(L, "create");
  lua_pushliteral(L, "create");
  lua_gettable(L, -3);
  lua_pushcclosure(L, HookedCreate, 1);
  lua_settable(L, -3);
  lua_pop(L, 1);
  return luaL_loadbuffer(L, kPrelude, sizeof kPrelude - 1, "=prelude") == 0 && lua_pcall(L, 0, 0, 0) == 0 &&
         luaL_loadbuffer(L, files, std::strlen(files), "=files") == 0 && lua_pcall(L, 0, 0, 0) == 0;
}

void StartCap(lua_State *L) {
  g_used = static_cast<long long>(G(L)->nblocks);
  G(L)->frealloc = CappedAlloc;
}

void Begin(lua_State *L) {
  g_steps = 0;
  lua_sethook(L, Budget, LUA_MASKCOUNT, 1);
}

void End(lua_State *L) { lua_sethook(L, nullptr, 0, 0); }

void Run(lua_State *L) {
  Begin(L);
  lua_pcall(L, 0, 0, 0);
  lua_sethook(L, nullptr, 0, 0);
}

}  // namespace fuzzlibs
