// Basic types, limits and configuration of the script language core.
#ifndef llimits_h
#define llimits_h

#include <cassert>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "core/script/lua/lua.h"

typedef std::uint32_t lu_int32;
typedef std::uint32_t lu_hash;
typedef std::size_t lu_mem;       // memory counts (64-bit)
typedef std::ptrdiff_t l_mem;
typedef unsigned char lu_byte;
typedef std::int32_t ls_nstr;

#define MAX_SIZET (~(size_t)0 - 2)
#define MAX_LUMEM (~(lu_mem)0)
#define MAX_INT (INT_MAX - 2)

// Largest block the allocator accepts ("block too big" at and above).
#define MAX_BLOCKSIZE ((lu_mem)4294967293u)
// Strings longer than this cannot be built (concatenation limit).
#define MAX_STRLEN ((size_t)4294967293u)

#define IntPoint(p) ((lu_hash)((std::uintptr_t)(p)))

typedef union {
  double u;
  void *s;
  long l;
  long long ll;
} L_Umaxalign;

typedef double l_uacNumber;

#ifdef MG_LUA_ASSERT
#define lua_assert(c) assert(c)
#else
#define lua_assert(c) ((void)0)
#endif

#define check_exp(c, e) (lua_assert(c), (e))
#define api_check(L, o) lua_assert(o)

#define UNUSED(x) ((void)(x))

#define cast(t, exp) ((t)(exp))

// One virtual-machine instruction.
typedef lu_int32 Instruction;

// Maximum stack of a script function (registers).
#define MAXSTACK 250
// Minimum size of the string table.
#define MINSTRTABSIZE 32
// Minimum size of the scratch buffer.
#define LUA_MINBUFFER 32
// Nested native calls.
#define LUA_MAXCCALLS 200
// Call records of one thread.
#define LUA_MAXCALLS 4096
// Slots of one frame a native function may request.
#define LUA_MAXCSTACK 2048
// Upvalues of one function and locals of one function.
#define MAXUPVALUES 32
#define MAXVARS 200

// Initial sizes of a thread.
#define BASIC_CI_SIZE 8
#define BASIC_STACK_SIZE (2 * LUA_MINSTACK)
#define EXTRA_STACK 5

// Number formatting and conversion.
#define LUA_NUMBER_FMT "%.14g"
#define LUAI_MAXNUMBER2STR 32

#define lua_number2int(i, d) ((i) = (int)(d))

#endif
