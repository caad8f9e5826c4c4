// Animated sprites: frame selection and bounds, the script state with its bound functions, play, pause and stop.
#include "core/sprite/tanimatedsprite.h"

#include <utility>
#include <vector>

#include "core/base/debuglog.h"
#include "core/base/tplatform.h"
#include "core/base/trandom.h"
#include "core/base/ttask.h"
#include "core/script/lua/lauxlib.h"
#include "core/script/scriptbind.h"
#include "core/script/scriptinternals.h"
#include "core/script/scriptprotect.h"
#include "core/script/tscript.h"

// The built-in animation verbs, compiled at build time.
extern const unsigned char kAnimationScriptChunk[];
extern const std::size_t kAnimationScriptChunk_size;

namespace {

const char* const kDefaultSearchEntries = "assets/?;../?;../../?";

// Keeps what a running script may still use until the task list next runs, when no script can be
// on the stack any more: scripts taken off the list (deleted in order, a coroutine before the
// state it runs on) and a sprite that lost its last owner from inside its own script.
class TDeferredRelease : public TTask {
 public:
  ~TDeferredRelease() override
  {
    sprite.reset();
    for (auto& task : tasks)
      task.reset();
  }
  bool Run() override { return false; }

  TSpriteRef sprite;
  std::vector<std::unique_ptr<TTask>> tasks;
};

TRandom& FallbackRandom()
{
  static TRandom random;
  return random;
}

uint32_t NextRandom()
{
  if (TPlatform* platform = TPlatform::GetInstance())
    return platform->Random();
  return FallbackRandom().Next();
}

// Hands stopped scripts back to the list in the given order. During a pass the list deletes them
// when the pass ends; outside one, while a script runs (a script stopping its own sprite), they
// wait for the next pass; otherwise they go at once.
void StopScripts(std::initializer_list<TScript*> scripts)
{
  TTaskList& list = TPlatform::GetTaskList();
  std::unique_ptr<TDeferredRelease> deferred;
  for (TScript* script : scripts) {
    if (!script || !list.Contains(script))
      continue;
    script->Cancel();
    if (list.IsRunning()) {
      list.Remove(script);
    } else if (ScriptRunDepth() > 0) {
      if (!deferred)
        deferred = std::make_unique<TDeferredRelease>();
      deferred->tasks.push_back(list.Take(script));
    } else {
      list.Remove(script);
    }
  }
  if (deferred)
    TPlatform::AddTask(std::move(deferred));
}

}  // namespace

TAnimatedSpriteRef CastToAnimatedSprite(const TSpriteRef& sprite)
{
  if (!sprite || !sprite->IsKindOf(&TAnimatedSprite::ClassId))
    return nullptr;
  return std::static_pointer_cast<TAnimatedSprite>(sprite);
}

TAnimatedSprite::TAnimatedSprite(int layer) : TSprite(layer) {}

std::shared_ptr<TAnimatedSprite> TAnimatedSprite::Create(int layer)
{
  return Attach(new TAnimatedSprite(layer));
}

TAnimatedSprite::~TAnimatedSprite()
{
  Die();
}

TString TAnimatedSprite::MakeScriptPath(const TString& folder)
{
  return TString::Format("?;?.lua;scripts/?;scripts/?.lua;%s?;%s?.lua;%s", folder.CStr(), folder.CStr(),
                         kDefaultSearchEntries);
}

void TAnimatedSprite::SetTexture(const TTextureRef& texture)
{
  TSprite::SetTexture(texture);
  animation_ = AssetAsAnimatedTexture(texture.get());
}

void TAnimatedSprite::Draw(const TDrawParams& parent, int depth)
{
  if (animation_)
    animation_->SetFrame(currentFrame_);
  TSprite::Draw(parent, depth);
}

bool TAnimatedSprite::HitTest(const TPoint& point, const TDrawParams& parent, int threshold, int depth)
{
  if (animation_)
    animation_->SetFrame(currentFrame_);
  return TSprite::HitTest(point, parent, threshold, depth);
}

TRect TAnimatedSprite::GetRect(const TDrawParams& parent, int depth)
{
  bool centred = false;
  if (!(drawParams.flags & TDrawParams::kUseCentre) && animation_) {
    centred = true;
    drawParams.flags |= TDrawParams::kUseCentre;
    // A stored index that is no frame of the animation places the image by (0, 0).
    const bool valid = currentFrame_ >= 0 && currentFrame_ < animation_->GetFrameCount();
    const TPoint reg = valid ? animation_->GetRegistrationPoint(currentFrame_) : TPoint();
    drawParams.centre = TVec2(static_cast<float>(reg.x), static_cast<float>(reg.y));
    if (drawParams.flags & TDrawParams::kMirrorHorizontal)
      drawParams.centre.x = static_cast<float>(animation_->GetWidth()) - static_cast<float>(reg.x);
    if (drawParams.flags & TDrawParams::kMirrorVertical)
      drawParams.centre.y = static_cast<float>(animation_->GetHeight()) - static_cast<float>(reg.y);
  }
  if (animation_)
    animation_->SetFrame(currentFrame_);
  const TRect rect = TSprite::GetRect(parent, depth);
  if (centred)
    drawParams.flags &= ~TDrawParams::kUseCentre;
  return rect;
}

void TAnimatedSprite::SetCurrentFrame(int index)
{
  if (index < -1)
    return;
  currentFrame_ = index;
  if (animation_ && index < animation_->GetFrameCount())
    animation_->SetFrame(index);
}

int TAnimatedSprite::GetFrameCount() const
{
  return animation_ ? animation_->GetFrameCount() : 1;
}

