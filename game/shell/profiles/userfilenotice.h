// The player's word on a profiles or settings file that was damaged or could not be read at start.
#pragma once

#include <functional>

#include "core/base/tstring.h"
#include "game/shell/profiles/tzruserfiles.h"

// The string-table text of a label with up to two parameters.
using TNoticeText = std::function<TString(const char* label, const TString& p1, const TString& p2)>;

// What happened to each file, how many players were recovered and where a damaged file is kept;
// empty when neither report holds a problem.
TString ComposeUserFileNotice(const SUserFileReport& profiles, const SUserFileReport& settings, const TNoticeText& text);

// Once: the notice for what the game's profiles and settings found at start that the player has
// not been told yet; empty afterwards and when all was well. Unset text: the game's string table.
TString TakeUserFileNotice(const TNoticeText& text = nullptr);
