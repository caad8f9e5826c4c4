// TZRGameCursors: the game's cursor set, nine cursor images with their hot spots, of which one is
// shown through the platform's cursor.
#include "game/shell/tzrgamecursors.h"

#include "core/base/tplatform.h"
#include "core/render/ttexture.h"

namespace {
// Made before the entry point runs, as the game expects of its cursor set.
TZRGameCursors gCursors;
}  // namespace

TZRGameCursors& TZRGameCursors::Instance() { return gCursors; }

void TZRGameCursors::SetSlot(int slot, const TString& imageFile, int hotX, int hotY) {
  if (slot < 0 || slot >= kSlots) return;
  slots_[slot] = Slot{imageFile, hotX, hotY};
}

void TZRGameCursors::Apply() {
  TPlatform* platform = TPlatform::GetInstance();
  if (!platform || wanted_ == current_) return;
  current_ = wanted_;
  if (current_ < 0 || !imageCursor_ || !slots_[current_].image.Length()) {
    // The system arrow: the platform's built-in picture.
    platform->SetCursorImage(nullptr, 0, 0, false);
    return;
  }
  const Slot& s = slots_[current_];
  platform->SetCursorImage(TTexture::GetSimple(s.image), s.hotX, s.hotY, false);
}
