// Files by logical name: the abstract body of an open file, the file handle and the plain handle functions.
#include "core/base/tfile.h"

#include <cstring>
#include <string>

#include "core/base/debuglog.h"
#include "core/base/resolvepath.h"
#include "core/base/tdiskfiledata.h"
#include "core/base/tflatfilemap.h"
#include "core/base/tmemoryfile.h"
#include "platform/os/ospath.h"

namespace {

// Creates every missing folder between base and the file, outermost first.
void CreateFoldersBelow(const std::string& base, const std::string& path) {
  // The search starts past the slash that follows base, so base itself is not created here. With
  // base "/u" and path "/u/a/b/f.txt" the loop makes "/u/a" and then "/u/a/b"; the last part has
  // no slash after it and is left as the file name.
  size_t at = base.size() + 1;
  while ((at = path.find('/', at)) != std::string::npos) {
    std::string folder = path.substr(0, at);
    if (!plat::CanReadWrite(folder)) plat::MakeFolder(folder);
    ++at;
  }
}

void CreateFoldersForWrite(const TString& location) {
  std::string path = location.CStr();
  for (const TString& folder : {GetUserFolder(), GetCommonFolder()}) {
    std::string base = folder.CStr();
    // The test for a slash right after the base keeps "/user2/x" from counting as inside "/user".
    // An unset, empty base would otherwise match every absolute path.
    if (!base.empty() && path.size() > base.size() && path.compare(0, base.size(), base) == 0 &&
        path[base.size()] == '/') {
      CreateFoldersBelow(base, path);
      return;
    }
  }
}

}  // namespace

TFile::TFile() = default;

TFile::~TFile() = default;

bool TFile::Open(const TString& name, int mode) {
  Close();
  bool writing = mode >= kFileWriteBinary;
  // Only prefixed names (also behind "assets/") can be written through, so no write needs "..".
  if (writing && HasParentComponent(name)) {
    DebugLog("Refused to write %s: the name leaves its folder", name.CStr());
    return false;
  }
  TString location = ResolvePath(name, !writing);
  if (location.Length() == 0) return false;

  std::unique_ptr<TFileData> body;
  // The first character of the resolved location picks the body: "@" an archive member, "&" a
  // memory block, anything else a disk file. Folders are created only for the disk case.
  if (location.CharAt(0) == '@') {
    body = std::make_unique<TFlatFileMap>();
  } else if (location.CharAt(0) == '&') {
    body = std::make_unique<TMemoryFile>();
  } else {
    if (writing) CreateFoldersForWrite(location);
    body = std::make_unique<TDiskFileData>();
  }
  // The body is handed over only once its own Open succeeds. On failure it is destroyed here and
  // the handle stays closed, because Close already ran at the top.
  if (!body->Open(location, mode)) return false;
  m_data = std::move(body);
  return true;
}

void TFile::Close() { m_data.reset(); }

void TFile::Seek(int offset, int origin) {
  if (m_data) m_data->Seek(offset, origin);
}

int TFile::Length() { return m_data ? m_data->Length() : 0; }

int TFile::Tell() { return m_data ? m_data->Tell() : -1; }

int TFile::Read(void* buffer, int count) { return m_data ? m_data->Read(buffer, count) : 0; }

int TFile::Write(const void* buffer, int count) { return m_data ? m_data->Write(buffer, count) : 0; }

void TFile::Unget() {
  if (m_data) m_data->Unget();
}

bool TFile::Eof() { return m_data ? m_data->Eof() : true; }

TFile* FileOpen(const char* name, int mode) {
  if (!name) return nullptr;
  TFile* file = new TFile;
  if (!file->Open(name, mode)) {
    delete file;
    return nullptr;
  }
  return file;
}

void FileClose(TFile* file) { delete file; }

void FileSeek(TFile* file, int offset, int origin) {
  if (file) file->Seek(offset, origin);
}

int FileTell(TFile* file) { return file ? file->Tell() : -1; }

int FileRead(TFile* file, void* buffer, int count) { return file ? file->Read(buffer, count) : 0; }

int FileWrite(TFile* file, const void* buffer, int count) { return file ? file->Write(buffer, count) : 0; }

int FileEof(TFile* file) { return !file || file->Eof() ? 1 : 0; }

int FileGetChar(TFile* file) {
  // The byte is read as unsigned so that 0xFF comes back as 255 and cannot be mistaken for the -1
  // that marks the end.
  if (!file || file->Eof()) return -1;
  unsigned char byte = 0;
  return file->Read(&byte, 1) == 1 ? int(byte) : -1;
}

void FileUngetChar(TFile* file) {
  if (file) file->Unget();
}

int FileError(TFile* file) { return !file || !file->IsOpen() ? 1 : 0; }

char* FileReadLine(TFile* file, char* buffer, int size) {
  if (!buffer || size <= 0) return nullptr;
  int stored = 0;
  // One place is kept back for the terminator, so a size of 1 stores nothing. A line longer than
  // the buffer is continued by the next call, and a "\r\n" pair that reaches this loop ends one
  // line at "\r" and yields a second line holding only "\n".
  while (stored < size - 1) {
    char byte = 0;
    if (FileRead(file, &byte, 1) != 1) break;
    buffer[stored++] = byte;
    if (byte == '\n' || byte == '\r') break;
  }
  buffer[stored] = 0;
  // A last line without a line break still counts as a line.
  if (stored == 0 && FileEof(file)) return nullptr;
  return buffer + stored;
}
