// Tagged values, collectable objects (strings, userdata, closures, prototypes, upvalues, tables) and conversions.
#ifndef lobject_h
#define lobject_h

#include <bit>

#include "core/script/lua/llimits.h"
#include "core/script/lua/lua.h"

// Tags used inside the core only.
// Tags visible to scripts: 0..9 (the type-name list has this many entries).
#define NUM_TAGS (LUA_TWSTRING + 1)
#define LUA_TPROTO 10
#define LUA_TUPVAL 11
// Number of per-type metatable slots (tags 0..10).
#define NUM_TYPEMETA 11

union GCObject;

// Header shared by every collectable object.
#define CommonHeader GCObject *next; lu_byte tt; lu_byte marked

struct GCheader {
  CommonHeader;
};

union Value {
  GCObject *gc;
  void *p;
  lua_Number n;
  int b;
};

struct TObject {
  int tt;
  Value value;
};
static_assert(sizeof(TObject) == 16, "TObject is a tag and an 8-byte value");

// Accessors.
#define ttisnil(o) (ttype(o) == LUA_TNIL)
#define ttisnumber(o) (ttype(o) == LUA_TNUMBER)
#define ttisstring(o) (ttype(o) == LUA_TSTRING)
#define ttiswstring(o) (ttype(o) == LUA_TWSTRING)
#define ttisanystring(o) (ttype(o) == LUA_TSTRING || ttype(o) == LUA_TWSTRING)
#define ttistable(o) (ttype(o) == LUA_TTABLE)
#define ttisfunction(o) (ttype(o) == LUA_TFUNCTION)
#define ttisboolean(o) (ttype(o) == LUA_TBOOLEAN)
#define ttisuserdata(o) (ttype(o) == LUA_TUSERDATA)
#define ttisthread(o) (ttype(o) == LUA_TTHREAD)
#define ttislightuserdata(o) (ttype(o) == LUA_TLIGHTUSERDATA)

#define ttype(o) ((o)->tt)
#define gcvalue(o) check_exp(iscollectable(o), (o)->value.gc)
#define pvalue(o) check_exp(ttislightuserdata(o), (o)->value.p)
#define nvalue(o) check_exp(ttisnumber(o), (o)->value.n)
// Works for both narrow and wide strings (they share one layout).
#define tsvalue(o) check_exp(ttisanystring(o), &(o)->value.gc->ts)
#define uvalue(o) check_exp(ttisuserdata(o), &(o)->value.gc->u)
#define clvalue(o) check_exp(ttisfunction(o), &(o)->value.gc->cl)
#define hvalue(o) check_exp(ttistable(o), &(o)->value.gc->h)
#define bvalue(o) check_exp(ttisboolean(o), (o)->value.b)
#define thvalue(o) check_exp(ttisthread(o), &(o)->value.gc->th)

#define l_isfalse(o) (ttisnil(o) || (ttisboolean(o) && bvalue(o) == 0))

// Setters.
#define setnvalue(obj, x) { TObject *i_o = (obj); i_o->tt = LUA_TNUMBER; i_o->value.n = (x); }
#define chgnvalue(obj, x) check_exp(ttype(obj) == LUA_TNUMBER, (obj)->value.n = (x))
#define setpvalue(obj, x) { TObject *i_o = (obj); i_o->tt = LUA_TLIGHTUSERDATA; i_o->value.p = (x); }
#define setbvalue(obj, x) { TObject *i_o = (obj); i_o->tt = LUA_TBOOLEAN; i_o->value.b = (x); }
#define setsvalue(obj, x) { TObject *i_o = (obj); i_o->tt = LUA_TSTRING; i_o->value.gc = valtogco(x); }
#define setwsvalue(obj, x) { TObject *i_o = (obj); i_o->tt = LUA_TWSTRING; i_o->value.gc = valtogco(x); }
// Either kind of string: the tag is taken from the string object itself.
#define setanysvalue(obj, x) { TObject *i_o = (obj); i_o->tt = (x)->tsv.tt; i_o->value.gc = valtogco(x); }
#define setuvalue(obj, x) { TObject *i_o = (obj); i_o->tt = LUA_TUSERDATA; i_o->value.gc = valtogco(x); }
#define setthvalue(obj, x) { TObject *i_o = (obj); i_o->tt = LUA_TTHREAD; i_o->value.gc = valtogco(x); }
#define setclvalue(obj, x) { TObject *i_o = (obj); i_o->tt = LUA_TFUNCTION; i_o->value.gc = valtogco(x); }
#define sethvalue(obj, x) { TObject *i_o = (obj); i_o->tt = LUA_TTABLE; i_o->value.gc = valtogco(x); }
#define setnilvalue(obj) ((obj)->tt = LUA_TNIL)

#define setobj(obj1, obj2) { const TObject *o2 = (obj2); TObject *o1 = (obj1); o1->tt = o2->tt; o1->value = o2->value; }

