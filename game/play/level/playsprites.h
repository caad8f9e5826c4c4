// The game's own images and sprites, from the texture and animation caches: what the play host's
// image hooks are filled with when the level runs in the game (tests fill them with their own).
#pragma once

#include <memory>

#include "core/base/tstring.h"

class TAnimatedTexture;
class TSprite;
class TTexture;
struct SPlayHost;

std::shared_ptr<TTexture> LoadGameTexture(const TString& name);
std::shared_ptr<TAnimatedTexture> LoadGameAnimation(const TString& name);
// A sprite of a kind (ESpriteKind) from its file; none for a kind that has no picture.
std::shared_ptr<TSprite> MakeGameSprite(int kind, const TString& file);

// Sets the host's loadTexture, loadAnimation and makeSprite to the three above.
void BindGameImages(SPlayHost& host);
