// Shared libraries loaded at run time from named folders only, never from a search path.
#pragma once

#include <string>

namespace plat {

// "x.dll" (any case of ".dll") becomes "x.so"; other names stay as they are.
std::string LibraryFileName(const std::string& name);

// The absolute path a library name is loaded from: folder (the executable's folder when
// empty) + LibraryFileName(name). "" when name is empty, ".", "..", or holds "/" or "\\".
std::string LibraryPathFor(const std::string& name, const std::string& folder = "");

class Library {
public:
  Library() = default;
  ~Library() { Close(); }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  Library(Library&& other) noexcept;
  Library& operator=(Library&& other) noexcept;

  // Loads name (see LibraryPathFor) from folder or beside the executable.
  bool Open(const std::string& name, const std::string& folder = "");
  // Loads the file at path exactly (a relative path is taken from the current folder).
  bool OpenPath(const std::string& path);
  void Close();
  bool IsOpen() const { return handle_ != nullptr; }
  // Address of an exported symbol, null when closed or missing.
  void* Symbol(const std::string& name) const;
  // The absolute path that was loaded (or tried), and the last failure text.
  const std::string& Path() const { return path_; }
  const std::string& Error() const { return error_; }

  template <typename Fn>
  Fn SymbolAs(const std::string& name) const {
    return reinterpret_cast<Fn>(Symbol(name));
  }

private:
  void* handle_ = nullptr;
  std::string path_;
  mutable std::string error_;
};

} // namespace plat
