// Run-time libraries through dlopen, always with an absolute path so no search path is consulted.
#include "platform/os/oslibrary.h"

#include "platform/os/ospath.h"

#include <dlfcn.h>
#include <utility>

namespace plat {

// Turns a bare library name into an absolute path, loads that file with dlopen and looks up
// symbols in it. Open builds the path through LibraryPathFor and passes it to OpenPath, which
// checks the file and loads it. A Library owns its handle: Close gives it back, and a move hands
// it over and leaves the source closed. The path and error texts survive Close, so a failed load
// can still be reported.
std::string LibraryFileName(const std::string& name) {
  // The name must be longer than the extension, so a bare ".dll" stays as it is.
  if (name.size() > 4) {
    const std::string ext = name.substr(name.size() - 4);
    if (ext[0] == '.' && (ext[1] == 'd' || ext[1] == 'D') && (ext[2] == 'l' || ext[2] == 'L') &&
        (ext[3] == 'l' || ext[3] == 'L'))
      return name.substr(0, name.size() - 4) + ".so";
  }
  return name;
}

std::string LibraryPathFor(const std::string& name, const std::string& folder) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\\') != std::string::npos || name.find('\0') != std::string::npos)
    return "";
  const std::string base = folder.empty() ? ExecutableFolder() : FullPath(folder);
  if (base.empty() || base[0] != '/')
    return "";
  return JoinPath(base, LibraryFileName(name));
}

Library::Library(Library&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), path_(std::move(other.path_)), error_(std::move(other.error_)) {}

Library& Library::operator=(Library&& other) noexcept {
  if (this != &other) {
    // The handle held so far has to be closed before it is overwritten, or its dlopen reference
    // would leak.
    Close();
    handle_ = std::exchange(other.handle_, nullptr);
    path_ = std::move(other.path_);
    error_ = std::move(other.error_);
  }
  return *this;
}

bool Library::Open(const std::string& name, const std::string& folder) {
  Close();
  path_ = LibraryPathFor(name, folder);
  if (path_.empty()) {
    error_ = "refused library name: " + name;
    return false;
  }
  return OpenPath(path_);
}

bool Library::OpenPath(const std::string& path) {
  Close();
  path_ = FullPath(path);
  // dlopen searches only for names without a "/"; an absolute path never reaches the search.
  if (path_.empty() || path_[0] != '/' || path_.back() == '/') {
    error_ = "no library path: " + path;
    return false;
  }
  if (!IsRegularFile(path_)) {
    error_ = "no library file: " + path_;
    return false;
  }
  // Clears any older error, so the text read after a failure belongs to this dlopen.
  dlerror();
  // RTLD_NOW resolves undefined functions here, so a library missing one fails to open instead of
  // failing at a later call. RTLD_LOCAL keeps its symbols out of the lookup for libraries loaded
  // afterwards.
  handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* e = dlerror();
    error_ = e != nullptr ? e : "dlopen failed";
    return false;
  }
  error_.clear();
  return true;
}

void Library::Close() {
  if (handle_ != nullptr) {
    dlclose(handle_);
    handle_ = nullptr;
  }
}

void* Library::Symbol(const std::string& name) const {
  if (handle_ == nullptr || name.empty())
    return nullptr;
  dlerror();
  void* p = dlsym(handle_, name.c_str());
  if (p == nullptr) {
    const char* e = dlerror();
    error_ = e != nullptr ? e : "symbol not found: " + name;
  }
  return p;
}

} // namespace plat
