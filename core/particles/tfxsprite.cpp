// Effect sprites: emitter placement from the draw transform, child effects, stepping tasks and their lifetimes.
#include "core/particles/tfxsprite.h"

#include <algorithm>

#include "core/base/tplatform.h"
#include "core/render/ttexture.h"
#include "core/script/scriptbind.h"

TFxSprite::TFxSprite(int layer) : TSprite(layer)
{
  system_.SetFxHost(this);
}

TFxSprite::~TFxSprite()
{
  system_.SetFxHost(nullptr);
  if (TFxSpriteAnimTask* task = task_) {
    task_ = nullptr;
    task->Remove(self_);
    // An emptied task ends through its list; inside its own tick it ends itself on the next one.
    if (task->IsEmpty() && !task->IsTicking())
      TPlatform::RemoveTask(task);
  }
}

std::shared_ptr<TFxSprite> TFxSprite::Create(int layer, const TString& spec, TFxSpriteAnimTask* task)
{
  std::shared_ptr<TFxSprite> sprite = Attach(new TFxSprite(layer));
  sprite->self_ = sprite;
  const int slash = spec.FindChar('/');
  sprite->folder_ = slash >= 0 ? spec.Substr(0, slash) : spec;
  if (lua_State* L = sprite->system_.GetState()) {
    LuaStackGuard guard(L);
    lua_pushliteral(L, "gParent");
    lua_pushlightuserdata(L, sprite.get());
    lua_settable(L, LUA_GLOBALSINDEX);
  }
  if (spec.Length() > 0)
    sprite->Load(spec, task, false);
  return sprite;
}

bool TFxSprite::Load(const TString& spec, TFxSpriteAnimTask* task, bool reset)
{
  if (reset) {
    drawn_ = false;
    system_.SetupScript();
  }
  if (spec.Length() == 0)
    return true;
  system_.RegisterValueFunction("dLocus", &locus_);
  system_.RegisterValueFunction("dUp", &up_);
  if (!system_.Load(spec))
    return false;
  spec_ = spec;
  if (!task)
    task = GetAnimTask();
  if (task_ && task_ != task)
    task_->Remove(self_);
  if (std::shared_ptr<TFxSprite> shared = self_.lock())
    task->Add(shared);
  task_ = task;
  return true;
}

TFxSpriteAnimTask* TFxSprite::GetAnimTask()
{
  if (!task_) {
    TFxSpriteAnimTask* task = TPlatform::AddTask(std::make_unique<TFxSpriteAnimTask>());
    task->Schedule(15, true, true, false);
    task_ = task;
  }
  return task_;
}

void TFxSprite::Draw(const TDrawParams& parent, int depth)
{
  if (!IsVisible())
    return;
  const TDrawParams combined = TDrawParams::Combine(drawParams, parent);
  if (!TSprite::IsHitTesting()) {
    const TMat3& m = combined.transform;
    locus_.value.Set(m.m[2][0], m.m[2][1]);
    up_.value.Set(m.m[1][0], -m.m[1][1]);
    drawn_ = true;
  }
  // A child's draw may change the list: walk a copy.
  std::vector<TSpriteRef> children;
  if (depth != 0)
    children = GetChildren();
  size_t next = 0;
  for (; next < children.size() && children[next]->GetLayer() < 0; ++next)
    children[next]->Draw(combined, depth - 1);
  if (TTextureRef texture = GetTexture())
    texture->Draw(combined);
  system_.SetAlpha(combined.opacity);
  system_.Render(TVec3(0, 0, 0));
  for (; next < children.size(); ++next)
    children[next]->Draw(combined, depth - 1);
}

namespace {

double FieldNumber(lua_State* L, const char* name, double fallback)
{
  lua_pushstring(L, name);
  lua_gettable(L, 1);
  const double value = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : fallback;
  lua_pop(L, 1);
  return value;
}

}  // namespace

void TFxSprite::CreateFx(lua_State* L)
{
  const int top = lua_gettop(L);
  double x = 0, y = 0;
  int layer = 0;
  TString spec;
  if (lua_istable(L, 1)) {
    x = FieldNumber(L, "x", 0);
    y = FieldNumber(L, "y", 0);
    layer = static_cast<int>(std::clamp(FieldNumber(L, "layer", 0), -2.0e9, 2.0e9));
    lua_pushliteral(L, "spec");
    lua_gettable(L, 1);
    spec = ScriptArgToStr(L, -1);
    lua_pop(L, 1);
  }
  lua_settop(L, top);
  if (folder_.Length() > 0)
    spec = folder_ + "/" + spec;
  // The child belongs to the sprite whose effect is running: in a shared script state the
  // last-made sprite's "gParent" may be gone.
  std::shared_ptr<TFxSprite> child = Create(layer, spec, nullptr);
  child->drawParams.transform.m[2][0] = static_cast<float>(x);
  child->drawParams.transform.m[2][1] = static_cast<float>(y);
  child->drawParams.transform.m[2][2] = 1;
  AddChild(child);
}

TFxSpriteAnimTask::TFxSpriteAnimTask() : last_(GetTime()) {}

TFxSpriteAnimTask::~TFxSpriteAnimTask()
{
  for (const auto& weak : sprites_)
    if (std::shared_ptr<TFxSprite> sprite = weak.lock())
      if (sprite->task_ == this)
        sprite->task_ = nullptr;
}

void TFxSpriteAnimTask::Add(const std::shared_ptr<TFxSprite>& sprite)
{
  sprites_.insert(sprite);
}

void TFxSpriteAnimTask::Remove(const std::weak_ptr<TFxSprite>& sprite)
{
  sprites_.erase(sprite);
}

bool TFxSpriteAnimTask::Tick()
{
  if (sprites_.empty())
    return false;
  const uint32_t now = GetTime();
  const uint32_t steps = std::min<uint32_t>((now - last_) / TFxSprite::kStepMilliseconds, 4);
  ticking_ = true;
  bool stepped = false;
  pass_.assign(sprites_.begin(), sprites_.end());
  for (const std::weak_ptr<TFxSprite>& weak : pass_) {
    std::shared_ptr<TFxSprite> sprite = weak.lock();
    if (!sprite || sprite->system_.IsDone()) {
      sprites_.erase(weak);
      if (sprite) {
        if (sprite->task_ == this)
          sprite->task_ = nullptr;
        if (TSprite* parent = sprite->GetParent())
          parent->RemoveChild(sprite);
      }
      continue;
    }
    for (uint32_t i = 0; i < steps && sprite->drawn_; ++i) {
      sprite->system_.Update(TFxSprite::kStepMilliseconds);
      stepped = true;
    }
  }
  if (stepped) ++stepCount_;
  pass_.clear();
  ticking_ = false;
  last_ = now;
  return true;
}
