// TString: copy-on-write bodies, search, replace, formatting, UTF-8 and collation.
#include "core/base/tstring.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Stands in for a null body in CStr(), so callers get a valid zero-terminated text without an
// allocation.
const char kEmptyText[] = "";

constexpr uint32_t kMinCapacity = 16;

// Callers pass sums that include the terminator: 5 becomes 16, while 40 stays 40.
uint32_t AtLeastMin(uint64_t capacity) {
  return capacity < kMinCapacity ? kMinCapacity : static_cast<uint32_t>(capacity);
}

// The default locale's toupper/tolower fold ASCII letters only; doing it here keeps the result
// independent of whatever locale the process runs under.
inline unsigned char UpperAscii(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }
inline unsigned char LowerAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Does no bounds check of its own: the caller must keep text + n inside the text. With n of 0 it
// matches at once, and bytes outside ASCII must be equal even when case is ignored.
bool MatchAt(const char* text, const char* needle, int n, bool ignoreCase) {
  for (int i = 0; i < n; ++i) {
    unsigned char a = static_cast<unsigned char>(text[i]);
    unsigned char b = static_cast<unsigned char>(needle[i]);
    if (ignoreCase) {
      a = UpperAscii(a);
      b = UpperAscii(b);
    }
    if (a != b) return false;
  }
  return true;
}

// The search both Find and FindChar share. L is the text length, n the needle length.
int SearchText(const char* text, int L, const char* needle, int n, int flags, int start) {
  // The unsigned comparison also turns away a negative start. A start equal to L fails too, so
  // nothing is ever found in an empty text, not even an empty needle.
  if (static_cast<unsigned>(start) >= static_cast<unsigned>(L)) return -1;
  const bool ignoreCase = (flags & TString::kIgnoreCase) != 0;
  if (flags & TString::kBackward) {
    // In a text of 5 with a needle of 2, start 0 tries position 3 first and start 1 tries position
    // 2. A needle that does not fit makes this negative, and the loop is never entered.
    int first = L - n - start;
    if (n == 0 && first >= L) return -1;  // the first candidate is the terminator
    for (int pos = first; pos >= 0; --pos) {
      if (MatchAt(text + pos, needle, n, ignoreCase)) return pos;
    }
    return -1;
  }
  for (int pos = start; pos <= L - n; ++pos) {
    if (MatchAt(text + pos, needle, n, ignoreCase)) return pos;
  }
  return -1;
}

// While this is null, CompareTextCollated orders by bytes.
TString::CollateFunc gCollate = nullptr;
TString::CollateLoader gCollateLoader = nullptr;
// Set once a function was installed or the loader was asked, even if that gave null, so a null
// gCollate alone does not cause another load.
bool gCollateAsked = false;

}  // namespace

// ---- bodies ----

TStringBody* TString::NewBody(uint32_t capacity) {
  // The new body carries one reference, which belongs to the caller: it must end up in a TString
  // or be passed to Release.
  TStringBody* body = new TStringBody;
  // Zero-filled so that the last byte of every buffer stays a terminator: WriteAt never writes
  // there, so even a token built without termination cannot run off the end.
  body->text = new char[capacity]();
  body->refCount = 1;
  body->capacity = capacity;
  return body;
}

// Drops one reference and frees the body with the last one. The caller's pointer may dangle
// afterwards, so it has to be replaced or abandoned at once.
void TString::Release(TStringBody* body) {
  if (body && --body->refCount == 0) {
    delete[] body->text;
    delete body;
  }
}

// Every in-place change goes through here or repeats its test, because writing to a body with more
// than one reference would change the other strings too. Only the text up to its first zero is
// carried over to a new body. Pointers from an earlier CStr() may be invalid afterwards.
void TString::MakeWritable(uint32_t minCapacity) {
  if (!body_) {
    body_ = NewBody(AtLeastMin(minCapacity));
    return;
  }
  const uint32_t length = static_cast<uint32_t>(std::strlen(body_->text));
  if (body_->refCount > 1) {
    // A shared "hello" is copied into 6 bytes when minCapacity is 0, but into 16 when it is 10,
    // since only a requested size is raised to the minimum.
    uint32_t capacity = length + 1;  // a private copy is exact
    if (capacity < minCapacity) capacity = AtLeastMin(minCapacity);
    TStringBody* copy = NewBody(capacity);
    std::memcpy(copy->text, body_->text, length + 1);
    // The count was above 1, so it cannot reach zero here and nothing needs freeing.
    --body_->refCount;
    body_ = copy;
  } else if (body_->capacity < minCapacity) {
    TStringBody* grown = NewBody(AtLeastMin(minCapacity));
    std::memcpy(grown->text, body_->text, length + 1);
    Release(body_);
    body_ = grown;
  }
}

