// Logical file names: the asset path map, the folder prefixes, memory files and the asset exclusion list.
#include "core/base/resolvepath.h"

#include <cstring>
#include <set>
#include <string>

#include "core/base/debuglog.h"
#include "core/base/systemcursor.h"
#include "core/base/tdirectoryiterator.h"
#include "core/base/tflatfilemap.h"
#include "core/base/tsettings.h"
#include "platform/os/osfile.h"
#include "platform/os/ospath.h"

namespace {

constexpr int kMaxExclusionFileSize = 100000;

struct AssetPathState {
  std::map<TString, TString> paths;
  std::set<TString> exclusions;
  TString userFolder;
  TString commonFolder;
  TString desktopFolder;
  bool firstPeek = false;
  bool emptyFolderLogged = false;
};

AssetPathState& State() {
  static AssetPathState state;
  return state;
}

bool StartsWith(const TString& text, const char* prefix) {
  return strncmp(text.CStr(), prefix, strlen(prefix)) == 0;
}

TString Lowered(const TString& text) {
  TString lower = text;
  lower.ToLower();
  return lower;
}

// The folder a prefixed name lives in and the prefix's length; null for other names.
const TString* PrefixFolder(const TString& lowerName, int& prefixLength) {
  AssetPathState& state = State();
  if (StartsWith(lowerName, "user:")) {
    prefixLength = 5;
    return &state.userFolder;
  }
  if (StartsWith(lowerName, "common:")) {
    prefixLength = 7;
    return &state.commonFolder;
  }
  if (StartsWith(lowerName, "desktop:")) {
    prefixLength = 8;
    return &state.desktopFolder;
  }
  return nullptr;
}

}  // namespace

bool HasFolderPrefix(const TString& name) {
  int prefixLength = 0;
  return PrefixFolder(Lowered(name), prefixLength) != nullptr;
}

bool IsDiskLocation(const TString& location) {
  char first = location.CharAt(0);
  return location.Length() > 0 && first != '@' && first != '&';
}

bool HasParentComponent(const TString& name) {
  const char* text = name.CStr();
  size_t length = strlen(text);
  size_t start = 0;
  for (size_t i = 0; i <= length; ++i) {
    if (i == length || text[i] == '/' || text[i] == '\\' || text[i] == ':') {
      if (i - start == 2 && text[start] == '.' && text[start + 1] == '.') return true;
      start = i + 1;
    }
  }
  return false;
}

TString ResolvePath(const TString& name, bool check) {
  AssetPathState& state = State();
  TString key = Lowered(name);
  auto found = state.paths.find(key);
  if (found != state.paths.end()) return found->second;

  if (StartsWith(key, "::")) {
    // A raw disk path keeps the case it was written in.
    TString path = name.Substr(2);
    if (path.Length() == 0 || !plat::CanRead(path.CStr())) return TString();
    // A disk file named like an archive or memory location must stay a disk file.
    if (!IsDiskLocation(path)) path = TString("./") + path;
    return path;
  }

  if (check && state.exclusions.count(key)) return TString();

  int prefixLength = 0;
  if (const TString* folder = PrefixFolder(key, prefixLength)) {
    // Without its folder the name would land at the root of the file system.
    if (folder->Length() == 0) {
      if (!state.emptyFolderLogged) {
        state.emptyFolderLogged = true;
        DebugLog("ResolvePath: %s refused: its folder is not set", name.CStr());
      }
      return TString();
    }
    TString location = *folder + "/" + name.Substr(prefixLength);
    if (!check) return location;
    if (!plat::CanReadWrite(location.CStr())) return TString();
    // Only a file seen on disk is remembered: a name resolved for a write that then failed must
    // not be reported as existing.
    state.paths[key] = location;
    return location;
  }

  if (StartsWith(key, "assets/") || StartsWith(key, "assets\\")) return ResolvePath(name.Substr(7), false);
  return TString();
}

namespace {

// The names FileDelete and FileRename may change: the user's folders, as the caller wrote
// them, without "..".
bool IsChangeableName(const TString& name, const char* operation) {
  if (!StartsWith(name, "user:") && !StartsWith(name, "common:")) return false;
  if (name.Find("..") >= 0) {
    DebugLog("%s refused %s: the name leaves its folder", operation, name.CStr());
    return false;
  }
  return true;
}

}  // namespace

bool FileExists(const TString& name) { return ResolvePath(name, true).Length() > 0; }

bool FileDelete(const TString& name) {
  TString location = ResolvePath(name, true);
  if (location.Length() == 0 || location.CharAt(0) == '@') return false;
  if (location.CharAt(0) == '&') {
    RemoveAssetPath(Lowered(name));
    return true;
  }
  if (!IsChangeableName(name, "FileDelete")) return false;
  if (!plat::DeleteFile(location.CStr())) return false;
  RemoveAssetPath(Lowered(name));
  return true;
}


bool FileRename(const TString& from, const TString& to) {
  if (!IsChangeableName(from, "FileRename") || !IsChangeableName(to, "FileRename")) return false;
  TString source = ResolvePath(from, true);
  TString target = ResolvePath(to, false);
  if (!IsDiskLocation(source) || !IsDiskLocation(target)) return false;
  if (!plat::RenameFile(source.CStr(), target.CStr())) return false;
  RemoveAssetPath(Lowered(from));
  return true;
}

void RegisterMemoryFile(const TString& name, const void* address, uint32_t length) {
  SetAssetPath(Lowered(name), TString::Format("&%llu,%lu", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address)),
                                              static_cast<unsigned long>(length)));
}

