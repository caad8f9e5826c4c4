// Flat archive files ("TSPK"): mounting their members into the asset path map and reading them from a read-only mapping.
#include "core/base/tflatfilemap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/base/debuglog.h"
#include "core/base/resolvepath.h"
#include "core/base/tdirectoryiterator.h"
#include "core/base/tmemoryfile.h"
#include "platform/os/ospath.h"

namespace {

// An archive's position in this list is the index written into its members' "@index:offset,length"
// locations. Entries must therefore keep their places while such keys are in the asset path map.
std::vector<TFileMapHandler>& ArchiveList() {
  static std::vector<TFileMapHandler> archives;
  return archives;
}

struct MemberRecord {
  TString name;
  uint32_t offset;
  uint32_t length;
};

// Assembling the value byte by byte makes it independent of the host's byte order and alignment:
// 01 02 00 00 reads as 1 + 2 * 256 = 513.
uint32_t ReadLittleEndian(const uint8_t* bytes) {
  return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}

// A member key that would stand in for a raw disk path or a file of the user's folders is not an asset.
bool IsPrefixedKey(const TString& key) { return HasFolderPrefix(key) || strncmp(key.CStr(), "::", 2) == 0; }

// Reads the directory; false when a record is cut short or a member lies outside the file.
bool ReadDirectory(TFile& file, const TString& path, std::vector<MemberRecord>& members) {
  uint8_t word[4];
  if (file.Read(word, 4) != 4) {
    DebugLog("Flat file %s refused: no member count", path.CStr());
    return false;
  }
  int32_t count = int32_t(ReadLittleEndian(word));
  uint64_t fileSize = uint64_t(file.Length());
  for (int32_t i = 0; i < count; ++i) {
    uint8_t nameLength = 0;
    // The length is a single byte, so 255 is the longest name and always fits. The name is not
    // terminated in the buffer, which is why its length is passed to TString below.
    char name[256];
    uint8_t numbers[8];
    if (file.Read(&nameLength, 1) != 1 || file.Read(name, nameLength) != nameLength || file.Read(numbers, 8) != 8) {
      DebugLog("Flat file %s refused: directory cut short at member %d of %d", path.CStr(), int(i), int(count));
      return false;
    }
    MemberRecord member{TString(name, nameLength), ReadLittleEndian(numbers), ReadLittleEndian(numbers + 4)};
    // The sum is made in 64 bits. In 32 bits an offset of 0xFFFFFFFF with length 2 would wrap to 1
    // and pass the check.
    if (uint64_t(member.offset) + member.length > fileSize) {
      DebugLog("Flat file %s refused: member %s lies outside the file", path.CStr(), member.name.CStr());
      return false;
    }
    members.push_back(member);
  }
  return true;
}

// The decimal number at text, up to stop; false when there is no number or stop does not follow.
bool ParseNumber(const char*& text, char stop, unsigned long long& value) {
  char* end = nullptr;
  // strtoull itself would skip leading spaces and accept a sign, so the first character must be a
  // digit.
  if (*text < '0' || *text > '9') return false;
  value = strtoull(text, &end, 10);
  if (*end != stop) return false;
  // Steps over the separator so the next call starts at the next number, but stays on the
  // terminator when stop is 0. Three calls on "3:128,64" give 3, 128 and 64.
  text = end + (stop ? 1 : 0);
  return true;
}

}  // namespace

bool TFileMapData::Open(const TString& path) {
  Close();
  std::string name = path.CStr();
  if (name.compare(0, 2, "::") == 0) name.erase(0, 2);
  std::string full = plat::FullPath(name);
  if (full.empty()) return false;
  return m_map.Open(full);
}

TFileMapHandler::TFileMapHandler() : m_data(std::make_shared<TFileMapData>()) {}

bool TFileMapHandler::Open(const TString& path) {
  m_path = path;
  return m_data->Open(path);
}

void TFileMapHandler::Close() { m_data->Close(); }

bool TFlatFileMap::Open(const TString& location, int mode) {
  Close();
  const char* text = location.CStr();
  if (*text != '@') return false;
  ++text;
  unsigned long long index = 0, offset = 0, length = 0;
  const char* at = text;
  bool indexRead = ParseNumber(at, ':', index);
  const std::vector<TFileMapHandler>& archives = ArchiveList();
  if (!indexRead || index >= archives.size()) return false;
  const TFileMapHandler& archive = archives[size_t(index)];
  // An archive whose mapping failed still has its list entry and its keys, so a member of it is
  // turned away here.
  if (!archive.GetData()) {
    DebugLog("error reading %s from flat file", location.CStr());
    return false;
  }
  if (!ParseNumber(at, ',', offset) || !ParseNumber(at, 0, length)) return false;
  if (offset + length > archive.GetSize()) {
    // Only a stale key of an archive that changed under it can point here.
    DebugLog("error reading %s from flat file", location.CStr());
    return false;
  }
  // m_address is a bare pointer into the mapping, so this shared reference must be held for as
  // long as the address is used.
  m_view = archive.GetShared();
  m_address = archive.GetData() + offset;
  m_length = uint32_t(length);
  m_position = 0;
  m_mode = mode;
  m_eof = false;
  return true;
}