// ---- lifetime ----

TString::TString(const char* text) {
  if (!text) {
    body_ = NewBody(kMinCapacity);
    return;
  }
  const size_t length = std::strlen(text);
  // Sized exactly, without the 16-byte minimum. Only the characters are copied, as the zero-filled
  // buffer already holds the terminator.
  body_ = NewBody(static_cast<uint32_t>(length + 1));
  std::memcpy(body_->text, text, length);
}

TString::TString(const char* bytes, int n) {
  if (n < 0 || !bytes) n = 0;
  // Room for the terminator is included: 14 bytes get a capacity of 16, and 20 bytes get 21.
  body_ = NewBody(n >= 15 ? static_cast<uint32_t>(n) + 1 : kMinCapacity);
  if (n > 0) std::memcpy(body_->text, bytes, static_cast<size_t>(n));
}

TString::TString(const TString& other) noexcept : body_(other.body_) {
  if (body_) ++body_->refCount;
}

TString::~TString() { Release(body_); }

TString& TString::Assign(const TString& other) {
  // Covers self-assignment and strings that already share a body. Without it, releasing the only
  // reference would free the body that is about to be taken over.
  if (body_ == other.body_) return *this;
  Release(body_);
  body_ = other.body_;
  if (body_) ++body_->refCount;
  return *this;
}

TString& TString::operator=(TString&& other) noexcept {
  if (this != &other) {
    Release(body_);
    body_ = other.body_;
    // The source is left with a null body, which reads as empty and can be assigned again.
    other.body_ = nullptr;
  }
  return *this;
}

// The temporary copies the text before Assign releases the old body, so text may point into this
// very string.
TString& TString::AssignText(const char* text) { return Assign(TString(text)); }

TString& TString::AssignChars(const char* bytes, int n) { return Assign(TString(bytes, n)); }

void TString::Reserve(int n) {
  uint64_t capacity = n < 0 ? 0 : static_cast<uint64_t>(n);
  size_t keep = 0;
  if (body_) {
    // The scan is bounded by the capacity, so it ends inside the buffer even if no zero is found.
    keep = strnlen(body_->text, body_->capacity);
    // Reserving below the current text would cut it: never lose text.
    if (capacity < keep + 1) capacity = keep + 1;
  }
  // A new body is made even when the present one is large enough, so this also ends sharing and
  // can shrink a buffer.
  TStringBody* fresh = NewBody(AtLeastMin(capacity));
  if (keep) std::memcpy(fresh->text, body_->text, keep);
  Release(body_);
  body_ = fresh;
}

// ---- reading ----

int TString::Length() const { return body_ ? static_cast<int>(std::strlen(body_->text)) : 0; }

const char* TString::CStr() const { return body_ ? body_->text : kEmptyText; }

char TString::CharAt(int i) const {
  // A negative index becomes a huge unsigned value and fails the same test. A null body has length
  // 0, so it is never dereferenced below.
  if (static_cast<unsigned>(i) >= static_cast<unsigned>(Length())) return 0;
  return body_->text[i];
}

