// Native functions and methods bound to scripts: target records, trampolines, argument and result conversions, boxed messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/base/tstring.h"
#include "core/script/lua/lua.h"
#include "core/script/tluatable.h"

class TMessage;

// A framework string as a script string ("" for the empty string).
void LuaPushString(lua_State* L, const TString& text);
// Strings and numbers as text; any other value (nil, none, tables, wide strings) gives "".
TString ScriptArgToStr(lua_State* L, int index);
// A handle on a copy of the argument (not type-checked), owned by the state's host until the
// current native call has returned; null when the state has no host (logged).
TLuaTable* ScriptArgToTable(lua_State* L, int index);
// Number to int for arguments: truncated toward zero, saturating, NaN giving 0.
int ScriptArgToInt(lua_State* L, int index);

// Boxed messages. The metatable lives in the registry under kMessageMetatableKey; whoever
// defines messages installs it with their finaliser (which deletes the message) and reader.
extern const char* const kMessageMetatableKey; // "tsMessageMetatable"
bool ScriptSetMessageMetatable(lua_State* L, lua_CFunction gc, lua_CFunction index);
// Boxes the message (null too) with the message metatable; the script owns it from now on.
// Runs in script context (a bound function's result); errors unwind to the script's caller.
void ScriptPushMessage(lua_State* L, TMessage* message);
// The message a script passed: null for nil and for anything that is not a box carrying the
// message metatable (logged, except nil and none). The script still owns it.
TMessage* ScriptArgToMessage(lua_State* L, int index);
// The same, taking the message away from the script: its box no longer finalises it and no
// longer reads as a message. The caller owns the result.
TMessage* ScriptTakeMessage(lua_State* L, int index);

namespace scriptbind {

// Tables that no host took stay with the call and go when it returns.
struct TCallTemps {
  std::vector<std::unique_ptr<TLuaTable>> tables;
};

template <class T>
struct Arg;

template <>
struct Arg<TString> {
  static TString Read(lua_State* L, int i, TCallTemps&) { return ScriptArgToStr(L, i); }
};
template <>
struct Arg<double> {
  static double Read(lua_State* L, int i, TCallTemps&) { return lua_tonumber(L, i); }
};
template <>
struct Arg<float> {
  static float Read(lua_State* L, int i, TCallTemps&) { return static_cast<float>(lua_tonumber(L, i)); }
};
template <>
struct Arg<int> {
  static int Read(lua_State* L, int i, TCallTemps&) { return ScriptArgToInt(L, i); }
};
template <>
struct Arg<bool> {
  static bool Read(lua_State* L, int i, TCallTemps&) { return lua_toboolean(L, i) != 0; }
};
template <>
struct Arg<TLuaTable*> {
  static TLuaTable* Read(lua_State* L, int i, TCallTemps& temps)
  {
    lua_pushvalue(L, i);
    auto table = std::make_unique<TLuaTable>(L);
    TLuaTable* raw = table.get();
    if (!TLuaTable::AttachToScript(table))
      temps.tables.push_back(std::move(table));
    return raw;
  }
};
template <>
struct Arg<TMessage*> {
  static TMessage* Read(lua_State* L, int i, TCallTemps&) { return ScriptArgToMessage(L, i); }
};

template <class T>
struct Result;

template <>
struct Result<TString> {
  static int Push(lua_State* L, const TString& v)
  {
    LuaPushString(L, v);
    return 1;
  }
};
template <>
struct Result<bool> {
  static int Push(lua_State* L, bool v)
  {
    lua_pushboolean(L, v ? 1 : 0);
    return 1;
  }
};
template <class N>
struct NumberResult {
  static int Push(lua_State* L, N v)
  {
    lua_pushnumber(L, static_cast<lua_Number>(v));
    return 1;
  }
};
template <>
struct Result<int> : NumberResult<int> {};
template <>
struct Result<uint32_t> : NumberResult<uint32_t> {};
template <>
struct Result<double> : NumberResult<double> {};
template <>
struct Result<float> : NumberResult<float> {};
template <>
struct Result<TMessage*> {
  static int Push(lua_State* L, TMessage* v)
  {
    ScriptPushMessage(L, v);
    return 1;
  }
};

template <class T>
using Plain = std::remove_cv_t<std::remove_reference_t<T>>;

// A target of the form (state) -> result count reads and pushes its own values.
template <class R, class... A>
constexpr bool kTakesState = std::is_same_v<R, int> && std::is_same_v<std::tuple<Plain<A>...>, std::tuple<lua_State*>>;

// Converts every argument (in order, before the call), calls, pushes the result.
template <class R, class... A, class F, std::size_t... I>
int Invoke(lua_State* L, F&& call, std::index_sequence<I...>)
{
  if constexpr (kTakesState<R, A...>) {
    return call(L);
  } else {
    TCallTemps temps;
    // Braced initialisation evaluates left to right: argument 1 is read first.
    std::tuple<Plain<A>...> args{Arg<Plain<A>>::Read(L, static_cast<int>(I) + 1, temps)...};
    if constexpr (std::is_void_v<R>) {
      std::apply(call, args);
      return 0;
    } else {
      return Result<Plain<R>>::Push(L, std::apply(call, args));
    }
  }
}

// Target records: trivially copyable blocks in the closure's one upvalue, owning nothing.
template <class Fn>
struct PlainRecord {
  Fn function;
};
template <class T, class M>
struct MemberRecord {
  T* object;
  M member;
};
template <class T, class M>
struct AdjustedRecord {
  void* object;
  M member;
  std::ptrdiff_t adjustment; // bytes added to the object pointer before the call
};

template <class Record>
Record* ReadRecord(lua_State* L)
{
  return static_cast<Record*>(lua_touserdata(L, lua_upvalueindex(1)));
}

template <class R, class... A>
int PlainTrampoline(lua_State* L)
{
  auto* record = ReadRecord<PlainRecord<R (*)(A...)>>(L);
  auto call = [record](auto&&... args) -> R { return record->function(std::forward<decltype(args)>(args)...); };
  return Invoke<R, A...>(L, call, std::index_sequence_for<A...>{});
}

template <class T, class M, class R, class... A>
int MemberTrampoline(lua_State* L)
{
  auto* record = ReadRecord<MemberRecord<T, M>>(L);
  T* object = record->object;
  M member = record->member;
  auto call = [object, member](auto&&... args) -> R { return (object->*member)(std::forward<decltype(args)>(args)...); };
  return Invoke<R, A...>(L, call, std::index_sequence_for<A...>{});
}

template <class T, class M, class R, class... A>
int AdjustedTrampoline(lua_State* L)
{
  auto* record = ReadRecord<AdjustedRecord<T, M>>(L);
  T* object = reinterpret_cast<T*>(static_cast<char*>(record->object) + record->adjustment);
  M member = record->member;
  auto call = [object, member](auto&&... args) -> R { return (object->*member)(std::forward<decltype(args)>(args)...); };
  return Invoke<R, A...>(L, call, std::index_sequence_for<A...>{});
}

// Installs globals[name] = closure(trampoline, userdata(record)); false on failure (logged).
bool Register(lua_State* L, const char* name, const void* record, std::size_t size, lua_CFunction trampoline);

template <class Record>
bool RegisterRecord(lua_State* L, const char* name, const Record& record, lua_CFunction trampoline)
{
  static_assert(std::is_trivially_copyable_v<Record> && std::is_trivially_destructible_v<Record>,
                "a target record is never finalised");
  return Register(L, name, &record, sizeof(Record), trampoline);
}

} // namespace scriptbind

