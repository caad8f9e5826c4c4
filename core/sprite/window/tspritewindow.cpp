// TSpriteWindow: a window that draws a sprite tree and redraws while the tree's animations play.
#include "core/sprite/window/tspritewindow.h"

#include <memory>

#include "core/base/debuglog.h"
#include "core/render/tdrawparams.h"
#include "core/render/trenderer.h"
#include "core/script/lua/lauxlib.h"
#include "core/script/lua/lua.h"
#include "core/sprite/tanimatedsprite.h"
#include "core/ui/tscreen.h"
#include "core/ui/twindowmanager.h"

namespace {

// A frame of an animation lasts at least this long; checking more often gains nothing.
constexpr int kAnimationCheckMs = 15;

// Searches depth first and stops at the first playing animation. A sprite that is not animated
// still has its children searched. The sprite must not be null.
bool AnyPlaying(const TSpriteRef& sprite)
{
  if (TAnimatedSpriteRef animated = CastToAnimatedSprite(sprite))
    if (animated->IsPlaying(0))
      return true;
  for (const TSpriteRef& child : sprite->GetChildren())
    if (AnyPlaying(child))
      return true;
  return false;
}

int ScriptShowAnimatedSprite(lua_State* L)
{
  // A missing name raises a Lua error here, before the smart pointers below exist, so the jump out
  // skips no destructor.
  const char* name = luaL_checklstring(L, 1, nullptr);
  const int x = static_cast<int>(lua_tonumber(L, 2)), y = static_cast<int>(lua_tonumber(L, 3));
  const char* function = lua_isstring(L, 4) ? lua_tostring(L, 4) : "DoAnim";
  TWindowManager* manager = GetWindowManager();
  TScreen* root = manager ? manager->GetRoot() : nullptr;
  TAnimatedSpriteRef sprite = TAnimatedSprite::Create(0);
  if (!root || !sprite->Load(name, "", "")) {
    DebugLog("ShowAnimatedSprite: cannot show %s", name);
    return 0;
  }
  // The window covers the first frame; the sprite's registration point sits where that puts it.
  const TRect rect = sprite->GetRect(TDrawParams(TVec2(0, 0), 1.0f, 1.0f, 0), -1);
  // A frame reaching from -20 to 44 moves the sprite right by 20 and gives a window 64 wide.
  sprite->drawParams.transform.m[2][0] = static_cast<float>(-rect.left);
  sprite->drawParams.transform.m[2][1] = static_cast<float>(-rect.top);
  auto window = std::make_unique<TSpriteWindow>();
  window->SetSprite(sprite);
  window->MoveTo(x, y);
  window->SetSize(rect.right - rect.left, rect.bottom - rect.top);
  // The root owns the window only when AddChild succeeds; otherwise the unique pointer still
  // deletes it on return.
  if (root->AddChild(window.get(), true))
    window.release();
  sprite->Play(function);
  return 0;
}

}  // namespace

TSpriteWindow::~TSpriteWindow()
{
  StopAnimation();
}

void TSpriteWindow::Draw()
{
  // The flag is set only once an animation exists, so a failed start is tried again at the next
  // draw.
  if (!animating_) {
    SetAnimationTimer(kAnimationCheckMs, true, true, false);
    animating_ = GetAnimation() != nullptr;
  }
  if (!root_)
    return;
  TRenderer* renderer = TRenderer::Get();
  // The guard gets true only when this call opened the 2D block, so a block opened by the caller
  // stays open.
  End2dGuard block(!renderer->IsIn2d() && renderer->Begin2d());
  root_->Draw(TDrawParams(TVec2(0, 0), 1.0f, 1.0f, 0), -1);
}

bool TSpriteWindow::OnTaskAnimate()
{
  // The result is true even while nothing plays: animating_ is never reset, so Draw would not
  // start the timer a second time.
  if (root_ && AnyPlaying(root_))
    if (TWindowManager* manager = GetWindowManager())
      manager->Invalidate();
  return true;
}

void RegisterSpriteWindowFunctions(lua_State* L)
{
  lua_register(L, "ShowAnimatedSprite", ScriptShowAnimatedSprite);
}
