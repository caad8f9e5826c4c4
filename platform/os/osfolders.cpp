// Per-user, shared and desktop folders from the XDG environment and user-dirs.dirs.
#include "platform/os/osfolders.h"

#include "platform/os/osfile.h"
#include "platform/os/ospath.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace plat {

namespace {

// An unset variable and one set to nothing both come back as "", so callers need only test for
// emptiness.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? std::string(v) : std::string();
}

// The XDG rules take only absolute values; a relative one is treated as unset.
std::string AbsoluteEnv(const char* name) {
  std::string v = Env(name);
  return !v.empty() && v[0] == '/' ? v : std::string();
}

// Keeps a name to one level below its parent: a slash or ".." could lead elsewhere, and a NUL
// would cut the path short once it is passed on as a C string.
bool IsFolderName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// The size test keeps the root itself: "/a//" becomes "/a", but "/" stays "/".
std::string StripTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

std::string DataHome() {
  std::string base = AbsoluteEnv("XDG_DATA_HOME");
  if (base.empty()) {
    const std::string home = HomeFolder();
    if (home.empty())
      return "";
    base = JoinPath(home, ".local/share");
  }
  return StripTrailingSlashes(NormalizePath(base));
}

// An empty publisher just leaves out its level, while an empty game or root gives "". Names are
// checked before any folder is made.
std::string GameFolder(const std::string& root, const std::string& publisher, const std::string& game, bool create) {
  if (root.empty() || !IsFolderName(game) || (!publisher.empty() && !IsFolderName(publisher)))
    return "";
  std::string path = root;
  if (!publisher.empty())
    path = JoinPath(path, publisher);
  path = JoinPath(path, game);
  if (create)
    MakeFolders(path); // a folder that cannot be made shows up when files are written there
  return path;
}

// The value of XDG_DESKTOP_DIR in a user-dirs.dirs text: KEY="value", where the value may
// begin with $HOME. "" when the line is missing or its value is not a usable path.
std::string DesktopFromUserDirs(const std::string& text, const std::string& home) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos)
      end = text.size();
    std::string line = text.substr(pos, end - pos);
    // For a last line without a newline this lands one past the end of the text, which ends the
    // loop.
    pos = end + 1;
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#')
      continue;
    line = line.substr(first);
    const std::string key = "XDG_DESKTOP_DIR=";
    // The first line that matches decides the result, as every path below returns; later ones are
    // not looked at.
    if (line.compare(0, key.size(), key) != 0)
      continue;
    std::string value = line.substr(key.size());
    // This must come before the quotes are looked at: with a CR or blank left at the end, the
    // closing quote would not be the last character.
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
      value.pop_back();
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    // The test of the sixth character keeps a name such as $HOMEWORK from being expanded. With
    // home "/home/u", "$HOME/Desk" becomes "/home/u/Desk".
    if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/')) {
      if (home.empty())
        return "";
      value = home + value.substr(5);
    }
    if (value.empty() || value[0] != '/')
      return "";
    return StripTrailingSlashes(NormalizePath(value));
  }
  return "";
}

} // namespace

std::string HomeFolder() {
  std::string home = AbsoluteEnv("HOME");
  if (!home.empty())
    return StripTrailingSlashes(home);
  // The strings in pw point into this buffer, so it must live until pw_dir has been copied into
  // the returned string.
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr && found->pw_dir != nullptr &&
      found->pw_dir[0] == '/')
    return StripTrailingSlashes(found->pw_dir);
  return "";
}

std::string UserDataFolder(const std::string& publisher, const std::string& game, bool create) {
  return GameFolder(DataHome(), publisher, game, create);
}

std::string CommonDataFolder(const std::string& publisher, const std::string& game, bool create) {
  const std::string home = DataHome();
  // An empty home is passed on as it is, so that GameFolder returns "" instead of building on a
  // bare "common".
  return GameFolder(home.empty() ? home : JoinPath(home, "common"), publisher, game, create);
}

// Tries the environment, then user-dirs.dirs, then Desktop under the home folder; an unreadable
// file or unusable entry falls through to the last. Nothing is created or checked for existence.
std::string DesktopFolder() {
  const std::string fromEnv = AbsoluteEnv("XDG_DESKTOP_DIR");
  if (!fromEnv.empty())
    return StripTrailingSlashes(NormalizePath(fromEnv));
  const std::string home = HomeFolder();
  std::string config = AbsoluteEnv("XDG_CONFIG_HOME");
  if (config.empty() && !home.empty())
    config = JoinPath(home, ".config");
  if (!config.empty()) {
    std::string text;
    if (ReadWholeFile(JoinPath(config, "user-dirs.dirs"), text)) {
      const std::string desktop = DesktopFromUserDirs(text, home);
      if (!desktop.empty())
        return desktop;
    }
  }
  return home.empty() ? "" : JoinPath(home, "Desktop");
}

} // namespace plat
