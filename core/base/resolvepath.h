// Logical file names: the asset path map, the folder prefixes, memory files and the asset exclusion list.
#pragma once

#include <cstdint>
#include <map>

#include "core/base/tstring.h"

// Logical name -> location: a disk path, "@index:offset,length" (an archive member) or
// "&address,length" (a memory block); empty when not found. check makes the exclusion list
// and the disk (for "user:", "common:", "desktop:") count. Lookups are by the lower-cased
// name; locations keep the real case of the files on disk.
TString ResolvePath(const TString& name, bool check);
bool FileExists(const TString& name);
// Deletes a "user:" or "common:" file, or forgets a memory file; false otherwise.
bool FileDelete(const TString& name);
// Moves a "user:" or "common:" file over another one of those folders, replacing it at once
// (saves write a temporary file and rename it). False when either name is refused or the
// move fails.
bool FileRename(const TString& from, const TString& to);
void RegisterMemoryFile(const TString& name, const void* address, uint32_t length);

// One step of a walk over the keys directly under folder (or a prefix such as "user:");
// start with an empty name and pass the previous result back. False at the end.
bool FindNextAssetFile(const TString& folder, TString& name);

// Builds the map at start-up: the built-in cursor, the exclusion list ("final.txt", or
// "firstpeek.txt" after SetAssetFirstPeek(true)), the "assets" tree with its archives, then
// the user and common folders (not when "activex" is "1").
void InitAssetPaths();
void ScanAssetFolder(const TString& folder, const TString& prefix);
// Fills the exclusion set from a word list; true when the list held "-*".
bool ParseAssetExclusions(const TString& text);
bool IsAssetIncluded(const TString& key);
void SetAssetFirstPeek(bool on);

// The targets of "user:", "common:" and "desktop:", without a trailing separator.
void SetStandardFolders(const TString& user, const TString& common, const TString& desktop);
TString GetUserFolder();
TString GetCommonFolder();
TString GetDesktopFolder();

// The map itself: archive mounting enters members here; shut-down empties it.
void SetAssetPath(const TString& key, const TString& location);
// The location stored under the (already lower-case) key, empty when there is none.
TString FindAssetPath(const TString& key);
void RemoveAssetPath(const TString& key);
const std::map<TString, TString>& GetAssetPathMap();
// Empties the map and the exclusion set.
void ClearAssetPaths();

// True for a location that names a disk path (not an archive member or a memory block).
bool IsDiskLocation(const TString& location);

// True when the name begins with "user:", "common:" or "desktop:" in any case.
bool HasFolderPrefix(const TString& name);

// True when the name holds a ".." component ("/" and "\" both separate components).
bool HasParentComponent(const TString& name);
