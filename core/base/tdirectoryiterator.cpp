// Listing the entries of one disk folder, one name at a time.
#include "core/base/tdirectoryiterator.h"

#include <cstring>
#include <string>

TDirectoryIterator::TDirectoryIterator(const char* folder) { Start(folder); }

void TDirectoryIterator::Start(const char* folder) {
  m_entries.clear();
  m_next = 0;
  m_running = false;
  if (!folder) return;
  // The whole folder text: a cut-off name would list some other folder.
  std::string path(*folder ? folder : "/");
  m_entries = plat::ListFolder(path);
  m_running = true;
}

bool TDirectoryIterator::Next(TString& name, bool* isFolder) {
  while (m_running && m_next < m_entries.size()) {
    const plat::FolderEntry& entry = m_entries[m_next++];
    if (entry.name == "." || entry.name == "..") continue;
    if (!isFolder && entry.isFolder) continue;
    name = TString(entry.name.c_str());
    if (isFolder) *isFolder = entry.isFolder;
    return true;
  }
  Start(nullptr);
  return false;
}