bool FindNextAssetFile(const TString& folder, TString& name) {
  const std::map<TString, TString>& paths = State().paths;
  TString lowerFolder = Lowered(folder);
  TString start = name.Length() > 0 ? name : lowerFolder;
  auto at = paths.lower_bound(start);
  if (at == paths.end()) return false;
  if (at->first == name && ++at == paths.end()) return false;
  int skip = lowerFolder.Length() + 1;
  while (at->first.Substr(skip).FindChar('/') >= 0)
    if (++at == paths.end()) return false;
  if (!StartsWith(at->first, lowerFolder.CStr())) return false;
  name = at->first;
  return true;
}

bool ParseAssetExclusions(const TString& text) {
  std::set<TString>& exclusions = State().exclusions;
  bool clearedAll = false;
  const char* at = text.CStr();
  while (*at) {
    while (*at == ' ' || *at == '\t' || *at == '\r' || *at == '\n') ++at;
    const char* end = at;
    while (*end && *end != ' ' && *end != '\t' && *end != '\r' && *end != '\n') ++end;
    if (end == at) break;
    TString word = Lowered(TString(at, int(end - at)));
    if (word == "-*") {
      exclusions.clear();
      clearedAll = true;
    } else {
      exclusions.insert(word);
    }
    at = end;
  }
  return clearedAll;
}

bool IsAssetIncluded(const TString& key) { return State().exclusions.count(key) == 0; }

void SetAssetFirstPeek(bool on) { State().firstPeek = on; }

namespace {

// Deeper trees are not asset trees; the limit also ends a walk through a folder link loop.
constexpr int kMaxScanDepth = 32;

// Two files whose names differ only in case share a key on a case-sensitive disk. Which one a listing
// meets last is chance, so the clash is reported and the name that sorts first wins, on every machine.
void EnterScannedFile(const TString& key, const TString& location) {
  std::map<TString, TString>& paths = State().paths;
  auto found = paths.find(key);
  if (found != paths.end() && found->second != location && IsDiskLocation(found->second) &&
      Lowered(found->second) == Lowered(location)) {
    const TString& kept = strcmp(found->second.CStr(), location.CStr()) < 0 ? found->second : location;
    const TString& dropped = &kept == &location ? found->second : location;
    DebugLog("Asset files %s and %s differ only in case; %s is used", kept.CStr(), dropped.CStr(), kept.CStr());
    found->second = TString(kept);
    return;
  }
  paths[key] = location;
}

void ScanFolder(const TString& folder, const TString& prefix, int depth) {
  if (depth > kMaxScanDepth) {
    DebugLog("Asset folder %s is nested too deeply; not entered", folder.CStr());
    return;
  }
  // Only the asset folder's own archives are mounted: archives are always asset members.
  if (prefix.Length() == 0 && folder == "assets") LoadFlatFilesInFolder(folder);

  TString lowerFolder = Lowered(folder);
  TString lowerPrefix = Lowered(prefix);
  TString relative;
  if (prefix.Length() == 0) {
    relative = StartsWith(lowerFolder, "assets") ? lowerFolder.Substr(7) : lowerFolder;
    if (relative.Length() > 0) relative += '/';
  }
  TDirectoryIterator listing(folder.CStr());
  TString entry;
  bool isFolder = false;
  while (listing.Next(entry, &isFolder)) {
    TString key = lowerPrefix + relative + Lowered(entry);
    if (!IsAssetIncluded(key)) continue;
    if (isFolder) {
      if (entry == ".svn") continue;
      TString path = folder + "/" + entry;
      ScanFolder(path, prefix.Length() > 0 ? prefix + entry + "/" : TString(), depth + 1);
    } else {
      // Keys are lower case; the location keeps the file's real name.
      EnterScannedFile(key, folder + "/" + entry);
    }
  }
}

}  // namespace

void ScanAssetFolder(const TString& folder, const TString& prefix) { ScanFolder(folder, prefix, 0); }

void InitAssetPaths() {
  AssetPathState& state = State();
  RegisterSystemCursorImage();

  plat::File list;
  if (list.Open(state.firstPeek ? "firstpeek.txt" : "final.txt", plat::FileMode::ReadBinary)) {
    int64_t size = list.Length();
    if (size > 0 && size < kMaxExclusionFileSize) {
      std::string text(size_t(size), '\0');
      text.resize(list.Read(text.data(), text.size()));
      ParseAssetExclusions(TString(text.c_str()));
    }
  }

  ScanAssetFolder("assets", "");
  if (GetConfig("activex", "") == "1") return;
  if (state.userFolder.Length() > 0) ScanAssetFolder(state.userFolder, "user:");
  if (state.commonFolder.Length() > 0) ScanAssetFolder(state.commonFolder, "common:");
}

void SetStandardFolders(const TString& user, const TString& common, const TString& desktop) {
  AssetPathState& state = State();
  state.userFolder = user;
  state.commonFolder = common;
  state.desktopFolder = desktop;
  state.emptyFolderLogged = false;
}

TString GetUserFolder() { return State().userFolder; }
TString GetCommonFolder() { return State().commonFolder; }
TString GetDesktopFolder() { return State().desktopFolder; }

void SetAssetPath(const TString& key, const TString& location) { State().paths[key] = location; }

TString FindAssetPath(const TString& key) {
  const std::map<TString, TString>& paths = State().paths;
  auto found = paths.find(key);
  return found == paths.end() ? TString() : found->second;
}

void RemoveAssetPath(const TString& key) { State().paths.erase(key); }

const std::map<TString, TString>& GetAssetPathMap() { return State().paths; }

void ClearAssetPaths() {
  State().paths.clear();
  State().exclusions.clear();
}