bool TAnimatedSprite::IsPlaying(int depth)
{
  if (coroutine_ && coroutine_->IsSuspended())
    return true;
  if (depth != 0) {
    const std::vector<TSpriteRef> children = GetChildren();
    for (const TSpriteRef& child : children)
      if (TAnimatedSpriteRef animated = CastToAnimatedSprite(child))
        if (animated->IsPlaying(depth - 1))
          return true;
  }
  return false;
}

void TAnimatedSprite::Pause(bool pause, int depth)
{
  if (!coroutine_)
    return;
  if (base_) {
    if (pause)
      coroutine_->Cancel();
    else
      coroutine_->Schedule(1, true, true, false);
  }
  if (depth != 0) {
    const std::vector<TSpriteRef> children = GetChildren();
    for (const TSpriteRef& child : children)
      if (TAnimatedSpriteRef animated = CastToAnimatedSprite(child))
        animated->Pause(pause, depth - 1);
  }
}

void TAnimatedSprite::Die()
{
  TScript* coroutine = coroutine_;
  TScript* base = base_;
  coroutine_ = nullptr;
  base_ = nullptr;
  StopScripts({coroutine, base});
}

void TAnimatedSprite::SetAlpha(float alpha)
{
  drawParams.opacity = alpha;
}

bool TAnimatedSprite::Load(const TString& name, const TString& image, const TString& mask)
{
  std::shared_ptr<TAnimatedTexture> animation = TAnimatedTexture::Get(name, image, mask);
  SetTexture(animation);
  return animation != nullptr;
}

TString TAnimatedSprite::GetScript()
{
  return animation_ ? animation_->GetScriptText() : TString();
}

void TAnimatedSprite::RemoveSprite()
{
  TSprite* parent = GetParent();
  if (!parent)
    return;
  TSpriteRef self = GetShared();
  if (self && ScriptRunDepth() > 0) {
    // The parent may hold the last reference, and the script calling this goes on running.
    auto deferred = std::make_unique<TDeferredRelease>();
    deferred->sprite = self;
    TPlatform::AddTask(std::move(deferred));
  }
  parent->RemoveChild(self);
}

uint32_t TAnimatedSprite::Random(int a, int b)
{
  const uint32_t low = static_cast<uint32_t>(a);
  const uint32_t span = static_cast<uint32_t>(b) - low;
  if (span == 0)
    return low;
  return low + NextRandom() % span;
}

int TAnimatedSprite::WaitLuaNextFrame(lua_State* L)
{
  if (coroutine_) {
    if (lua_gettop(L) == 1)
      coroutine_->Schedule(ScriptArgToInt(L, 1), true, true, false);
    else
      coroutine_->Cancel();
  }
  // Inside a nested native call (the file's script at bind time, a protected call) there is
  // nothing to yield to.
  if (ScriptNativeCallDepth(L) != 0)
    return 0;
  return lua_yield(L, 0);
}

void TAnimatedSprite::BindScript()
{
  Die();
  auto script = std::make_unique<TScript>();
  base_ = script.get();
  TPlatform::AddTask(std::move(script));
  lua_State* L = base_->GetState();
  if (!L)
    return;
  const int status = ScriptProtect(L, 0, 0, [](lua_State* state) {
    lua_dobuffer(state, reinterpret_cast<const char*>(kAnimationScriptChunk), kAnimationScriptChunk_size,
                 "ganimationscript");
  });
  if (status != 0) {
    DebugLog("Lua error: %s", ScriptErrorText(L, -1).CStr());
    lua_pop(L, 1);
  }
  ScriptBindMethod(L, "SetCurrentFrame", this, &TAnimatedSprite::SetCurrentFrame);
  ScriptBindMethod(L, "WaitLuaNextFrame", this, &TAnimatedSprite::WaitLuaNextFrame);
  ScriptBindMethod(L, "Die", this, &TAnimatedSprite::Die);
  ScriptBindMethod(L, "Pause", this, &TAnimatedSprite::Pause);
  ScriptBindMethod(L, "IsPlaying", this, &TAnimatedSprite::IsPlaying);
  ScriptBindMethod(L, "Load", this, &TAnimatedSprite::Load);
  ScriptBindMethod(L, "GetScript", this, &TAnimatedSprite::GetScript);
  ScriptBindMethod(L, "SetAlpha", this, &TAnimatedSprite::SetAlpha);
  ScriptBindMethod(L, "SetLayer", static_cast<TSprite*>(this), &TSprite::SetLayer);
  ScriptBindMethod(L, "RemoveSprite", this, &TAnimatedSprite::RemoveSprite);
  ScriptBindMethod(L, "Random", this, &TAnimatedSprite::Random);
  if (animation_) {
    TScript::SetScriptPath(MakeScriptPath(animation_->GetFolder()));
    base_->DoLuaString(animation_->GetScriptText(), -1, 0);
  }
}

void TAnimatedSprite::Play(const TString& name)
{
  if (!base_) {
    if (!animation_)
      return;
    BindScript();
  }
  if (!base_)
    return;
  TScript* old = coroutine_;
  coroutine_ = nullptr;
  StopScripts({old});
  std::unique_ptr<TScript> thread = base_->CreateThreadScript();
  if (!thread)
    return;
  coroutine_ = thread.get();
  TPlatform::AddTask(std::move(thread));
  if (name.Length() == 0)
    return;
  lua_State* L = coroutine_->GetState();
  int status = 0;
  const bool ran = ScriptGuard(L, [&name, &status](lua_State* state) {
    TScriptRunScope run;
    LuaPushString(state, name);
    lua_gettable(state, LUA_GLOBALSINDEX);
    status = lua_resume(state, 0);
  });
  if (ran && status != 0) {
    DebugLog("TAnimatedSprite::Play: lua_resume error: %s", ScriptErrorText(L, -1).CStr());
    lua_pop(L, 1);
  }
}
