// TZRGameCursors: the game's cursor slots, shown through the platform's cursor only on change.
#include "game/shell/widgets/tzrgamecursors.h"

#include "core/base/tplatform.h"
#include "core/render/ttexture.h"

// Tracks a wanted and an applied slot number and reaches the host hook, or else the platform, when
// the two differ. Select only records a number, so a change shows once Apply runs after it. Load
// and ReleaseImages put the applied number back to -1, so the next Apply sends a valid wanted slot
// again.
TZRGameCursors& TZRGameCursors::Get() {
  static TZRGameCursors cursors;
  return cursors;
}

TZRGameCursors::TZRGameCursors(TZRCursorHost host) : host_(std::move(host)) {}

TZRCursorHost::ESystemCursor TZRGameCursors::SystemCursorOf(int slot) {
  return slot == kCursorSwitch || slot == kCursorPlace || slot == kCursorItem || slot == kCursorUse
             ? TZRCursorHost::kHand
             : TZRCursorHost::kArrow;
}

void TZRGameCursors::Load(int slot, const TString& imageFile, int hotX, int hotY) {
  applied_ = -1;
  if (slot < 0 || slot >= kCursorSlots) return;
  TSlot& s = slots_[slot];
  s.image = imageFile;
  s.hotX = hotX;
  s.hotY = hotY;
  s.texture = host_.loadImage ? host_.loadImage(imageFile) : TTexture::Get(imageFile, 0);
}

void TZRGameCursors::ShowImage(const TSlot& slot) {
  if (host_.showImage) {
    host_.showImage(slot.texture, slot.hotX, slot.hotY);
  } else if (TPlatform* platform = TPlatform::GetInstance()) {
    platform->SetCursorImage(slot.texture, slot.hotX, slot.hotY, true);
  }
}

void TZRGameCursors::Apply() {
  if (wanted_ == applied_) return;
  applied_ = wanted_;
  // An out-of-range slot still counts as applied: the cursor on screen stays, and later calls
  // return early until wanted_ changes.
  if (applied_ < 0 || applied_ >= kCursorSlots) return;
  // Read only past the early return, so flipping drawn_ alone, with wanted_ and applied_ both 2,
  // changes nothing yet.
  if (drawn_) {
    ShowImage(slots_[applied_]);
    return;
  }
  // System cursors follow the slot as drawn ones do, shape by shape.
  const TZRCursorHost::ESystemCursor shape = SystemCursorOf(applied_);
  if (host_.showSystemCursor) {
    host_.showSystemCursor(shape);
  } else if (TPlatform* platform = TPlatform::GetInstance()) {
    // Our layer draws one system picture for both shapes.
    platform->SetCursorImage(nullptr, 0, 0, false);
  }
}

void TZRGameCursors::Refresh() {
  if (!drawn_ || applied_ < 0 || applied_ >= kCursorSlots || !slots_[applied_].texture) return;
  ShowImage(slots_[applied_]);
}

void TZRGameCursors::ReleaseImages() {
  // File names and hot spots stay, but Apply does not reload from them; a slot needs Load to get
  // its picture back.
  for (TSlot& s : slots_) s.texture.reset();
  applied_ = -1;
}
