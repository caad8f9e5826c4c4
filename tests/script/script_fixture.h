// Shared fixture of the script host tests: a fake clock, a captured log, an asset manager and memory files.
#pragma once

#include <gtest/gtest.h>

#include <list>
#include <string>

#include "core/base/debuglog.h"
#include "core/base/resolvepath.h"
#include "core/base/tasset.h"
#include "core/script/lua/lua.h"
#include "core/script/tscript.h"
#include "tests/base/faketimer.h"

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override { SetAssetManager(&assets); }
  void TearDown() override
  {
    for (const std::string& name : fileNames)
      RemoveAssetPath(name.c_str());
    SetAssetManager(nullptr);
    TScript::SetScriptPath("assets/?;?;../?;../../?");
  }

  // A script file reachable by that (lower-case) name.
  void AddFile(const std::string& name, const std::string& text)
  {
    fileTexts.push_back(text);
    fileNames.push_back(name);
    RegisterMemoryFile(name.c_str(), fileTexts.back().data(), static_cast<uint32_t>(fileTexts.back().size()));
  }

  // The value of a script expression as text (through a chunk returning it).
  static std::string Eval(TScript& host, const std::string& expression)
  {
    host.DoLuaString(TString(("return " + expression).c_str()), -1, 1);
    return host.PopString().CStr();
  }

  // A global as text without running script code ("nil", "true", numbers and strings as they read).
  static std::string Global(lua_State* L, const char* name)
  {
    lua_pushstring(L, name);
    lua_gettable(L, LUA_GLOBALSINDEX);
    std::string text = lua_isnil(L, -1) ? "nil" : lua_isboolean(L, -1) ? (lua_toboolean(L, -1) ? "true" : "false")
                                                 : lua_isstring(L, -1) ? lua_tostring(L, -1) : "?";
    lua_pop(L, 1);
    return text;
  }

  static void Collect(lua_State* L) { lua_setgcthreshold(L, 0); }

  bool Logged(const std::string& text) const { return log.Contains(text); }

  TFakeTimer timer;
  TDebugLogCapture log;
  TAssetManager assets;
  std::list<std::string> fileTexts;
  std::list<std::string> fileNames;
};
