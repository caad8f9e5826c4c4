// Path texts and the file system: normalisation, existence, folders, listing, deletion, renaming.
#pragma once

#include <string>
#include <vector>

namespace plat {

// Lexical clean-up with "/" as the only separator: duplicate slashes collapse, "." parts go,
// ".." removes the part before it (at the root it stays at the root; a relative path keeps
// leading ".." parts). A trailing slash is kept when the input had one. "" gives "".
// Symbolic links are not looked at.
std::string NormalizePath(const std::string& path);

// The absolute, normalised form of path (relative paths are taken from the current folder);
// "" when path is empty or the current folder is unknown.
std::string FullPath(const std::string& path);

// Joins two parts with exactly one "/" between them; an empty part gives the other.
std::string JoinPath(const std::string& a, const std::string& b);

// The text after the last "/" (the whole text without one), and the text up to and
// including the last "/" ("" without one).
std::string FileNamePart(const std::string& path);
std::string FolderPart(const std::string& path);

// The working folder without a trailing slash ("" when unknown); SetCurrentDir is false on failure.
std::string CurrentDir();
bool SetCurrentDir(const std::string& path);

// The running program's absolute path (from /proc/self/exe), and its folder with a trailing "/".
std::string ExecutablePath();
std::string ExecutableFolder();

bool Exists(const std::string& path);          // file or folder
bool IsFolder(const std::string& path);
bool IsRegularFile(const std::string& path);
bool CanRead(const std::string& path);         // exists and may be read
bool CanReadWrite(const std::string& path);    // exists and may be read and written

// Creates one folder; true when it exists afterwards (an existing folder is fine).
bool MakeFolder(const std::string& path);
// Creates every missing folder of path, outermost first; true when it exists afterwards.
bool MakeFolders(const std::string& path);

// Deletes a file (never a folder); false when it did not exist or could not be deleted.
bool DeleteFile(const std::string& path);
// Removes an empty folder.
bool DeleteFolder(const std::string& path);
// Moves from over to, replacing an existing file atomically (same file system).
bool RenameFile(const std::string& from, const std::string& to);

struct FolderEntry {
  std::string name;   // the entry's name, no folder part
  bool isFolder = false;
};

// The entries of a folder ("" is the current folder), "." and ".." left out, in the system's
// order; empty when the folder cannot be read. A link counts as what it points to.
std::vector<FolderEntry> ListFolder(const std::string& path);

} // namespace plat
