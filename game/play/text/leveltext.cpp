// The line reader and field cutters shared by the level, tutorial and text-form dialog files.
#include "game/play/text/leveltext.h"

#include <cstdarg>
#include <cstring>

#include "core/base/debuglog.h"

bool IsAtFileEnd(TFile* file)
{
  if (!file) return true;
  unsigned char byte = 0;
  if (file->Read(&byte, 1) != 1) return true;
  file->Unget();
  return false;
}

bool ReadLine(TFile* file, char* buffer, int size)
{
  if (!buffer || size <= 0) return false;
  int stored = 0;
  if (file) {
    while (stored < size - 1) {
      char byte = 0;
      if (file->Read(&byte, 1) != 1) break;
      if (byte == '\n') break;
      buffer[stored++] = byte;
    }
  }
  if (stored > 0 && buffer[stored - 1] == '\r') --stored;
  buffer[stored] = 0;
  return !IsAtFileEnd(file);
}

char* CutToken(char** cursor, char delimiter)
{
  char* at = *cursor;
  while (*at == ' ') ++at;
  char* end = std::strchr(at, delimiter);
  if (!end || delimiter == 0) {
    *cursor = at;
    return at;
  }
  *end = 0;
  *cursor = end + 1;
  return at;
}

char* CutCommaToken(char** cursor) { return CutToken(cursor, ','); }

std::vector<TString> SplitString(const TString& text, char delimiter)
{
  std::vector<TString> pieces;
  const char* rest = text.CStr();
  const char* end = rest + text.Length();
  while (rest < end) {
    const char* at = static_cast<const char*>(std::memchr(rest, delimiter, static_cast<size_t>(end - rest)));
    const char* pieceEnd = at ? at : end;
    if (pieceEnd > rest) pieces.emplace_back(rest, static_cast<int>(pieceEnd - rest));
    if (!at) break;
    rest = at + 1;
  }
  return pieces;
}

bool BoundToRange(int& value, int low, int high)
{
  const int bounded = value < low ? low : value > high ? high : value;
  const bool changed = bounded != value;
  value = bounded;
  return changed;
}

std::vector<TString> SplitFields(const TString& text, char delimiter)
{
  std::vector<TString> fields;
  if (text.Length() == 0) return fields;
  const char* rest = text.CStr();
  const char* end = rest + text.Length();
  for (;;) {
    const char* at = static_cast<const char*>(std::memchr(rest, delimiter, static_cast<size_t>(end - rest)));
    const char* fieldEnd = at ? at : end;
    fields.emplace_back(rest, static_cast<int>(fieldEnd - rest));
    if (!at) break;
    rest = at + 1;
  }
  return fields;
}

bool TLevelTextFile::Open(const TString& name)
{
  Close();
  name_ = name;
  line_ = 0;
  file_ = FileOpen(name.CStr(), kFileReadText);
  return file_ != nullptr;
}

void TLevelTextFile::Close()
{
  if (file_) FileClose(file_);
  file_ = nullptr;
}

bool TLevelTextFile::NextRaw(char* buffer)
{
  ++line_;
  return ReadLine(file_, buffer, lineSize_);
}

bool TLevelTextFile::Next(TString& line)
{
  std::vector<char> buffer(static_cast<size_t>(lineSize_));
  const bool more = NextRaw(buffer.data());
  line = buffer.data();
  return more;
}

void TLevelTextFile::Report(const char* format, ...)
{
  va_list args;
  va_start(args, format);
  const TString message = TString::VFormat(format, args);
  va_end(args);
  DebugLog("%s(%d): %s", name_.CStr(), line_, message.CStr());
}
