// Script files read through the framework's file layer (path map, prefixes, archives, memory files).
#include "core/script/scriptfilehooks.h"

#include "core/base/tfile.h"
#include "core/script/lua/lauxlib.h"

namespace {

// Points at string literals only, so the text ErrorText returns outlives the file.
const char* lastError = "";

void* Open(const char* name, int mode)
{
  TFile* file = FileOpen(name, mode == 1 ? kFileReadText : kFileReadBinary);
  lastError = file ? "" : "not found";
  return file;
}

void Close(void* file)
{
  FileClose(static_cast<TFile*>(file));
}

size_t Read(void* file, void* dest, size_t size)
{
  // FileRead counts in int, which a request of 0x80000000 bytes would not fit, so anything above
  // 0x40000000 is cut to that and comes back as a short read.
  const int count = size > 0x40000000u ? 0x40000000 : static_cast<int>(size);
  const int got = FileRead(static_cast<TFile*>(file), dest, count);
  // A negative count becomes 0 here; a failure shows only through Error.
  return got > 0 ? static_cast<size_t>(got) : 0;
}

int GetChar(void* file)
{
  return FileGetChar(static_cast<TFile*>(file));
}

void UngetChar(void* file, int c)
{
  // FileUngetChar takes no character, so c only tells whether one was read; a negative c, the end
  // of the file, leaves nothing to put back.
  if (c >= 0)
    FileUngetChar(static_cast<TFile*>(file));
}

int Eof(void* file)
{
  return FileEof(static_cast<TFile*>(file));
}

int Error(void* file)
{
  const int broken = FileError(static_cast<TFile*>(file));
  if (broken)
    lastError = "read error";
  return broken;
}

const char* ErrorText()
{
  return lastError;
}

const luaL_FileHooks kFrameworkFiles = {Open, Close, Read, GetChar, UngetChar, Eof, Error, ErrorText};

} // namespace

void InstallScriptFileHooks()
{
  luaL_setfilehooks(&kFrameworkFiles);
}
