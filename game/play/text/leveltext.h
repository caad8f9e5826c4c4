// The line reader and field cutters shared by the level, tutorial and text-form dialog files.
#pragma once

#include <vector>

#include "core/base/tfile.h"
#include "core/base/tstring.h"

// Reads one line (without its line feed, and without a carriage return before it) into buffer,
// at most size - 1 bytes; the rest of a longer line is the next line. True when more of the
// file follows this line. The end is found by trying to read one byte further, so a disk file and
// an archive member agree: a final line feed ends the file, it does not start an empty last line.
bool ReadLine(TFile* file, char* buffer, int size);

// True when nothing more can be read from the file (a null file is at its end).
bool IsAtFileEnd(TFile* file);

// Skips blanks, cuts the text at the first delimiter (made a zero) and moves the cursor past it.
// Without a delimiter the rest is answered and the cursor stays, so the last token repeats.
char* CutToken(char** cursor, char delimiter);
char* CutCommaToken(char** cursor);

// The non-empty pieces of text between delimiters, in order.
std::vector<TString> SplitString(const TString& text, char delimiter);
// Every piece between delimiters, empty ones too, so a field keeps its place; the empty text gives
// no piece.
std::vector<TString> SplitFields(const TString& text, char delimiter);

// Positions and sizes in tutorial and dialog files are screen pixels; one beyond this many is a
// slip of the pen, and bounding it at reading keeps every sum made with it from overflowing.
constexpr int kMaxFilePixels = 16384;
// Bounds value to low..high; true when it had to be changed.
bool BoundToRange(int& value, int low, int high);

// One level file open for reading, with its name and the number of the line last read, so that
// log lines can name the place as a compiler does.
class TLevelTextFile {
 public:
  static constexpr int kLineSize = 1024;

  // A file form may allow longer lines than the level files' kLineSize.
  explicit TLevelTextFile(int lineSize = kLineSize) : lineSize_(lineSize < 2 ? 2 : lineSize) {}
  TLevelTextFile(const TLevelTextFile&) = delete;
  TLevelTextFile& operator=(const TLevelTextFile&) = delete;
  // False (and nothing logged) when the file does not open.
  bool Open(const TString& name);
  void Close();
  ~TLevelTextFile() { Close(); }

  bool IsOpen() const { return file_ != nullptr; }
  bool AtEnd() { return IsAtFileEnd(file_); }
  // The next line as text; the answer tells whether more follows it.
  bool Next(TString& line);
  // The next line in the buffer (LineSize() bytes), for cutting in place.
  bool NextRaw(char* buffer);
  // "name(line): message", logged.
  void Report(const char* format, ...) __attribute__((format(printf, 2, 3)));
  const TString& Name() const { return name_; }
  int LineNumber() const { return line_; }
  int LineSize() const { return lineSize_; }

 private:
  TFile* file_ = nullptr;
  TString name_;
  int line_ = 0;
  int lineSize_;
};
