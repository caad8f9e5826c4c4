// The per-user, all-users and desktop folders as the system names them, and full paths.
#pragma once

#include "core/base/tstring.h"

// The game's data folder, created when missing: below the publisher's folder (the setting
// "publisher" when stored, else the framework maker's "Tessaline"). The all-users form is the
// shared folder. Empty when there is no game name or the system has no such folder.
TString QueryUserDataFolder(bool allUsers, const TString& gameName);

// The desktop folder; empty when the system has none.
TString QueryDesktopFolder();

// The absolute form of a path from the working folder; empty on failure.
TString GetFullPath(const TString& path);
