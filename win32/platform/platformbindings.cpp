// The platform's script functions: GetConfig, IsEnabled, GetTimer and StringToClipboard.
#include "win32/platform/platformbindings.h"

#include "core/base/tplatform.h"
#include "core/base/tsettings.h"
#include "core/script/scriptbind.h"

namespace {

TString ScriptGetConfig(TString key, TString defaultValue) { return GetConfig(key, defaultValue); }
bool ScriptIsEnabled(TString key) { return IsEnabled(key); }
int ScriptGetTimer() { return static_cast<int>(TPlatform::GetTimer()); }
bool ScriptStringToClipboard(TString text) {
  TPlatform* platform = TPlatform::GetInstance();
  return platform && platform->StringToClipboard(text);
}

}  // namespace

void RegisterPlatformScriptFunctions(lua_State* L) {
  ScriptBindFunction(L, "GetConfig", &ScriptGetConfig);
  ScriptBindFunction(L, "IsEnabled", &ScriptIsEnabled);
  ScriptBindFunction(L, "GetTimer", &ScriptGetTimer);
  ScriptBindFunction(L, "StringToClipboard", &ScriptStringToClipboard);
}
