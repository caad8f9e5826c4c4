// TZRGameCursors: the game's cursor set, nine cursor images with their hot spots, of which one is
// shown through the platform's cursor.
#pragma once

#include "core/base/tstring.h"

class TZRGameCursors {
 public:
  static constexpr int kSlots = 9;

  static TZRGameCursors& Instance();

  void SetSlot(int slot, const TString& imageFile, int hotX, int hotY);
  // The slot to show from the next Apply on; -1 shows the system arrow.
  void Want(int slot) { wanted_ = slot; }
  // Shows the wanted slot's image when it differs from the current one.
  void Apply();
  int GetCurrent() const { return current_; }
  void SetSystemCursor(bool on) { systemCursor_ = on; }
  void SetImageCursor(bool on) { imageCursor_ = on; }
  // Forgets what was applied (the platform is gone).
  void Reset() { current_ = -1; }

 private:
  struct Slot {
    TString image;
    int hotX = 0, hotY = 0;
  };
  Slot slots_[kSlots];
  int current_ = -1;
  int wanted_ = -1;
  bool systemCursor_ = true;
  bool imageCursor_ = true;
};
