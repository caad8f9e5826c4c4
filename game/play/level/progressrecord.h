// The progress record: the running level's state written into and read back from the current
// profile's 16384-byte progress block, and the autosave.
#pragma once

#include <cstdint>

#include "core/base/tstring.h"
#include "game/play/playconstants.h"

class TZRLevel;

constexpr int kProgressStringMax = 256;

// Appends a length-prefixed string at position when it fits in size; answers the bytes used
// (4 + length) or 0 when it does not fit or is longer than the string limit.
int WriteProgressString(uint8_t* block, int size, int position, const TString& text);
// Reads one string (at most kProgressStringMax bytes) from position within used; answers the
// bytes consumed, 0 when the record is damaged. A zero length leaves text unchanged.
int ReadProgressString(const uint8_t* block, int used, int position, TString& text);

// Writes the level's state; false (block untouched) when it does not fit.
bool StoreProgress(TZRLevel& level, uint8_t* block, int* used);
// Applies a block to the loaded level. A damaged block (a read beyond its used length, an
// over-long string) leaves the level as loaded and answers false; a count that differs from the
// level ends the restore before the part it counts (the room shown always comes back, the rooms'
// darkness only with the same rooms, the tasks with the same tasks too, the rest only when the
// objects match as well) and answers true. Either way the block that could not be restored is
// kept aside through the host (the player told once), and the level's new progress is stored as
// usual; while it cannot be kept, nothing is stored over it.
bool RestoreProgress(TZRLevel& level, const uint8_t* block, int used);
// Whether the level may store into the profile now; a block still held is tried to be kept aside
// first.
bool MayStoreIntoProfile(TZRLevel& level);
// Stores into the current profile when the task list has entries and the level may still store;
// true when it stored.
bool StoreForAutoSave(TZRLevel& level);
// StoreForAutoSave, then the profiles saved.
void AutoSave(TZRLevel& level);
