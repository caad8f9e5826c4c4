// mg-lua: runs a script file with the base, string, table and math libraries, like the
// language's stand-alone interpreter.
#include <cstdio>
#include <cstring>

#include "core/script/lua/lauxlib.h"
#include "core/script/lua/lua.h"
#include "core/script/lua/lualib.h"

namespace {

const char *progname = "mg-lua";

void print_usage() {
  std::fprintf(stderr,
               "usage: %s [options] script [args]\n"
               "  -e stat  run the text stat\n"
               "  -v       show version information\n"
               "  --       stop handling options\n",
               progname);
}

void report(lua_State *L, int status) {
  if (status == 0) return;
  const char *msg = lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER
                        ? lua_tostring(L, -1)
                        : nullptr;
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", progname, msg ? msg : "(error object is not a string)");
  std::fflush(stderr);
  lua_pop(L, 1);
}

// _ALERT for lua_dostring and friends: the message on standard error.
int alert(lua_State *L) {
  const char *msg = lua_tostring(L, 1);
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", msg ? msg : "(error object is not a string)");
  return 0;
}

int run_chunk(lua_State *L, int status) {
  if (status == 0) status = lua_pcall(L, 0, 0, 0);
  report(L, status);
  return status;
}

// arg[0] is the script, arg[1..n] its arguments, negative indices the interpreter and its
// options; arg.n counts the script's arguments.
void set_args(lua_State *L, char **argv, int argc, int script) {
  lua_newtable(L);
  for (int i = 0; i < argc; i++) {
    lua_pushnumber(L, i - script);
    lua_pushstring(L, argv[i]);
    lua_rawset(L, -3);
  }
  lua_pushliteral(L, "n");
  lua_pushnumber(L, argc - script - 1);
  lua_rawset(L, -3);
  lua_pushliteral(L, "arg");
  lua_insert(L, -2);
  lua_settable(L, LUA_GLOBALSINDEX);
}

} // namespace

int main(int argc, char **argv) {
  lua_State *L = lua_open();
  if (L == nullptr) {
    std::fprintf(stderr, "%s: cannot create state: not enough memory\n", progname);
    return 1;
  }
  luaopen_base(L);
  luaopen_table(L);
  luaopen_string(L);
  luaopen_math(L);
  lua_settop(L, 0);
  lua_register(L, "_ALERT", alert);

  int status = 0;
  int script = 0;
  bool ran_something = false;
  for (int i = 1; i < argc && script == 0 && status == 0; i++) {
    const char *a = argv[i];
    if (std::strcmp(a, "--") == 0) {
      if (i + 1 < argc) script = i + 1;
      break;
    } else if (std::strcmp(a, "-v") == 0) {
      std::printf("%s  (Marrowgate script dialect)\n", LUA_VERSION);
      ran_something = true;
    } else if (std::strcmp(a, "-e") == 0) {
      if (i + 1 >= argc) {
        print_usage();
        status = 1;
        break;
      }
      const char *chunk = argv[++i];
      status = run_chunk(L, luaL_loadbuffer(L, chunk, std::strlen(chunk), "=(command line)"));
      ran_something = true;
    } else if (a[0] == '-' && a[1] != '\0') {
      print_usage();
      status = 1;
    } else {
      script = i;
    }
  }
  if (status == 0 && script > 0) {
    set_args(L, argv, argc, script);
    status = run_chunk(L, luaL_loadfile(L, argv[script]));
  } else if (status == 0 && !ran_something) {
    print_usage();
    status = 1;
  }
  std::fflush(stdout);
  lua_close(L);
  return status == 0 ? 0 : 1;
}
