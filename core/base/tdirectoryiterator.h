// Listing the entries of one disk folder, one name at a time.
#pragma once

#include <cstddef>
#include <vector>

#include "core/base/tstring.h"
#include "platform/os/ospath.h"

class TDirectoryIterator {
 public:
  explicit TDirectoryIterator(const char* folder = nullptr);
  TDirectoryIterator(const TDirectoryIterator&) = delete;
  TDirectoryIterator& operator=(const TDirectoryIterator&) = delete;

  // Ends a running listing; with a folder starts a new one (an empty folder lists the root).
  void Start(const char* folder);
  // The next entry's name; without a flag pointer folders are skipped. "." and ".." never come.
  bool Next(TString& name, bool* isFolder);

 private:
  std::vector<plat::FolderEntry> m_entries;
  size_t m_next = 0;
  bool m_running = false;
};
