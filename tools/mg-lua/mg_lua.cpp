// mg-lua: runs a script file with the base, string, table and math libraries, like the
// language's stand-alone interpreter.
#include <cstdio>
#include <cstring>

#include "core/script/lua/lauxlib.h"
#include "core/script/lua/lua.h"
#include "core/script/lua/lualib.h"

namespace {

const char *progname = "mg-lua";

void print_usage(FILE *out) {
  std::fprintf(out,
               "usage: %s [options] script [args]\n"
               "  -e stat    run the text stat\n"
               "  -v         show version information\n"
               "  --         stop handling options\n"
               "  --help     show this text\n"
               "  --version  show the version\n",
               progname);
}

// Message handler of the protected calls: the error text followed by the calls that led to
// it, innermost first (the handler itself is level 0 and left out).
int traceback(lua_State *L) {
  if (!lua_isstring(L, 1)) return 1;  // an error object that is not text is passed on as it is
  lua_settop(L, 1);
  lua_pushliteral(L, "\nstack traceback:");
  int pieces = 2;
  lua_Debug ar;
  const int shown = 22;
  for (int level = 1; lua_getstack(L, level, &ar); level++) {
    if (level > shown && lua_getstack(L, level + 11, &ar)) {
      // a deep stack: the first levels and the last ten, with a mark for what is left out
      lua_pushliteral(L, "\n\t...");
      pieces++;
      while (lua_getstack(L, level + 11, &ar)) level++;
      continue;
    }
    lua_getinfo(L, "Snl", &ar);
    lua_pushfstring(L, "\n\t%s:", ar.short_src);
    if (ar.currentline > 0) lua_pushfstring(L, "%d:", ar.currentline);
    else lua_pushliteral(L, "");
    if (ar.namewhat != nullptr && *ar.namewhat != '\0') {
      lua_pushfstring(L, " in function '%s'", ar.name);
    } else if (ar.what != nullptr && *ar.what == 'm') {
      lua_pushliteral(L, " in main chunk");
    } else if (ar.what != nullptr && *ar.what == 'C') {
      lua_pushliteral(L, " ?");
    } else {
      lua_pushfstring(L, " in function <%s:%d>", ar.short_src, ar.linedefined);
    }
    pieces += 3;
    if (pieces > 40) {
      lua_concat(L, pieces);
      pieces = 1;
    }
  }
  lua_concat(L, pieces);
  return 1;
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
  if (status == 0) {
    const int base = lua_gettop(L);  // the chunk
    lua_pushcfunction(L, traceback);
    lua_insert(L, base);
    status = lua_pcall(L, 0, 0, base);
    lua_remove(L, base);
  }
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
  bool usage_error = false;
  for (int i = 1; i < argc && script == 0 && status == 0; i++) {
    const char *a = argv[i];
    if (std::strcmp(a, "--") == 0) {
      if (i + 1 < argc) script = i + 1;
      break;
    } else if (std::strcmp(a, "--help") == 0) {
      print_usage(stdout);
      ran_something = true;
      break;
    } else if (std::strcmp(a, "--version") == 0) {
      std::printf("%s %s\n", progname, MG_VERSION);
      ran_something = true;
      break;
    } else if (std::strcmp(a, "-v") == 0) {
      std::printf("%s  (Marrowgate script dialect)\n", LUA_VERSION);
      ran_something = true;
    } else if (std::strcmp(a, "-e") == 0) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s: option -e needs an argument\n", progname);
        print_usage(stderr);
        usage_error = true;
        break;
      }
      const char *chunk = argv[++i];
      status = run_chunk(L, luaL_loadbuffer(L, chunk, std::strlen(chunk), "=(command line)"));
      ran_something = true;
    } else if (a[0] == '-' && a[1] != '\0') {
      std::fprintf(stderr, "%s: unknown option %s\n", progname, a);
      print_usage(stderr);
      usage_error = true;
      break;
    } else {
      script = i;
    }
  }
  if (usage_error) {
    // nothing to run
  } else if (status == 0 && script > 0) {
    set_args(L, argv, argc, script);
    status = run_chunk(L, luaL_loadfile(L, argv[script]));
  } else if (status == 0 && !ran_something) {
    print_usage(stderr);
    usage_error = true;
  }
  std::fflush(stdout);
  lua_close(L);
  if (usage_error) return 2;
  return status == 0 ? 0 : 1;
}