// Follows strtol: leading white space is skipped and reading stops at the first character that
// does not fit, so "12px" gives 12 and "px" gives 0.
int TString::ToInt() const {
  if (!body_) return 0;
  // atoi without its undefined overflow: out-of-range values saturate.
  long value = std::strtol(body_->text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

float TString::ToFloat() const {
  if (!body_) return 0.0f;
  double value = std::atof(body_->text);
  // Converting a finite double beyond the float range is undefined, so such values become infinity
  // of the same sign here. Infinities and NaN convert normally below.
  if (std::isfinite(value) && std::fabs(value) > static_cast<double>(FLT_MAX)) {
    return value > 0 ? HUGE_VALF : -HUGE_VALF;
  }
  return static_cast<float>(value);
}

// ---- searching ----

int TString::Find(const TString& needle, int flags, int start) const {
  if (!body_) return -1;
  return SearchText(body_->text, Length(), needle.CStr(), needle.Length(), flags, start);
}

int TString::FindChar(char c, int flags, int start) const {
  // The terminator is not part of the text, so searching for a zero byte finds nothing.
  if (!body_ || c == 0) return -1;
  return SearchText(body_->text, Length(), &c, 1, flags, start);
}

// ---- changing ----

TString& TString::Append(const TString& other) {
  const TString keep(other);  // appending a string to itself must not read a freed body
  const int L = Length();
  const int M = keep.Length();
  // "abc" plus "de" needs 6 bytes. When keep shares this string's body, the count is above 1 and
  // MakeWritable moves the text to a new body while keep holds the old one.
  MakeWritable(static_cast<uint32_t>(L) + static_cast<uint32_t>(M) + 1);
  std::memcpy(body_->text + L, keep.CStr(), static_cast<size_t>(M) + 1);
  return *this;
}

TString& TString::AppendChars(const char* bytes, int n) { return Append(TString(bytes, n)); }

// A zero character adds nothing, because the one-byte temporary then has length 0.
TString& TString::AppendChar(char c) { return AppendChars(&c, 1); }

int TString::WriteAt(int position, const char* bytes, int count, bool terminate) {
  if (count < 0 || (count > 0 && !bytes)) count = 0;
  if (position == -1) position = Length();
  if (position < 0) return -1;  // a negative place would write before the buffer
  // Computed in 64 bits so that the sum cannot wrap. The extra byte keeps room for a terminator
  // even when the caller does not ask for one.
  const uint64_t needed = static_cast<uint64_t>(position) + static_cast<uint64_t>(count) + 1;
  if (!body_) {
    body_ = NewBody(AtLeastMin(needed));
  } else {
    if (body_->refCount > 1) MakeWritable(0);
    if (body_->capacity < needed) {
      // Doubles instead of growing exactly, so a run of small writes reallocates rarely: a
      // capacity of 16 with 40 needed goes to 32, then 64.
      uint64_t capacity = body_->capacity ? body_->capacity : 1;
      while (capacity < needed) capacity *= 2;
      TStringBody* grown = NewBody(static_cast<uint32_t>(capacity));
      // Copies the whole buffer, not just the text up to the first zero, so bytes placed behind a
      // zero by earlier writes survive the growth.
      std::memcpy(grown->text, body_->text, body_->capacity);
      Release(body_);
      body_ = grown;
    }
  }
  if (count > 0) std::memcpy(body_->text + position, bytes, static_cast<size_t>(count));
  if (terminate) body_->text[position + count] = 0;
  return position + count;
}

TString& TString::Replace(const TString& from, const TString& to, int flags, int start) {
  const TString fromKeep(from), toKeep(to);  // either may be this very string
  const int F = fromKeep.Length();
  const int T = toKeep.Length();
  if (!body_) {
    if (F == 0) body_ = NewBody(AtLeastMin(static_cast<uint64_t>(T)));
    return *this;
  }
  // An empty search text with "every occurrence" matches again after each insertion and would
  // never stop.
  if (F == 0 && (flags & kAll)) return *this;
  // Made private before the search, so a shared body is copied even when nothing matches.
  MakeWritable(0);
  int L = Length();
  int s = start;
  for (;;) {
    const int match = SearchText(body_->text, L, fromKeep.CStr(), F, flags, s);
    if (match < 0) break;
    const int newLength = L - F + T;
    // Only a longer replacement can outgrow the buffer. The match is an index, not a pointer, so
    // it stays valid when the body moves.
    if (T > F && body_->capacity < static_cast<uint32_t>(newLength) + 1) {
      MakeWritable(static_cast<uint32_t>(newLength) + 1);
    }
    if (T != F) {
      // Shifts the tail together with its terminator. The two ranges may overlap, hence memmove.
      std::memmove(body_->text + match + T, body_->text + match + F,
                   static_cast<size_t>(L - match - F) + 1);
    }
    if (T > 0) std::memcpy(body_->text + match, toKeep.CStr(), static_cast<size_t>(T));
    L = newLength;
    if (!(flags & kAll)) break;
    if (flags & kBackward) {
      // Going backwards, the next match must end at or before this one, so that inserted text is
      // never searched again and the loop always ends.
      if (match - F < 0) break;
      // The next search then begins at match - F. Replacing "," by "--" in "a,b,c" matches at 3
      // and makes the length 6, so s is 3 and the search goes on from 6 - 1 - 3 = 2.
      s = L - match;
    } else {
      // Continues behind the inserted text: replacing "a" by "ab" in "aa" matches at 0, then at 2,
      // and ends with "abab".
      s = match + T;
    }
  }
  return *this;
}

TString& TString::Erase(int start, int count) {
  const int L = Length();
  // Tested before MakeWritable, so a call that erases nothing leaves a shared body shared.
  if (!body_ || static_cast<unsigned>(start) >= static_cast<unsigned>(L)) return *this;
  MakeWritable(0);
  // A count past the end (or any negative count) takes the rest of the text.
  if (count < 0 || count > L - start) count = L - start;
  if (start + count == L) {
    body_->text[start] = 0;
  } else {
    // Erasing 2 at position 1 of "abcdef" moves "def" and its terminator, 4 bytes, down to
    // position 1, giving "adef".
    std::memmove(body_->text + start, body_->text + start + count,
                 static_cast<size_t>(L - start - count) + 1);
  }
  return *this;
}

TString& TString::ToLower() {
  if (!body_) return *this;
  MakeWritable(0);
  // Bytes of 0x80 and above are left alone, so UTF-8 sequences stay intact.
  for (char* p = body_->text; *p; ++p) {
    *p = static_cast<char>(LowerAscii(static_cast<unsigned char>(*p)));
  }
  return *this;
}

TString& TString::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The result is built in full before this string changes, so the arguments may include this
  // string's own CStr().
  TString result = VFormat(format, args);
  va_end(args);
  return *this = std::move(result);
}

// ---- producing ----

TString TString::Concat(const TString& a, const TString& b) {
  const int la = a.Length();
  const int lb = b.Length();
  // The result always gets its own body, even when one side is empty. The zero fill supplies the
  // terminator that the two copies leave out.
  TStringBody* body = NewBody(AtLeastMin(static_cast<uint64_t>(la) + lb + 1));
  std::memcpy(body->text, a.CStr(), static_cast<size_t>(la));
  std::memcpy(body->text + la, b.CStr(), static_cast<size_t>(lb));
  return TString(body);
}

TString TString::ConcatChar(const TString& a, char c) {
  const int la = a.Length();
  // One byte for the character and one for the terminator.
  TStringBody* body = NewBody(AtLeastMin(static_cast<uint64_t>(la) + 2));
  std::memcpy(body->text, a.CStr(), static_cast<size_t>(la));
  body->text[la] = c;
  return TString(body);
}

TString TString::Substr(int start, int count) const {
  const int L = Length();
  // Positions count bytes, not characters. An empty result still gets a 16-byte body rather than a
  // null one.
  if (!body_ || static_cast<unsigned>(start) >= static_cast<unsigned>(L) || count == 0) {
    return TString(NewBody(kMinCapacity));
  }
  const int rest = L - start;
  // The rest of the text counts as rest + 1 (with its terminator); a larger or negative count is
  // sized as the rest too, so an oversized count never allocates more than the text needs.
  const bool toEnd = count < 0 || count > rest;
  // For a text of 20, Substr(0) is sized as 21 and gets a capacity of 22, while Substr(0, 20) gets
  // 21; both copy 20 bytes.
  const int sizing = toEnd ? rest + 1 : count;
  const int copy = toEnd ? rest : count;
  TStringBody* body = NewBody(sizing >= 15 ? static_cast<uint32_t>(sizing) + 1 : kMinCapacity);
  std::memcpy(body->text, body_->text + start, static_cast<size_t>(copy));
  return TString(body);
}

TString TString::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  TString result = VFormat(format, args);
  va_end(args);
  return result;
}