void TFlatFileMap::Close() {
  m_address = nullptr;
  m_length = 0;
  m_position = 0;
  m_eof = true;
  m_view.reset();
}

void TFlatFileMap::Unget() {
  Seek(-1, kSeekCurrent);
  m_eof = false;
}

void TFlatFileMap::Seek(int offset, int origin) {
  uint32_t target;
  if (!SeekInBlock(m_position, m_length, offset, origin, target)) return;
  if (target > m_length) {
    m_position = m_length;  // the end flag stays as it was
  } else {
    m_position = target;
    m_eof = false;
  }
}

int TFlatFileMap::Length() { return int(m_length); }

int TFlatFileMap::Tell() { return int(m_position); }

int TFlatFileMap::Read(void* buffer, int count) {
  if (!buffer || count <= 0 || !m_address) return 0;
  // This relies on m_position not exceeding m_length, which Seek upholds by clamping; otherwise
  // the unsigned subtraction would wrap to a huge count. With 10 bytes left, asking for 10 leaves
  // the end flag alone, while asking for 11 sets it and cuts the request to 10.
  uint32_t left = m_length - m_position;
  uint32_t wanted = uint32_t(count);
  if (wanted > left) {
    m_eof = true;
    wanted = left;
  }
  return int(ReadFromBlock(m_address, m_length, m_position, buffer, wanted, m_mode == kFileReadText));
}

int TFlatFileMap::Write(const void*, int) { return 0; }

bool TFlatFileMap::Eof() { return m_eof; }

void LoadFlatFilesInFolder(const TString& folder) {
  std::vector<TString> names;
  TDirectoryIterator listing(folder.CStr());
  TString name;
  while (listing.Next(name, nullptr))
    if (name.Find(".tsp") >= 0) names.push_back(name);
  // Sorting makes the mount order independent of the order in which the folder is listed. It
  // matters when two archives hold the same member: only loose files block an entry, so the
  // archive later in name order sets the key last.
  std::sort(names.begin(), names.end());
  for (const TString& archive : names) LoadFlatFile(TString("::") + folder + "/" + archive);
}

bool LoadFlatFile(const TString& path) {
  std::vector<TFileMapHandler>& archives = ArchiveList();
  // One past the end stands for a new archive. A path already in the list gives its existing index
  // instead, so a re-mount reuses the slot.
  size_t index = archives.size();
  for (size_t i = 0; i < archives.size(); ++i)
    if (archives[i].GetPath() == path) index = i;

  TFile file;
  if (!file.Open(path, kFileReadBinary)) return false;
  char magic[4];
  if (file.Read(magic, 4) != 4 || memcmp(magic, "TSPK", 4) != 0) return false;
  std::vector<MemberRecord> members;
  // The whole directory is read and checked before the first key is set, so a refused archive
  // leaves the asset path map and the archive list untouched.
  if (!ReadDirectory(file, path, members)) return false;

  // A re-mount replaces the record; readers of the old mapping keep it until they close.
  TFileMapHandler handler;
  if (!handler.Open(path)) DebugLog("Failed to open flat file %s", path.CStr());

  for (MemberRecord& member : members) {
    TString key = member.name;
    key.ToLower();
    if (IsPrefixedKey(key)) {
      DebugLog("Flat file %s: member %s skipped, not an asset name", path.CStr(), member.name.CStr());
      continue;
    }
    TString existing = FindAssetPath(key);
    if (existing.Length() > 0 && IsDiskLocation(existing)) continue;  // loose files win
    // A member at offset 128 with length 64 in archive 2 becomes "@2:128,64", the form
    // TFlatFileMap::Open parses.
    SetAssetPath(key, TString::Format("@%d:%ld,%ld", int(index), long(member.offset), long(member.length)));
  }
  // The keys set above already carry this index, so the handler has to land in exactly that place.
  if (index == archives.size())
    archives.push_back(handler);
  else
    archives[index] = handler;
  return true;
}

size_t GetFlatFileCount() { return ArchiveList().size(); }

void UnmountFlatFiles() { ArchiveList().clear(); }
