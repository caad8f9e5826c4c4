// The game's own images and sprites for the play host.
#include "game/play/level/playsprites.h"

#include "core/base/tplatform.h"
#include "core/particles/tfxsprite.h"
#include "core/render/ttexture.h"
#include "core/sprite/tanimatedsprite.h"
#include "core/sprite/tanimatedtexture.h"
#include "game/play/level/playhost.h"
#include "game/play/level/tzrsceneobjects.h"

namespace {

// An effect steps on a task of its own; the level gives that task its clock once the room runs.
std::shared_ptr<TSprite> MakeEffect(const TString& file)
{
  auto task = std::make_unique<TFxSpriteAnimTask>();
  task->Schedule(TZRSceneObjects::kEffectTaskDelayMs, true, true, false);
  TFxSpriteAnimTask* raw = TPlatform::AddTask(std::move(task));
  return TFxSprite::Create(1, file, raw);
}

std::shared_ptr<TSprite> MakeAnimation(const std::shared_ptr<TAnimatedTexture>& animation)
{
  auto sprite = TAnimatedSprite::Create(0);
  sprite->SetTexture(animation);
  return sprite;
}

// An item may be drawn as an animation, which then plays; a file that is none is an image.
std::shared_ptr<TSprite> MakeItem(const TString& file)
{
  if (file.Length() == 0) return nullptr;
  if (std::shared_ptr<TAnimatedTexture> animation = LoadGameAnimation(file)) {
    auto sprite = TAnimatedSprite::Create(0);
    sprite->SetTexture(animation);
    sprite->Play("DoAnim");
    return sprite;
  }
  return TSprite::Create(0, LoadGameTexture(file));
}

}  // namespace

std::shared_ptr<TTexture> LoadGameTexture(const TString& name) { return TTexture::Get(name, 0); }

std::shared_ptr<TAnimatedTexture> LoadGameAnimation(const TString& name) { return TAnimatedTexture::Get(name); }

std::shared_ptr<TSprite> MakeGameSprite(int kind, const TString& file)
{
  switch (kind) {
    case kSpriteEffect:
      return MakeEffect(file);
    case kSpriteAnimation:
      return MakeAnimation(LoadGameAnimation(file));
    case kSpriteImage:
      return TSprite::Create(0, LoadGameTexture(file));
    case kSpriteItem:
      return MakeItem(file);
    default:
      return nullptr;
  }
}

void BindGameImages(SPlayHost& host)
{
  host.loadTexture = LoadGameTexture;
  host.loadAnimation = LoadGameAnimation;
  host.makeSprite = MakeGameSprite;
}