TString TString::VFormat(const char* format, va_list args) {
  if (!format) return TString();
  char buffer[4096];
  va_list again;
  // The first vsnprintf uses up args, so the second pass for long results needs its own copy. Each
  // path after this has to end it.
  va_copy(again, args);
  const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  if (length < 0) {
    va_end(again);
    return TString();
  }
  // vsnprintf returns the full length without the terminator, even when it cut the output: 4095
  // still fits the buffer, 4096 takes the second pass.
  if (length < static_cast<int>(sizeof buffer)) {
    va_end(again);
    return TString(buffer);
  }
  TStringBody* body = NewBody(static_cast<uint32_t>(length) + 1);
  const int written = std::vsnprintf(body->text, body->capacity, format, again);
  va_end(again);
  if (written < 0) {
    // No TString owns the body yet, so it has to be freed by hand.
    Release(body);
    return TString();
  }
  return TString(body);
}

TString TString::FromCodePoint(uint32_t codePoint) {
  char bytes[4];
  const int n = EncodeUtf8(codePoint, bytes);
  // A refused code point gives an empty string. Code point 0 encodes to one zero byte, so it reads
  // as empty too.
  if (n == 0) return TString();
  return TString(bytes, n);
}

// ---- comparing ----

signed char TString::Compare(const TString& other) const {
  // Strings that share a body, or both have none, are equal without calling the collation.
  if (body_ == other.body_) return 0;
  // A null body counts as "": equal to an empty text and before any other.
  if (!body_) return other.body_->text[0] == 0 ? 0 : -1;
  if (!other.body_) return body_->text[0] == 0 ? 0 : 1;
  // The collation's result counts only through its low 8 bits.
  return static_cast<signed char>(CompareTextCollated(body_->text, other.body_->text));
}