// Copies by destination kind (stack, table, node); all the same here.
#define setobjs2s setobj
#define setobj2s setobj
#define setsvalue2s setsvalue
#define setobjt2t setobj
#define setobj2t setobj
#define setobj2n setobj
#define setsvalue2n setsvalue

#define setttype(obj, t) (ttype(obj) = (t))

#define iscollectable(o) (ttype(o) >= LUA_TSTRING)

typedef TObject *StkId; // index to stack elements

// Strings, narrow (tag 4, bytes) and wide (tag 9, 16-bit units), in one layout.
union TString {
  L_Umaxalign dummy; // aligns the characters that follow
  struct {
    CommonHeader;
    lu_byte reserved; // reserved-word index 1..22, else 0
    lu_hash hash;
    size_t len;       // in characters: bytes or 16-bit units
  } tsv;
};

#define getstr(ts) ((const char *)((ts) + 1))
#define getwstr(ts) ((const lua_WChar *)((ts) + 1))
#define svalue(o) getstr(tsvalue(o))
#define wsvalue(o) getwstr(tsvalue(o))

// Full userdata. An odd len marks a boxed outside pointer.
union Udata {
  L_Umaxalign dummy;
  struct {
    CommonHeader;
    struct Table *metatable;
    size_t len;
  } uv;
};

#define udatamem(u) ((void *)((u) + 1))

// Function prototypes.
struct LocVar {
  TString *varname;
  int startpc; // first point where the variable is active
  int endpc;   // first point where the variable is dead
};

struct Proto {
  CommonHeader;
  TObject *k;       // constants
  Instruction *code;
  struct Proto **p; // nested functions
  int *lineinfo;    // instruction index -> source line
  LocVar *locvars;
  TString **upvalues; // upvalue names
  TString *source;
  int sizeupvalues;
  int sizek;
  int sizecode;
  int sizelineinfo;
  int sizep;
  int sizelocvars;
  int lineDefined;
  GCObject *gclist;
  lu_byte nups;
  lu_byte numparams;
  lu_byte is_vararg;
  lu_byte maxstacksize;
};

// Upvalue cells: open (v points into a stack) or closed (v points at value).
struct UpVal {
  CommonHeader;
  TObject *v;
  TObject value;
};

// Closures.
#define ClosureHeader CommonHeader; lu_byte isC; lu_byte nupvalues; GCObject *gclist

struct CClosure {
  ClosureHeader;
  lua_CFunction f;
  TObject upvalue[1];
};

struct LClosure {
  ClosureHeader;
  struct Proto *p;
  TObject g; // environment (globals table)
  UpVal *upvals[1];
};

union Closure {
  CClosure c;
  LClosure l;
};

#define iscfunction(o) (ttype(o) == LUA_TFUNCTION && clvalue(o)->c.isC)
#define isLfunction(o) (ttype(o) == LUA_TFUNCTION && !clvalue(o)->c.isC)

// Tables.
struct Node {
  TObject i_key;
  TObject i_val;
  struct Node *next; // chain of colliding nodes
};

struct Table {
  CommonHeader;
  lu_byte flags;     // bit e set: metatable lacks event e (events 0..4)
  lu_byte lsizenode; // log2 of the hash size
  struct Table *metatable;
  TObject *array;
  Node *node;
  Node *firstfree; // free positions are below this pointer
  GCObject *gclist;
  int sizearray;
};

// 'module' operation for hashing (size is a power of two).
#define lmod(s, size) check_exp((size & (size - 1)) == 0, (cast(int, (s) & ((size)-1))))

#define twoto(x) (1 << (x))
#define sizenode(t) (twoto((t)->lsizenode))

extern const TObject luaO_nilobject;

#define ceillog2(x) (luaO_log2((x)-1) + 1)

// Floor of log2(x); -1 for 0.
inline int luaO_log2(unsigned int x) { return static_cast<int>(std::bit_width(x)) - 1; }
int luaO_int2fb(unsigned int x);
#define fb2int(x) (((x) & 7) << ((x) >> 3))

int luaO_rawequalObj(const TObject *t1, const TObject *t2);
int luaO_str2d(const char *s, lua_Number *result);
// Wide text (zero-terminated units) to number.
int luaO_wstr2d(const lua_WChar *s, lua_Number *result);
// Number to text with "%.14g"; buff must hold LUAI_MAXNUMBER2STR chars. Returns the length.
int luaO_number2str(lua_Number n, char *buff);

const char *luaO_pushvfstring(lua_State *L, const char *fmt, va_list argp);
const char *luaO_pushfstring(lua_State *L, const char *fmt, ...);
void luaO_chunkid(char *out, const char *source, int len);

#define lua_number2str(s, n) luaO_number2str((n), (s))
#define lua_str2number(s, p) luaO_str2d((s), (p))

#endif
