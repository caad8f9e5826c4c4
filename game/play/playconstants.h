// The numbers and names the play shares: the play field's size, the interface panel's state indices,
// the mini-games' names, the inventory bag's click area and the size of a profile's progress block
// (the cursor slots come with the numbers the shell shares too).
#pragma once

#include "game/gameconstants.h"

// The play field is the left part of the logical screen; the interface panel has the rest.
inline constexpr int kPlayFieldWidth = 844;
inline constexpr int kPlayFieldHeight = kLogicalHeight;
inline constexpr int kPlayFieldCentreX = kPlayFieldWidth / 2;
inline constexpr int kPlayFieldCentreY = kPlayFieldHeight / 2;

// The interface panel's states by index; the progress record and the panel hooks carry the number.
enum EPanelState : int { kTaskState = 0, kCameraState = 1, kPhoneState = 2, kBugsState = 3 };
inline constexpr int kPanelStates = 4;

// The mini-games a level's StartGame task names; of these the game builds only the introduction.
inline constexpr const char* kMiniGameIntro = "Intro";
inline constexpr const char* kMiniGamePhone = "Phone";
inline constexpr const char* kMiniGameTaxi = "Taxi";
inline constexpr const char* kMiniGameFinal = "Final";
inline constexpr const char* kMiniGameFinalDemo = "FinalDemo";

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