void TString::SetCollation(CollateFunc compare) {
  gCollate = compare;
  // Marks the question as settled, so a loader set earlier is not asked and cannot replace this
  // function. Passing null selects byte order.
  gCollateAsked = true;
}

void TString::SetCollationLoader(CollateLoader loader) {
  gCollateLoader = loader;
  // The next comparison asks the new loader. If the loader is null, a function installed before
  // stays in use.
  gCollateAsked = false;
}

TString::CollateFunc TString::GetCollation() {
  if (!gCollateAsked) {
    // Set before the call, so a loader that itself compares strings does not call itself again.
    gCollateAsked = true;  // a failed load is never retried
    if (gCollateLoader) gCollate = gCollateLoader();
  }
  return gCollate;
}

TString operator+(const TString& a, const TString& b) { return TString::Concat(a, b); }

TString operator+(const TString& a, char c) { return TString::ConcatChar(a, c); }

bool StringNotEqual(const TString& a, const TString& b) { return a.Compare(b) != 0; }

int CompareTextCollated(const char* a, const char* b) {
  if (TString::CollateFunc compare = TString::GetCollation()) return compare(a, b);
  const int result = std::strcmp(a, b);  // strcmp compares as unsigned char
  // strcmp promises only a sign. Reducing it to -1, 0 or 1 keeps that sign intact when Compare
  // narrows the result to 8 bits.
  return (result > 0) - (result < 0);
}

// ---- UTF-8 ----

int EncodeUtf8(uint32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    // The lead byte takes the upper bits and the next byte the low six: U+00E9 becomes C3 A9.
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp <= 0xFFFF) {
    // Surrogates would give text that no decoder accepts.
    if (cp == 0xFEFF || cp == 0xFFFE || cp == 0xFFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    // Four, six and six bits: U+20AC becomes E2 82 AC.
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  if (cp > 0x10FFFF) return 0;
  // Three bits, then three groups of six: U+1F600 becomes F0 9F 98 80.
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

uint32_t DecodeUtf8(const char* bytes, int* length) {
  int dummy;
  int& advance = length ? *length : dummy;
  const unsigned char lead = static_cast<unsigned char>(bytes[0]);
  if (lead == 0) {
    advance = 0;
    return 0;
  }
  int n;
  if (lead < 0x80) n = 1;
  else if (lead < 0xC0) n = 0;  // a continuation byte cannot start a sequence
  else if (lead < 0xE0) n = 2;
  else if (lead < 0xF0) n = 3;
  else n = 4;
  if (n == 0) {
    // Steps over the single stray byte, so a caller's loop moves on and can pick up at the next
    // lead byte.
    advance = 1;
    return 0;
  }
  if (n == 1) {
    advance = 1;
    return lead;
  }
  // Such a lead was given n = 4 above, so the continuation bytes after it are consumed with it and
  // the whole run is refused once.
  const bool badLead = lead >= 0xF8;  // no sequence starts this way
  // The mask removes the length marker from the lead byte: 0x1F for two bytes, 0x0F for three,
  // 0x07 for four.
  uint32_t value = lead & (0x7F >> n);
  for (int i = 1; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if ((c & 0xC0) != 0x80) {  // also stops at the terminator of truncated text
      advance = i;
      return 0;
    }
    // For E2 82 AC the value goes from 0x2 to 0x82 to 0x20AC.
    value = (value << 6) | (c & 0x3F);
  }
  // Set before the checks below, so a complete but refused sequence is skipped as a whole.
  advance = n;
  if (badLead) return 0;
  // Indexed by n, the smallest value that needs that many bytes: C0 80 decodes to 0, below 0x80,
  // and is refused.
  static const uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[n]) return 0;  // overlong form
  if (value >= 0xD800 && value <= 0xDFFF) return 0;
  if (value > 0x10FFFF) return 0;
  return value;
}
