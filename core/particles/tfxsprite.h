// TFxSprite and TFxSpriteAnimTask: a particle effect as a node of a sprite tree, stepped in fixed 12 ms steps.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "core/base/ttask.h"
#include "core/base/tstring.h"
#include "core/luaparticlesystem/tluaparticlesystem.h"
#include "core/particles/temitter.h"
#include "core/sprite/tsprite.h"

class TFxSpriteAnimTask;

class TFxSprite : public TSprite, public TParticleFxHost {
 public:
  static const char* ClassId() { return "TFxSprite"; }
  static constexpr int kStepMilliseconds = 12;

  // A spec that does not load still gives the sprite (without particles, in no task).
  static std::shared_ptr<TFxSprite> Create(int layer, const TString& spec, TFxSpriteAnimTask* task = nullptr);

  const char* GetClassName() const override { return "TFxSprite"; }
  bool IsKindOf(TClassId id) const override { return id == &TFxSprite::ClassId || TSprite::IsKindOf(id); }
  ~TFxSprite() override;

  // Loads the effect (after a fresh script state when reset) and joins the task, the sprite's own
  // task without one.
  bool Load(const TString& spec, TFxSpriteAnimTask* task, bool reset);
  // Made, listed and scheduled (every 15 ms) on first use.
  TFxSpriteAnimTask* GetAnimTask();
  // Places the emitter where the sprite is drawn, then the particles above its texture. A hit
  // test draws without moving the emitter or starting the effect.
  void Draw(const TDrawParams& parent, int depth = -1) override;
  // The effect script's "CreateFx" {x =, y =, layer =, spec =}: a child effect of this sprite.
  void CreateFx(lua_State* L) override;

  TLuaParticleSystem& GetSystem() { return system_; }
  const TString& GetSpec() const { return spec_; }
  const TString& GetFolder() const { return folder_; }
  bool IsDrawn() const { return drawn_; }
  const TVec2& GetLocus() const { return locus_.value; }
  const TVec2& GetUp() const { return up_.value; }
  TFxSpriteAnimTask* GetTask() const { return task_; }

 private:
  friend class TFxSpriteAnimTask;
  explicit TFxSprite(int layer);

  TEmitterLocus locus_;
  TEmitterUp up_;
  TLuaParticleSystem system_;
  TString spec_;
  TString folder_;
  bool drawn_ = false;
  TFxSpriteAnimTask* task_ = nullptr;  // cleared by the task when it lets the sprite go
  std::weak_ptr<TFxSprite> self_;
};

class TFxSpriteAnimTask : public TAnimTask {
 public:
  TFxSpriteAnimTask();
  ~TFxSpriteAnimTask() override;

  // Whole 12 ms steps since the last tick (at most four) for every drawn sprite; done and gone
  // sprites leave the set (done ones also their parent). False once the set is empty.
  bool Tick() override;

  void Add(const std::shared_ptr<TFxSprite>& sprite);
  void Remove(const std::weak_ptr<TFxSprite>& sprite);
  bool IsEmpty() const { return sprites_.empty(); }
  size_t GetCount() const { return sprites_.size(); }
  bool IsTicking() const { return ticking_; }
  // How many ticks have stepped a sprite's particles: a screen redraws for its effects only when
  // this has moved since its last frame.
  uint32_t GetStepCount() const { return stepCount_; }

 private:
  std::set<std::weak_ptr<TFxSprite>, std::owner_less<std::weak_ptr<TFxSprite>>> sprites_;
  std::vector<std::weak_ptr<TFxSprite>> pass_;  // the set as it stood when a tick began
  uint32_t last_ = 0;
  bool ticking_ = false;
  uint32_t stepCount_ = 0;
};
