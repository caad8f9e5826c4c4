// A handle on a script table with typed reads (style tables, arguments, payloads).
#pragma once

#include <memory>

#include "core/base/tstring.h"
#include "core/base/tvec.h"
#include "core/script/tluaobjectwrapper.h"

// Every read leaves the stack as it found it (PushField and PushAt leave the value they found).
// Reads go through the table's "__index"; an error raised there is logged and reads as missing.
class TLuaTable : public TLuaObjectWrapper {
 public:
  // Takes the value on top of the stack; a table by convention (not checked; other values read
  // as an empty table).
  explicit TLuaTable(lua_State* state) : TLuaObjectWrapper(state) {}

  // Pushes t[key] and returns true; false (nothing pushed) when the value is nil.
  bool PushField(const char* key);
  bool PushAt(double index);

  // Strings and numbers as text; other values give an empty string; a missing value the default.
  TString GetStringField(const char* key, const TString& defaultValue);
  TString GetStringAt(double index, const TString& defaultValue);
  // Values that do not convert give 0; a missing value the default.
  double GetNumberField(const char* key, double defaultValue);
  double GetNumberAt(double index, double defaultValue);
  // A new handle when t[index] is a table, else null.
  std::unique_ptr<TLuaTable> GetTableAt(double index);
  // Entries 1 to 4 of the table at t[index], each defaulting to the matching component; the
  // default unchanged when t[index] is not a table.
  TVec4 GetColorAt(double index, const TVec4& defaultValue);

  // One step of an iteration in the interpreter's order: start with an empty key and call until
  // the result is null. Each step replaces the key handle; at the end the key is empty again.
  std::unique_ptr<TLuaObjectWrapper> Next(std::unique_ptr<TLuaObjectWrapper>& key);

  // Hands the table to the host that opened its state, which deletes it once the native call
  // that received it has returned and the host next calls or resumes. True when a host took it
  // (the pointer is then empty); false leaves it with the caller (a state without a host).
  static bool AttachToScript(std::unique_ptr<TLuaTable>& table);

 private:
  // Pushes t[key], the key being the top value (popped); false (nothing pushed) on nil or error.
  bool PushKeyed();
};
