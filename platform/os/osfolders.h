// The per-user, shared and desktop folders of a game, after the XDG conventions.
#pragma once

#include <string>

namespace plat {

// $XDG_DATA_HOME (else $HOME/.local/share) / publisher / game, created when create is set.
// An empty publisher leaves out that level. "" when there is no home folder, or when a name
// is not a single folder name ("", ".", "..", or containing "/"; only publisher may be "").
// No trailing slash.
std::string UserDataFolder(const std::string& publisher, const std::string& game, bool create = true);

// Data shared by every user of the game. Linux has no folder all users may write, so this
// is a "common" folder beside the per-user publisher folders:
// $XDG_DATA_HOME / common / publisher / game, with the same rules as UserDataFolder.
std::string CommonDataFolder(const std::string& publisher, const std::string& game, bool create = true);

// $XDG_DESKTOP_DIR, else the XDG_DESKTOP_DIR line of $XDG_CONFIG_HOME/user-dirs.dirs (default
// ~/.config), else $HOME/Desktop; "" without a home folder. Not created. No trailing slash.
std::string DesktopFolder();

// $HOME, else the password database's home folder; "" when neither is known.
std::string HomeFolder();

} // namespace plat
