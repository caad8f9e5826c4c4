// The numbers the shell and the play share: the logical screen and its snapshots, the black cover's
// scale and the game's cursor slots.
#pragma once

// The logical screen the game draws on, whatever the window or the display mode.
inline constexpr int kLogicalWidth = 1024;
inline constexpr int kLogicalHeight = 768;
inline constexpr int kLogicalCentreX = kLogicalWidth / 2;
inline constexpr int kLogicalCentreY = kLogicalHeight / 2;
// A snapshot of the screen is a render target this tall: the power of two above the logical height.
inline constexpr int kScreenSnapshotHeight = 1024;

// The 16 x 16 black picture at this scale is 1802 pixels across: centred on the screen or on the play
// field it covers the whole screen (the loading screen's cover, the conversation's backdrop).
inline constexpr float kBlackCoverScale = 112.64f;

// The game's cursor slots, as the cursor set holds them and the play picks them (slot 7 is not
// used).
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
inline constexpr int kCursorSlots = 9;
