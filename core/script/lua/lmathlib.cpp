// Math library: numeric functions, a fixed random generator and the global "__pow".
#include <cmath>
#include <cstdint>

#include "core/script/lua/lauxlib.h"
#include "core/script/lua/lualib.h"

namespace {

// Gives scripts their table of numeric functions, most of them thin wrappers that read checked
// numbers from the call stack, push the result and return how many values they pushed. math_random
// and math_randomseed share one RandomState, which luaopen_math allocates and seeds before it
// registers the table, so the same seed and the same calls repeat the same sequence. The
// trigonometric functions work in radians; math_deg and math_rad convert.
constexpr double kPi = 3.14159265358979323846;
constexpr double kRadiansPerDegree = kPi / 180.0;

// The generator behind math.random: the linear congruential generator that the game's original
// runtime library used (15-bit results), kept per state so results never depend on the host's
// C library. Its state lives in a userdata that every math function holds as upvalue 1.
constexpr int kRandMax = 32767;

struct RandomState {
  uint32_t seed;
};

// Valid only inside a function registered with the state as its upvalue, as luaopen_math does
// through luaL_openlib.
RandomState *random_state(lua_State *L) {
  return static_cast<RandomState *>(lua_touserdata(L, lua_upvalueindex(1)));
}

// The multiplication wraps modulo 2^32 by unsigned arithmetic, and bits 16 to 30 of the new seed
// form the result. From seed 1 the new seed is 2745024, which yields 41.
int next_random(RandomState *r) {
  r->seed = r->seed * 214013u + 2531011u;
  return static_cast<int>((r->seed >> 16) & 0x7FFF);
}

int math_abs(lua_State *L) { lua_pushnumber(L, std::fabs(luaL_checknumber(L, 1))); return 1; }
int math_sin(lua_State *L) { lua_pushnumber(L, std::sin(luaL_checknumber(L, 1))); return 1; }
int math_cos(lua_State *L) { lua_pushnumber(L, std::cos(luaL_checknumber(L, 1))); return 1; }
int math_tan(lua_State *L) { lua_pushnumber(L, std::tan(luaL_checknumber(L, 1))); return 1; }
int math_asin(lua_State *L) { lua_pushnumber(L, std::asin(luaL_checknumber(L, 1))); return 1; }
int math_acos(lua_State *L) { lua_pushnumber(L, std::acos(luaL_checknumber(L, 1))); return 1; }
int math_atan(lua_State *L) { lua_pushnumber(L, std::atan(luaL_checknumber(L, 1))); return 1; }
int math_ceil(lua_State *L) { lua_pushnumber(L, std::ceil(luaL_checknumber(L, 1))); return 1; }
int math_floor(lua_State *L) { lua_pushnumber(L, std::floor(luaL_checknumber(L, 1))); return 1; }
int math_sqrt(lua_State *L) { lua_pushnumber(L, std::sqrt(luaL_checknumber(L, 1))); return 1; }
int math_log(lua_State *L) { lua_pushnumber(L, std::log(luaL_checknumber(L, 1))); return 1; }
int math_log10(lua_State *L) { lua_pushnumber(L, std::log10(luaL_checknumber(L, 1))); return 1; }
int math_exp(lua_State *L) { lua_pushnumber(L, std::exp(luaL_checknumber(L, 1))); return 1; }

int math_atan2(lua_State *L) {
  lua_pushnumber(L, std::atan2(luaL_checknumber(L, 1), luaL_checknumber(L, 2)));
  return 1;
}

// fmod keeps the sign of the dividend, so mod(-5, 3) is -2, not 1.
int math_mod(lua_State *L) {
  lua_pushnumber(L, std::fmod(luaL_checknumber(L, 1), luaL_checknumber(L, 2)));
  return 1;
}

int math_pow(lua_State *L) {
  lua_pushnumber(L, std::pow(luaL_checknumber(L, 1), luaL_checknumber(L, 2)));
  return 1;
}

// Pushes the fraction first and the exponent second: 8 gives 0.5 and 4, which math_ldexp turns
// back into 8.
int math_frexp(lua_State *L) {
  int e;
  lua_pushnumber(L, std::frexp(luaL_checknumber(L, 1), &e));
  lua_pushnumber(L, e);
  return 2;
}

int math_ldexp(lua_State *L) {
  lua_pushnumber(L, std::ldexp(luaL_checknumber(L, 1), luaL_checkint(L, 2)));
  return 1;
}

int math_deg(lua_State *L) {
  lua_pushnumber(L, luaL_checknumber(L, 1) / kRadiansPerDegree);
  return 1;
}

int math_rad(lua_State *L) {
  lua_pushnumber(L, luaL_checknumber(L, 1) * kRadiansPerDegree);
  return 1;
}

// At least one number is required, because argument 1 is checked before the loop. A NaN in a later
// argument loses the comparison and is ignored, but a NaN in argument 1 stays the result.
int math_min(lua_State *L) {
  int n = lua_gettop(L);
  lua_Number dmin = luaL_checknumber(L, 1);
  for (int i = 2; i <= n; i++) {
    lua_Number d = luaL_checknumber(L, i);
    if (d < dmin) dmin = d;
  }
  lua_pushnumber(L, dmin);
  return 1;
}

int math_max(lua_State *L) {
  int n = lua_gettop(L);
  lua_Number dmax = luaL_checknumber(L, 1);
  for (int i = 2; i <= n; i++) {
    lua_Number d = luaL_checknumber(L, i);
    if (d > dmax) dmax = d;
  }
  lua_pushnumber(L, dmax);
  return 1;
}

int math_random(lua_State *L) {
  // The number is drawn before the arguments are looked at, so even a call that fails advances the
  // sequence. The remainder maps 32767 to 0 and keeps r below 1; otherwise floor(r * u) + 1 could
  // reach u + 1.
  lua_Number r =
      static_cast<lua_Number>(next_random(random_state(L)) % kRandMax) / static_cast<lua_Number>(kRandMax);
  switch (lua_gettop(L)) {
    case 0:
      lua_pushnumber(L, r);
      break;
    case 1: {
      int u = luaL_checkint(L, 1);
      luaL_argcheck(L, 1 <= u, 1, "interval is empty");
      lua_pushnumber(L, std::floor(r * u) + 1);
      break;
    }
    case 2: {
      int l = luaL_checkint(L, 1);
      int u = luaL_checkint(L, 2);
      luaL_argcheck(L, l <= u, 2, "interval is empty");
      // The width is computed in lua_Number, since u - l + 1 could overflow an int. With r = 0.56,
      // l = 5 and u = 8, floor(2.24) + 5 gives 7.
      lua_pushnumber(L, std::floor(r * (static_cast<lua_Number>(u) - l + 1)) + l);
      break;
    }
    default:
      return luaL_error(L, "wrong number of arguments");
  }
  return 1;
}

int math_randomseed(lua_State *L) {
  // Only the low 32 bits survive, so converted values 1 and 4294967297 start the same sequence.
  random_state(L)->seed = static_cast<uint32_t>(luaL_num2int64(luaL_checknumber(L, 1)));
  return 0;
}

const luaL_reg mathlib[] = {
    {"abs", math_abs},     {"sin", math_sin},     {"cos", math_cos},
    {"tan", math_tan},     {"asin", math_asin},   {"acos", math_acos},
    {"atan", math_atan},   {"atan2", math_atan2}, {"ceil", math_ceil},
    {"floor", math_floor}, {"mod", math_mod},     {"frexp", math_frexp},
    {"ldexp", math_ldexp}, {"sqrt", math_sqrt},   {"min", math_min},
    {"max", math_max},     {"log", math_log},     {"log10", math_log10},
    {"exp", math_exp},     {"deg", math_deg},     {"pow", math_pow},
    {"rad", math_rad},     {"random", math_random}, {"randomseed", math_randomseed},
    {nullptr, nullptr},
};

} // namespace

int luaopen_math(lua_State *L) {
  // The userdata must be on top of the stack when luaL_openlib runs, because its last argument, 1,
  // makes it take that one value as the shared upvalue.
  RandomState *r = static_cast<RandomState *>(lua_newuserdata(L, sizeof(RandomState)));
  r->seed = 1; // the C library's starting seed
  luaL_openlib(L, LUA_MATHLIBNAME, mathlib, 1);
  lua_pushliteral(L, "pi");
  lua_pushnumber(L, kPi);
  lua_settable(L, -3);
  lua_pushliteral(L, "__pow");
  // Pushed without an upvalue, which works because math_pow never calls random_state.
  lua_pushcfunction(L, math_pow);
  lua_settable(L, LUA_GLOBALSINDEX);
  return 1;
}
