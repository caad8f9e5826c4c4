// The numbers the play shares: the play field's size, the interface panel's state indices, the game
// cursor slots, the inventory bag's click area and the size of a profile's progress block.
#pragma once

// The play field is the left part of the 1024 x 768 logical screen; the interface panel has the rest.
inline constexpr int kPlayFieldWidth = 844;
inline constexpr int kPlayFieldHeight = 768;
inline constexpr int kPlayFieldCentreX = kPlayFieldWidth / 2;
inline constexpr int kPlayFieldCentreY = kPlayFieldHeight / 2;

// The interface panel's states by index; the progress record and the panel hooks carry the number.
enum EPanelState : int { kTaskState = 0, kCameraState = 1, kPhoneState = 2, kBugsState = 3 };
inline constexpr int kPanelStates = 4;

// The game's cursor slots (slot 7 is not used).
enum ECursorSlot : int {
  kCursorDefault = 0,
  kCursorSwitch = 1,
  kCursorPlace = 2,
  kCursorCamera = 3,
  kCursorItem = 4,
  kCursorUse = 5,
  kCursorTalk = 6,
  kCursorBlocked = 8,
};

// The inventory bag at the panel's foot takes clicks and hovers right of the play field between
// these rows (bottom exclusive).
struct SBagArea {
  int top;
  int bottom;
  constexpr bool Contains(int x, int y) const { return x > kPlayFieldWidth && y >= top && y < bottom; }
};
inline constexpr SBagArea kBagArea{582, 716};

// A profile keeps one level's progress record in a block of this many bytes.
inline constexpr int kProgressBlockSize = 16384;
