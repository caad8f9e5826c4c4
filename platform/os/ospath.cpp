// Path texts and file-system queries and changes on POSIX calls.
#include "platform/os/ospath.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

// Edits path texts and wraps the POSIX calls that query and change the file system. NormalizePath
// works on the text alone; FullPath puts the current folder before a relative path and then
// normalises the result. The wrappers that take a path refuse an empty one, except ListFolder,
// which reads it as the current folder. The only state involved is the process's working folder,
// which SetCurrentDir changes and every relative path depends on.
std::string NormalizePath(const std::string& path) {
  if (path.empty())
    return "";
  const bool absolute = path[0] == '/';
  const bool trailing = path.size() > 1 && path.back() == '/';
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos)
      j = path.size();
    std::string part = path.substr(i, j - i);
    i = j + 1;
    if (part.empty() || part == ".")
      continue;
    if (part == "..") {
      // A ".." cancels the last kept part unless that is itself a "..": "a/../../b" gives "../b",
      // while "/a/../../b" gives "/b".
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (!absolute)
        parts.push_back(part); // a relative path may climb above its start
      continue;                // at the root ".." stays at the root
    }
    parts.push_back(std::move(part));
  }
  std::string out = absolute ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0)
      out += '/';
    out += parts[k];
  }
  // Only a relative path can end up empty: "a/.." cancels out and names the current folder.
  // "a/../" also gives ".", without its trailing slash.
  if (out.empty())
    return ".";
  // For "/a/../" the result is already "/", and one more slash would make it "//".
  if (trailing && out != "/")
    out += '/';
  return out;
}

std::string FullPath(const std::string& path) {
  if (path.empty())
    return "";
  if (path[0] == '/')
    return NormalizePath(path);
  const std::string cwd = CurrentDir();
  if (cwd.empty())
    return "";
  return NormalizePath(cwd + "/" + path);
}

std::string JoinPath(const std::string& a, const std::string& b) {
  if (a.empty())
    return b;
  if (b.empty())
    return a;
  const bool aSlash = a.back() == '/';
  const bool bSlash = b.front() == '/';
  if (aSlash && bSlash)
    return a + b.substr(1);
  if (aSlash || bSlash)
    return a + b;
  return a + "/" + b;
}

std::string FileNamePart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderPart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string CurrentDir() {
  std::string buf(256, '\0');
  for (;;) {
    if (getcwd(buf.data(), buf.size()) != nullptr) {
      // getcwd ends its text with a null byte inside the larger buffer; the string is cut to the
      // text before it.
      buf.resize(std::char_traits<char>::length(buf.c_str()));
      return buf;
    }
    // ERANGE means the buffer is too small, and any other error is final. The size doubles from
    // 256 bytes, and the last attempt uses 2 MiB.
    if (errno != ERANGE || buf.size() > (1u << 20))
      return "";
    buf.resize(buf.size() * 2);
  }
}

bool SetCurrentDir(const std::string& path) { return !path.empty() && chdir(path.c_str()) == 0; }

std::string ExecutablePath() {
  std::string buf(256, '\0');
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0)
      return "";
    // readlink adds no terminator and cuts a long target without reporting an error. A completely
    // filled buffer may therefore hold a cut path, so only a count below the size is accepted.
    if (static_cast<size_t>(n) < buf.size()) {
      buf.resize(static_cast<size_t>(n));
      return buf;
    }
    if (buf.size() > (1u << 16))
      return "";
    buf.resize(buf.size() * 2);
  }
}

std::string ExecutableFolder() { return FolderPart(ExecutablePath()); }

namespace {
bool Stat(const std::string& path, struct stat& st) { return !path.empty() && stat(path.c_str(), &st) == 0; }
} // namespace

bool Exists(const std::string& path) {
  struct stat st {};
  return Stat(path, st);
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return Stat(path, st) && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return Stat(path, st) && S_ISREG(st.st_mode);
}

bool CanRead(const std::string& path) { return !path.empty() && access(path.c_str(), R_OK) == 0; }

bool CanReadWrite(const std::string& path) { return !path.empty() && access(path.c_str(), R_OK | W_OK) == 0; }

bool MakeFolder(const std::string& path) {
  if (path.empty())
    return false;
  if (mkdir(path.c_str(), 0755) == 0)
    return true;
  // EEXIST is also reported when a file has this name, so only an existing folder counts as
  // success. This also covers another process creating the folder first.
  return errno == EEXIST && IsFolder(path);
}

bool MakeFolders(const std::string& path) {
  if (path.empty())
    return false;
  if (IsFolder(path))
    return true;
  // Create each prefix that ends before a "/", then the whole path.
  for (size_t i = 1; i < path.size(); ++i) {
    // Starting at 1 skips a leading slash, and a repeated slash gives no second prefix: "/a//b"
    // tries "/a", then the whole path.
    if (path[i] == '/' && path[i - 1] != '/') {
      const std::string prefix = path.substr(0, i);
      if (!IsFolder(prefix) && !MakeFolder(prefix))
        return false;
    }
  }
  return MakeFolder(path);
}

bool DeleteFile(const std::string& path) {
  // IsFolder follows links, so a link to a folder is refused here as well.
  if (path.empty() || IsFolder(path))
    return false;
  return unlink(path.c_str()) == 0;
}

bool DeleteFolder(const std::string& path) { return !path.empty() && rmdir(path.c_str()) == 0; }

bool RenameFile(const std::string& from, const std::string& to) {
  return !from.empty() && !to.empty() && std::rename(from.c_str(), to.c_str()) == 0;
}

std::vector<FolderEntry> ListFolder(const std::string& path) {
  std::vector<FolderEntry> entries;
  DIR* dir = opendir(path.empty() ? "." : path.c_str());
  if (dir == nullptr)
    return entries;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..")
      continue;
    FolderEntry entry;
    entry.name = name;
    // The type delivered with the entry saves a stat call; only links and unknown types need one.
    if (e->d_type == DT_DIR)
      entry.isFolder = true;
    else if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK)
      entry.isFolder = IsFolder(JoinPath(path.empty() ? "." : path, name)); // follows links, as a listing by name would
    entries.push_back(std::move(entry));
  }
  closedir(dir);
  return entries;
}

} // namespace plat
