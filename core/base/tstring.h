// TString: the framework's copy-on-write 8-bit (UTF-8) string, with UTF-8 helpers and collation.
#pragma once

#include <cstdarg>
#include <cstdint>

// The shared body of a TString. Reference counts are plain integers: strings are main-thread only.
struct TStringBody {
  char* text;         // zero-terminated, owned by the body
  int32_t refCount;   // number of TString values pointing here
  uint32_t capacity;  // bytes in text, terminator included
};

class TString {
 public:
  // Search and replace option bits.
  enum : int {
    kIgnoreCase = 1,  // ASCII letters only
    kAll = 2,         // every occurrence (Replace only)
    kBackward = 4,    // start counts back from the last possible position
  };

  // A collation function orders two zero-terminated UTF-8 texts by the sign of its result.
  using CollateFunc = int (*)(const char* a, const char* b);
  // Asked once, on the first comparison that finds no collation function installed.
  using CollateLoader = CollateFunc (*)();

  // Lifetime and sharing.
  TString() noexcept : body_(nullptr) {}  // ConstructEmpty: null body
  TString(const char* text);              // NOLINT: implicit by design; null gives a 16-byte ""
  TString(const char* bytes, int n);      // ConstructFromChars: n bytes, an embedded zero ends early
  TString(const TString& other) noexcept; // ConstructCopy: shares the body
  TString(TString&& other) noexcept : body_(other.body_) { other.body_ = nullptr; }
  ~TString();

  TString& Assign(const TString& other);
  TString& AssignText(const char* text);
  TString& AssignChars(const char* bytes, int n);
  TString& operator=(const TString& other) { return Assign(other); }
  TString& operator=(TString&& other) noexcept;
  TString& operator=(const char* text) { return AssignText(text); }

  // Replaces the body by a fresh unshared one of capacity max(n, 16), keeping the text.
  void Reserve(int n);

  // Reading.
  int Length() const;
  const char* CStr() const;  // never null
  char CharAt(int i) const;  // 0 outside the text
  int ToInt() const;
  float ToFloat() const;
  int Capacity() const { return body_ ? static_cast<int>(body_->capacity) : 0; }

  // Searching: index or -1.
  int Find(const TString& needle, int flags = 0, int start = 0) const;
  int FindChar(char c, int flags = 0, int start = 0) const;

  // Changing in place (a shared body is copied first).
  TString& Append(const TString& other);
  TString& AppendChars(const char* bytes, int n);
  TString& AppendChar(char c);
  TString& operator+=(const TString& other) { return Append(other); }
  TString& operator+=(char c) { return AppendChar(c); }
  // Copies count bytes to position (-1: the end) and returns position + count. Without terminate the
  // caller terminates before the text is read as a string.
  int WriteAt(int position, const char* bytes, int count, bool terminate);
  // Inserted text is never searched again. An empty from with kAll is refused (it would match
  // forever); with kAll | kBackward each further match lies before the previous one.
  TString& Replace(const TString& from, const TString& to, int flags = 0, int start = 0);
  // A count of -1, or one past the end, erases to the end.
  TString& Erase(int start, int count = -1);
  TString& ToLower();
  TString& Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Producing new strings.
  static TString Concat(const TString& a, const TString& b);
  static TString ConcatChar(const TString& a, char c);
  TString Substr(int start, int count = -1) const;
  static TString Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
  static TString VFormat(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
  static TString FromCodePoint(uint32_t codePoint);

  // Comparing.
  signed char Compare(const TString& other) const;
  bool Equals(const TString& other) const { return Compare(other) == 0; }
  bool Less(const TString& other) const { return Compare(other) < 0; }
  bool operator==(const TString& other) const { return Equals(other); }
  bool operator!=(const TString& other) const { return !Equals(other); }
  bool operator<(const TString& other) const { return Less(other); }

  // Collation used by every comparison. Install it before the first comparison: maps keyed by
  // TString would otherwise hold keys in an order that no longer matches.
  static void SetCollation(CollateFunc compare);
  static void SetCollationLoader(CollateLoader loader);
  static CollateFunc GetCollation();

 private:
  explicit TString(TStringBody* body) noexcept : body_(body) {}
  static TStringBody* NewBody(uint32_t capacity);
  static void Release(TStringBody* body);
  // Makes the body private and able to hold minCapacity bytes (exact growth).
  void MakeWritable(uint32_t minCapacity);

  TStringBody* body_;
};

TString operator+(const TString& a, const TString& b);
TString operator+(const TString& a, char c);
bool StringNotEqual(const TString& a, const TString& b);

// Orders two texts through the installed collation, else by unsigned bytes (-1, 0, 1).
int CompareTextCollated(const char* a, const char* b);

// Writes the UTF-8 form of codePoint to out (room for 4 bytes) and returns its length; 0 when
// refused (surrogates, U+FEFF, U+FFFE, U+FFFF, above U+10FFFF).
int EncodeUtf8(uint32_t codePoint, char* out);

// Decodes the sequence at bytes; 0 for the end of text or an invalid sequence (bad continuation,
// overlong form, surrogate, above U+10FFFF). When length is given it receives how far to advance:
// the sequence length, or for an invalid sequence the bytes up to the first one that does not
// belong to it (at least 1, and 0 at the end of text), so a caller never steps over a terminator.
uint32_t DecodeUtf8(const char* bytes, int* length = nullptr);
