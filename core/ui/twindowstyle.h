// TWindowStyle: typed, read-only access to a window's style table, with the default-style chain behind it.
#pragma once

#include <cstdint>
#include <memory>

#include "core/base/tstring.h"
#include "core/base/tvec.h"
#include "core/script/lua/lua.h"
#include "core/script/tluafunction.h"
#include "core/script/tluatable.h"


// A key is looked up in the style table, then in the global gCurrentDefaultStyle and along its
// "parent" chain. Every getter leaves the script stack as it found it.
class TWindowStyle {
 public:
  // The style does not own the handle. Without a handle (a window made without style) keys read
  // as globals, then the default styles. Without a state (no window script) every key is absent.
  explicit TWindowStyle(const TLuaObjectWrapper* handle = nullptr);
  // The interpreter state to read from when there is no handle; by default the window script's.
  TWindowStyle(lua_State* state, const TLuaObjectWrapper* handle);
  virtual ~TWindowStyle() = default;

  double GetNumber(const TString& key, double defaultValue) const;
  int32_t GetInt(const TString& key, int32_t defaultValue) const;
  TString GetString(const TString& key, const TString& defaultValue) const;
  // Entries 1-4 of a table value (missing ones 0); the default when the value is no table.
  TVec4 GetRect(const TString& key, const TVec4& defaultValue) const;
  TVec4 GetColor(const TString& key, const TVec4& defaultValue) const { return GetRect(key, defaultValue); }
  bool GetBool(const TString& key, bool defaultValue) const;
  // New handles owned by the caller; null when absent or of another type.
  std::unique_ptr<TLuaTable> GetTable(const TString& key) const;
  std::unique_ptr<TLuaFunction> GetFunction(const TString& key) const;
  // Whether the key is found anywhere along the lookup order.
  bool Has(const TString& key) const;

  lua_State* GetState() const { return state_; }
  const TLuaObjectWrapper* GetHandle() const { return handle_; }

  // A cycle among default styles cannot recurse past this many tables.
  static constexpr int kMaxChain = 32;

 private:
  // Pushes the found value and returns true; pushes nothing when absent.
  bool PushValue(const TString& key) const;
  bool Lookup(const TString& key, bool first, int depth) const;

  lua_State* state_ = nullptr;
  const TLuaObjectWrapper* handle_ = nullptr;
};