// A plain function as the script global name.
template <class R, class... A>
bool ScriptBindFunction(lua_State* L, const char* name, R (*function)(A...))
{
  return scriptbind::RegisterRecord(L, name, scriptbind::PlainRecord<R (*)(A...)>{function},
                                    &scriptbind::PlainTrampoline<R, A...>);
}

// A member function called on object; the object must outlive the binding.
template <class T, class R, class... A>
bool ScriptBindMethod(lua_State* L, const char* name, T* object, R (T::*member)(A...))
{
  using M = R (T::*)(A...);
  return scriptbind::RegisterRecord(L, name, scriptbind::MemberRecord<T, M>{object, member},
                                    &scriptbind::MemberTrampoline<T, M, R, A...>);
}
template <class T, class R, class... A>
bool ScriptBindMethod(lua_State* L, const char* name, const T* object, R (T::*member)(A...) const)
{
  using M = R (T::*)(A...) const;
  return scriptbind::RegisterRecord(L, name, scriptbind::MemberRecord<const T, M>{object, member},
                                    &scriptbind::MemberTrampoline<const T, M, R, A...>);
}

// A member of one base of a class with several bases: called on object plus adjustment bytes.
template <class T, class R, class... A>
bool ScriptBindAdjustedMethod(lua_State* L, const char* name, void* object, R (T::*member)(A...),
                              std::ptrdiff_t adjustment)
{
  using M = R (T::*)(A...);
  return scriptbind::RegisterRecord(L, name, scriptbind::AdjustedRecord<T, M>{object, member, adjustment},
                                    &scriptbind::AdjustedTrampoline<T, M, R, A...>);
}

// The shared adapters of the framework's core, as trampolines over the records above.
template <class T>
int ScriptCallStringMethod(lua_State* L)
{
  return scriptbind::MemberTrampoline<T, TString (T::*)(const TString&), TString, const TString&>(L);
}
inline int ScriptCallTwoStrings(lua_State* L)
{
  return scriptbind::PlainTrampoline<void, const TString&, const TString&>(L);
}
template <class T>
int ScriptCallBoolMethod(lua_State* L)
{
  return scriptbind::MemberTrampoline<T, bool (T::*)(), bool>(L);
}

// Saves the stack height and restores it on every way out.
class LuaStackGuard {
 public:
  explicit LuaStackGuard(lua_State* L) : L_(L), top_(lua_gettop(L)) {}
  ~LuaStackGuard() { LuaStackGuardRestore(); }
  LuaStackGuard(const LuaStackGuard&) = delete;
  LuaStackGuard& operator=(const LuaStackGuard&) = delete;
  void LuaStackGuardRestore() { lua_settop(L_, top_); }

 private:
  lua_State* L_;
  int top_;
};
