// TAnimatedSprite: a sprite that plays an animated texture through its own animation script state.
#pragma once

#include <cstdint>
#include <memory>

#include "core/base/tstring.h"
#include "core/script/lua/lua.h"
#include "core/sprite/tanimatedtexture.h"
#include "core/sprite/tsprite.h"

class TScript;

// The sprite's scripts are tasks on the application task list, which owns them: the sprite keeps
// handles only and hands a stopped script back to the list, which deletes it once no script can
// still be running it.
class TAnimatedSprite : public TSprite {
 public:
  MG_CLASS_IDENTITY(TAnimatedSprite, TSprite)

  static std::shared_ptr<TAnimatedSprite> Create(int layer);
  ~TAnimatedSprite() override;

  void Draw(const TDrawParams& parent, int depth = -1) override;
  // The current frame's registration point serves as centre point.
  TRect GetRect(const TDrawParams& parent, int depth = -1) override;
  bool HitTest(const TPoint& point, const TDrawParams& parent, int threshold, int depth = -1) override;
  // An animated texture becomes the sprite's animation; anything else clears it.
  void SetTexture(const TTextureRef& texture) override;

  // Builds the script state on first use, restarts the coroutine and runs the named global in it
  // until its first wait.
  void Play(const TString& name);
  // Ignored below -1.
  void SetCurrentFrame(int index);
  int GetCurrentFrame() const { return currentFrame_; }
  // 1 without animation.
  int GetFrameCount() const;
  // The coroutine waits in a yield, or (depth not 0) an animated descendant plays.
  bool IsPlaying(int depth);
  void Pause(bool pause, int depth);
  // Stops both scripts; the next Play binds a fresh state.
  void Die();
  void SetAlpha(float alpha);
  bool Load(const TString& name, const TString& image, const TString& mask);
  TString GetScript();
  void RemoveSprite();
  // a + (random modulo (b - a)) in unsigned 32-bit arithmetic; a when b equals a.
  uint32_t Random(int a, int b);
  // Script function: waits the given milliseconds (or until scheduled again without one).
  int WaitLuaNextFrame(lua_State* L);

  // Creates the state: the animation verbs, the sprite's functions, the animation's script.
  void BindScript();

  const std::shared_ptr<TAnimatedTexture>& GetAnimation() const { return animation_; }
  TScript* GetBaseScript() const { return base_; }
  TScript* GetCoroutine() const { return coroutine_; }

  // The search path set while binding: the animation's own entries, then the default ones, so
  // script files found before a sprite was bound are still found afterwards.
  static TString MakeScriptPath(const TString& folder);

 protected:
  explicit TAnimatedSprite(int layer);

 private:
  std::shared_ptr<TAnimatedTexture> animation_;
  int currentFrame_ = 0;
  TScript* base_ = nullptr;       // owned by the application task list
  TScript* coroutine_ = nullptr;  // owned by the application task list
};

using TAnimatedSpriteRef = std::shared_ptr<TAnimatedSprite>;

// The sprite as an animated sprite; empty for another kind or a null sprite.
TAnimatedSpriteRef CastToAnimatedSprite(const TSpriteRef& sprite);
