// A compiled script file held as an asset: the precompiled chunk bytes, compiled once while somebody holds them.
#include "core/script/tscriptcode.h"

#include "core/base/debuglog.h"
#include "core/script/lua/lauxlib.h"
#include "core/script/lua/lua.h"
#include "core/script/scriptbind.h"
#include "core/script/scriptfilehooks.h"
#include "core/script/scriptprotect.h"

namespace {

// Called by lua_dump once per piece, so pieces are appended in order; returning 0 lets the dump go
// on.
int AppendChunk(lua_State*, const void* piece, size_t size, void* data)
{
  auto* out = static_cast<std::vector<char>*>(data);
  const char* bytes = static_cast<const char*>(piece);
  out->insert(out->end(), bytes, bytes + size);
  return 0;
}

} // namespace

TScriptCode::TScriptCode(const char* bytes, size_t size) : code_(bytes, bytes + size) {}

std::vector<char> TScriptCode::GetCode(const std::shared_ptr<TScriptCode>& code)
{
  // Returned by value, so the copy stays valid after the asset is gone.
  return code ? code->code_ : std::vector<char>();
}

std::shared_ptr<TScriptCode> TScriptCode::FromAsset(TAsset* asset)
{
  return AssetAs<TScriptCode>(asset);
}

// A live asset is found by name alone, so searchPath matters only when the file is really
// compiled.
std::shared_ptr<TScriptCode> TScriptCode::Load(const TString& name, const TString& searchPath, TString* error)
{
  if (name.Length() == 0)
    return nullptr;
  TAssetManager* manager = GetAssetManager();
  if (manager) {
    std::shared_ptr<TAsset> live = manager->Find(name);
    if (std::shared_ptr<TScriptCode> code = FromAsset(live.get()))
      return code;
  }

  InstallScriptFileHooks();
  std::shared_ptr<TScriptCode> result;
  // Compiling in a state of its own leaves the stacks and globals of running scripts untouched;
  // the state is closed once the bytes are copied out.
  lua_State* L = lua_open();
  if (!L) {
    if (error)
      *error = "not enough memory";
  } else {
    // The asset loader passes an empty path and so gets this default.
    const TString path = searchPath.Length() > 0 ? searchPath : TString("assets/?;../?;?");
    std::vector<char> chunk;
    int loaded = 0;
    const int status = ScriptProtect(L, 0, 1, [&](lua_State* state) {
      // The path is a value of its own: nothing of it is read as script text.
      lua_pushliteral(state, "LUA_PATH");
      LuaPushString(state, path);
      // Must come before luaL_loadfile, so that the path is in place when the file is opened.
      lua_settable(state, LUA_GLOBALSINDEX);
      loaded = luaL_loadfile(state, name.CStr());
      if (loaded != 0)
        lua_error(state);
      // The function just loaded is on top of the stack; it is written out as bytes and never
      // called.
      lua_dump(state, AppendChunk, &chunk);
    });
    if (status != 0) {
      if (error)
        *error = ScriptErrorText(L, -1);
    } else {
      result = std::make_shared<TScriptCode>(chunk.data(), chunk.size());
    }
    lua_close(L);
  }
  if (manager)
    manager->Register(name, result);
  return result;
}

void TScriptCode::RegisterAssetLoader()
{
  static bool registered = false;
  if (registered)
    return;
  registered = true;
  TAssetLoader loader;
  loader.kind = &TScriptCode::ClassId;
  // The full name is the key, with nothing added; Load likewise finds and registers under the
  // unmodified name.
  loader.makeKey = [](const TString& fullName, const TString&) { return fullName; };
  // No error text is asked for, so a failure on this route shows only as an empty result.
  loader.load = [](const TString& loadName) -> std::shared_ptr<TAsset> { return Load(loadName, TString(), nullptr); };
  TAssetMap::RegisterLoader("lua", std::move(loader));
}
