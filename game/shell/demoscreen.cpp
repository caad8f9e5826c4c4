// The demo screen's script function, until the game shell's own screens arrive: a particle
// effect in a window of its own.
#include "game/shell/demoscreen.h"

#include "core/base/debuglog.h"
#include "core/particles/tfxsprite.h"
#include "core/script/lua/lauxlib.h"
#include "core/script/lua/lua.h"
#include "core/sprite/window/tspritewindow.h"
#include "core/ui/tscreen.h"
#include "core/ui/twindowmanager.h"

namespace {

// An effect changes every frame for as long as it lives.
class TEffectWindow : public TSpriteWindow {
 public:
  bool OnTaskAnimate() override {
    if (TWindowManager* manager = GetWindowManager()) manager->Invalidate();
    return true;
  }
};

int ScriptDemoScreenEffect(lua_State* L) {
  const char* file = luaL_checklstring(L, 1, nullptr);
  const int x = static_cast<int>(lua_tonumber(L, 2)), y = static_cast<int>(lua_tonumber(L, 3));
  const int w = static_cast<int>(lua_tonumber(L, 4)), h = static_cast<int>(lua_tonumber(L, 5));
  TWindowManager* manager = GetWindowManager();
  TScreen* root = manager ? manager->GetRoot() : nullptr;
  std::shared_ptr<TFxSprite> effect = TFxSprite::Create(1, file);
  if (!root || !effect || w <= 0 || h <= 0) {
    DebugLog("DemoScreenEffect: cannot show %s", file);
    return 0;
  }
  TSpriteRef tree = TSprite::Create(0);
  effect->drawParams.transform.m[2][0] = static_cast<float>(w / 2);
  effect->drawParams.transform.m[2][1] = static_cast<float>(h / 2);
  tree->AddChild(effect);
  auto window = std::make_unique<TEffectWindow>();
  window->SetName("effect");
  window->SetSprite(tree);
  window->MoveTo(x, y);
  window->SetSize(w, h);
  if (root->AddChild(window.get(), false)) window.release();
  return 0;
}

}  // namespace

void RegisterDemoScreenFunctions(lua_State* L) {
  lua_register(L, "DemoScreenEffect", ScriptDemoScreenEffect);
}
