// Flat archive files ("TSPK"): mounting their members into the asset path map and reading them from a read-only mapping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/base/tfile.h"
#include "platform/os/osfile.h"

// One read-only mapping of a whole archive.
class TFileMapData {
 public:
  // Drops a leading "::" and maps the file; false leaves the object closed.
  bool Open(const TString& path);
  void Close() { m_map.Close(); }
  const uint8_t* Data() const { return m_map.IsOpen() ? m_map.Data() : nullptr; }
  size_t Size() const { return m_map.IsOpen() ? m_map.Size() : 0; }

 private:
  plat::MappedFile m_map;
};

// A mounted archive: its path and its (shared) mapping.
class TFileMapHandler {
 public:
  TFileMapHandler();
  virtual ~TFileMapHandler() = default;

  bool Open(const TString& path);
  void Close();
  const uint8_t* GetData() const { return m_data->Data(); }
  size_t GetSize() const { return m_data->Size(); }
  const TString& GetPath() const { return m_path; }
  const std::shared_ptr<TFileMapData>& GetShared() const { return m_data; }

 private:
  std::shared_ptr<TFileMapData> m_data;
  TString m_path;
};

// The body of an open archive member ("@index:offset,length"); text mode drops carriage returns.
// It keeps the archive's mapping alive while open, so a re-mounted archive never pulls the
// bytes away from a reader.
class TFlatFileMap : public TFileData {
 public:
  bool Open(const TString& location, int mode) override;
  void Close() override;
  void Unget() override;
  void Seek(int offset, int origin) override;
  int Length() override;
  int Tell() override;
  // Asking for more than is left sets the end flag; reading exactly to the end does not.
  int Read(void* buffer, int count) override;
  int Write(const void* buffer, int count) override;  // stores nothing
  bool Eof() override;

 private:
  int m_mode = 0;
  const uint8_t* m_address = nullptr;
  uint32_t m_length = 0;
  uint32_t m_position = 0;
  bool m_eof = false;
  std::shared_ptr<TFileMapData> m_view;
};

// Mounts every file of the folder whose name contains ".tsp", in ascending name order.
void LoadFlatFilesInFolder(const TString& folder);
// Mounts one archive; true when its directory was entered. A damaged archive (a member outside
// the file, a directory cut short) is refused whole with a log line. Members never replace
// loose files already in the map.
bool LoadFlatFile(const TString& path);
// The number of archives in the list (mounted or not).
size_t GetFlatFileCount();
// Forgets every archive (shut-down and tests); open members keep their mapping until closed.
void UnmountFlatFiles();
