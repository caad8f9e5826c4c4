// Tests of TString: sharing, capacities, search, replace, formatting, UTF-8 and ordering.
#include "core/base/tstring.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>

namespace {

TEST(TStringTest, NullTextAndNoBodyAreTheSameEmptyString) {
  TString none;
  // Null text gets a body of its own while a default string has none, yet the two must be
  // indistinguishable to readers and comparisons.
  TString fromNull(static_cast<const char*>(nullptr));
  EXPECT_EQ(none.Length(), 0);
  EXPECT_EQ(fromNull.Length(), 0);
  EXPECT_STREQ(none.CStr(), "");
  EXPECT_STREQ(fromNull.CStr(), "");
  EXPECT_TRUE(none == fromNull);
  EXPECT_TRUE(fromNull == none);
  // Neither may sort before the other, or an ordered container would keep two different empty
  // keys.
  EXPECT_FALSE(none < fromNull);
  EXPECT_FALSE(fromNull < none);
  EXPECT_EQ(none.Compare(TString("x")), -1);
  EXPECT_EQ(TString("x").Compare(none), 1);
}

TEST(TStringTest, CapacityOfNewBodies) {
  struct Case {
    const char* made;
    std::function<TString()> make;
    // Capacity is in bytes and includes the terminator, so "abc" built from plain text has 4.
    int capacity;
  };
  // Plain text and Format get an exact fit, while the other builders start at 16 and grow exactly
  // beyond that: two texts of 10 need 10 + 10 + 1 = 21. Reserve counts the terminator within the
  // size asked for. In the last row the copy leaves a shared body of 64 and is sized by the text
  // it had before the erase, 10 + 1 = 11, not by the old capacity.
  const Case cases[] = {
      {"text", [] { return TString("abc"); }, 4},
      {"empty text", [] { return TString(""); }, 1},
      {"null text", [] { return TString(static_cast<const char*>(nullptr)); }, 16},
      {"AssignText", [] { TString s; s.AssignText("abcdef"); return s; }, 7},
      {"chars n<15", [] { return TString("abcdef", 3); }, 16},
      {"chars n=15", [] { return TString("0123456789abcdefXYZ", 15); }, 16},
      {"chars n=20", [] { return TString("0123456789abcdefghijklm", 20); }, 21},
      {"AssignChars", [] { TString s; s.AssignChars("0123456789abcdefghijklm", 18); return s; }, 19},
      {"Concat small", [] { return TString::Concat("ab", "cd"); }, 16},
      {"Concat large", [] { return TString::Concat("0123456789", "abcdefghij"); }, 21},
      {"ConcatChar small", [] { return TString::ConcatChar("ab", 'c'); }, 16},
      {"ConcatChar 14+2", [] { return TString::ConcatChar("0123456789abcd", 'x'); }, 16},
      {"ConcatChar 20+2", [] { return TString::ConcatChar("0123456789abcdefghij", 'x'); }, 22},
      {"Substr count 3", [] { return TString("0123456789abcdefghij").Substr(2, 3); }, 16},
      {"Substr count 15", [] { return TString("0123456789abcdefghij").Substr(2, 15); }, 16},
      {"Substr count 16", [] { return TString("0123456789abcdefghij").Substr(2, 16); }, 17},
      {"Substr rest", [] { return TString("0123456789abcdefghij").Substr(2); }, 20},
      {"Substr too many", [] { return TString("0123456789abcdefghij").Substr(2, 1000); }, 20},
      {"Substr empty", [] { return TString("abc").Substr(3); }, 16},
      {"Reserve 4", [] { TString s("ab"); s.Reserve(4); return s; }, 16},
      {"Reserve 100", [] { TString s("ab"); s.Reserve(100); return s; }, 100},
      {"Append grows exactly", [] { TString s("0123456789"); s.Append("abcdefghij"); return s; }, 21},
      {"Append at least 16", [] { TString s("ab"); s.Append("c"); return s; }, 16},
      {"Append to no body", [] { TString s; s.Append(""); return s; }, 16},
      {"Format", [] { return TString::Format("%d", 12345); }, 6},
      {"unshare copy", [] { TString s("0123456789"); s.Reserve(64); TString t(s); t.Erase(9); return t; }, 11},
  };
  for (const Case& c : cases) EXPECT_EQ(c.make().Capacity(), c.capacity) << c.made;
}

TEST(TStringTest, ChangingACopyLeavesTheOthersAlone) {
  struct Case {
    const char* change;
    std::function<void(TString&)> apply;
    const char* result;
  };
  // The reserve row also writes afterwards, to prove that the enlarged body is private. Writes at
  // position 0 pass false for the terminator, because the existing one still ends the text.
  const Case cases[] = {
      {"append", [](TString& s) { s.Append("!"); }, "Hello World!"},
      {"append char", [](TString& s) { s.AppendChar('?'); }, "Hello World?"},
      {"replace", [](TString& s) { s.Replace("o", "0", TString::kAll); }, "Hell0 W0rld"},
      {"erase", [](TString& s) { s.Erase(5); }, "Hello"},
      {"lower", [](TString& s) { s.ToLower(); }, "hello world"},
      {"write", [](TString& s) { s.WriteAt(0, "J", 1, false); }, "Jello World"},
      {"printf", [](TString& s) { s.Printf("%s", "x"); }, "x"},
      {"reserve", [](TString& s) { s.Reserve(200); s.WriteAt(0, "Y", 1, false); }, "Yello World"},
  };
  for (const Case& c : cases) {
    TString original("Hello World");
    TString copy(original);
    TString another = original;
    // Equal text pointers are the evidence of sharing; comparing the contents could not tell a
    // shared body from a duplicate.
    EXPECT_EQ(copy.CStr(), original.CStr()) << "copies share one body";
    c.apply(copy);
    EXPECT_STREQ(copy.CStr(), c.result) << c.change;
    EXPECT_STREQ(original.CStr(), "Hello World") << c.change;
    EXPECT_STREQ(another.CStr(), "Hello World") << c.change;
    // Only the changed string may detach. The two untouched ones must still point at the same
    // body, not merely hold equal text.
    EXPECT_EQ(another.CStr(), original.CStr()) << c.change;
  }
}

TEST(TStringTest, AssigningToItselfKeepsTheText) {
  TString s("keep");
  TString& alias = s;
  // Releasing the old body before taking hold of the new one would free the very text being
  // assigned.
  s = alias;
  EXPECT_STREQ(s.CStr(), "keep");
  s.Assign(alias);
  EXPECT_STREQ(s.CStr(), "keep");
  // A self-move must not empty the string, as clearing the source after the transfer would do.
  s = std::move(alias);
  EXPECT_STREQ(s.CStr(), "keep");
}

TEST(TStringTest, AppendingAStringToItself) {
  TString s("abcdefghijklmnopqrstuvwxyz");
  // The source lies in the buffer that has to grow, from 27 bytes to at least 53. The old text
  // must stay readable until it has been copied, or the second half would come from freed memory.
  s.Append(s);
  EXPECT_STREQ(s.CStr(), "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz");
  TString t("ab");
  // The extra copy makes the body shared, so += has to detach from it while still reading from it,
  // and the other holder must keep "ab".
  TString shared(t);
  t += t;
  EXPECT_STREQ(t.CStr(), "abab");
  EXPECT_STREQ(shared.CStr(), "ab");
}

TEST(TStringTest, Find) {
  struct Case {
    const char* text;
    const char* needle;
    int flags;
    // Forward, this is the first index tried. Backward, it counts from the end: the first index
    // tried is text length - needle length - start, so "abc" in "abcabc" with start 1 begins at 6
    // - 3 - 1 = 2 and finds 0.
    int start;
    int expected;
  };
  const int B = TString::kBackward;
  const int I = TString::kIgnoreCase;
  // In both directions start must be at least 0 and below the text length, which is why an empty
  // text never matches, even for an empty needle. Searching "abc" backward for an empty needle
  // would begin at index 3 with start 0, which is the end and is refused; start 1 begins at 2 and
  // matches there.
  const Case cases[] = {
      {"abcabc", "abc", 0, 0, 0},
      {"abcabc", "abc", 0, 1, 3},
      {"abcabc", "abc", B, 0, 3},
      {"abcabc", "abc", B, 1, 0},
      {"abcabc", "abc", 0, 6, -1},
      {"abcabc", "abc", B, 6, -1},
      {"abcabc", "abc", 0, -1, -1},
      {"abcabc", "abc", B, -1, -1},
      {"abcabc", "abc", B, 4, -1},  // first candidate below 0
      {"abcabc", "abcabcx", 0, 0, -1},
      {"abcabc", "abcabcx", B, 0, -1},
      {"abc", "c", B, 0, 2},
      {"abc", "", 0, 2, 2},
      {"abc", "", B, 0, -1},
      {"abc", "", B, 1, 2},
      {"abc", "", B, 3, -1},
      {"", "", 0, 0, -1},
      {"xabc", "ABC", I, 0, 1},
      {"xabc", "ABC", 0, 0, -1},
      {"XABC", "abc", I | B, 0, 1},
      {"a\xC3\xA9", "\xC3\x89", I, 0, -1},  // bytes above 0x7F match only themselves
      {"a\xC3\xA9", "\xC3\xA9", I, 0, 1},
      {"abcabc", "abc", TString::kAll, 1, 3},  // "every occurrence" means nothing to a search
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TString(c.text).Find(c.needle, c.flags, c.start), c.expected)
        << "'" << c.text << "' find '" << c.needle << "' flags " << c.flags << " from " << c.start;
  }
  EXPECT_EQ(TString().Find("", 0, 0), -1);
  EXPECT_EQ(TString().Find("a", 0, 0), -1);
  // A needle without a body acts as empty text and so matches right at the start position.
  EXPECT_EQ(TString("abc").Find(TString(), 0, 1), 1);
}

TEST(TStringTest, FindChar) {
  struct Case {
    const char* text;
    char c;
    int flags;
    int start;
    int expected;
  };
  const int B = TString::kBackward;
  // Backward, the first index tried is length - 1 - start: in "a/b/c" start 2 begins at index 2
  // and finds the slash at 1. The terminator is not part of the text, so searching for a zero byte
  // finds nothing.
  const Case cases[] = {
      {"a/b/c", '/', 0, 0, 1},   {"a/b/c", '/', 0, 2, 3},  {"a/b/c", '/', B, 0, 3},
      {"a/b/c", '/', B, 2, 1},   {"a/b/c", '/', B, 4, -1}, {"a/b/c", 'c', B, 0, 4},
      {"a/b/c", '/', 0, 5, -1},  {"a/b/c", '/', 0, -1, -1}, {"abc", 'B', TString::kIgnoreCase, 0, 1},
      {"abc", '\0', 0, 0, -1},   {"abc", '\0', B, 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TString(c.text).FindChar(c.c, c.flags, c.start), c.expected)
        << "'" << c.text << "' find '" << c.c << "' flags " << c.flags << " from " << c.start;
  }
  EXPECT_EQ(TString().FindChar('a'), -1);
}

TEST(TStringTest, Replace) {
  struct Case {
    const char* text;
    const char* from;
    const char* to;
    int flags;
    // Counted as in Find, so with kBackward it skips from the end: in "xaxax" start 1 begins at
    // index 3, and both letters are still replaced.
    int start;
    const char* expected;
  };
  const int A = TString::kAll;
  const int B = TString::kBackward;
  // A forward pass over every occurrence resumes behind the inserted text. Replacing "a" by "aa"
  // in "aaa" therefore makes three replacements and stops at six letters instead of feeding on its
  // own output.
  const Case cases[] = {
      {"a\\b\\c", "\\", "/", A, 0, "a/b/c"},
      {"c:x:", ":", "", A, 0, "cx"},
      {"aaa", "a", "aa", A, 0, "aaaaaa"},  // inserted text is not searched again
      {"aaa", "a", "b", 0, 0, "baa"},
      {"aaa", "a", "b", 0, 1, "aba"},
      {"aaa", "a", "b", A, 1, "abb"},
      {"aaa", "a", "b", B, 0, "aab"},
      {"Hello", "L", "_", TString::kIgnoreCase | A, 0, "He__o"},
      {"abc", "x", "y", A, 0, "abc"},
      {"abc", "abc", "", 0, 0, ""},
      {"short", "short", "a much longer text than before", 0, 0, "a much longer text than before"},
      {"abc", "", "X", 0, 1, "aXbc"},  // an empty search text matches at the start
      {"abc", "", "X", A, 0, "abc"},   // ... but every occurrence of it would never end: refused
      {"aaaa", "a", "bb", A | B, 0, "bbbbbbbb"},  // backwards, each match lies before the last one
      {"aaaa", "aa", "b", A | B, 0, "bb"},
      {"xaxax", "a", "aa", A | B, 1, "xaaxaax"},
  };
  for (const Case& c : cases) {
    TString s(c.text);
    s.Replace(c.from, c.to, c.flags, c.start);
    EXPECT_STREQ(s.CStr(), c.expected)
        << "'" << c.text << "' '" << c.from << "' -> '" << c.to << "' flags " << c.flags;
  }
}

TEST(TStringTest, ReplaceOnAStringWithoutBody) {
  TString none;
  none.Replace("a", "b", TString::kAll);
  EXPECT_EQ(none.Capacity(), 0);
  // An empty text has no valid start position, so nothing is inserted. The body grows all the
  // same, to the 25 characters of the replacement, so a changed capacity is no sign of a match.
  none.Replace("", "a rather long replacement", 0);
  EXPECT_STREQ(none.CStr(), "");
  EXPECT_EQ(none.Capacity(), 25);
}

TEST(TStringTest, ReplaceWithItselfAsArgument) {
  TString s("abc");
  // Here the search text is the string being edited, so its length and bytes must not be read
  // again once the edit has begun.
  s.Replace(s, "x");
  EXPECT_STREQ(s.CStr(), "x");
  TString t("ab");
  // The replacement has to be the text as it was before the call: "ab" with its b replaced by "ab"
  // gives "aab". The b just inserted is not replaced again.
  t.Replace("b", t, TString::kAll);
  EXPECT_STREQ(t.CStr(), "aab");
}

TEST(TStringTest, SubstrAndErase) {
  struct Case {
    const char* text;
    int start;
    // Any negative count means the rest of the text, as does a count past the end.
    int count;
    const char* substr;
    const char* erased;
  };
  // The two operations mirror each other: what Substr returns is exactly what Erase removes. A
  // start outside the text takes and removes nothing, and is not moved to the nearest valid
  // position.
  const Case cases[] = {
      {"abc", 3, -1, "", "abc"},
      {"abc", 1, 100, "bc", "a"},  // a count past the end takes the rest
      {"abc", 1, -1, "bc", "a"},
      {"abc", 5, -1, "", "abc"},
      {"abc", -1, -1, "", "abc"},
      {"abc", 0, 0, "", "abc"},
      {"abc", 0, 1, "a", "bc"},
      {"abcdef", 1, 2, "bc", "adef"},
      {"abcdef", 4, 2, "ef", "abcd"},
      {"abcdef", 2, -5, "cdef", "ab"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(TString(c.text).Substr(c.start, c.count).CStr(), c.substr)
        << c.text << " substr " << c.start << "," << c.count;
    TString s(c.text);
    s.Erase(c.start, c.count);
    EXPECT_STREQ(s.CStr(), c.erased) << c.text << " erase " << c.start << "," << c.count;
  }
  EXPECT_STREQ(TString().Substr(0).CStr(), "");
  TString none;
  none.Erase(0);
  // Erasing from a string without a body must not allocate one.
  EXPECT_EQ(none.Capacity(), 0);
}

TEST(TStringTest, ReadingBytesAndNumbers) {
  TString abc("abc");
  EXPECT_EQ(abc.CharAt(0), 'a');
  EXPECT_EQ(abc.CharAt(2), 'c');
  EXPECT_EQ(abc.CharAt(3), 0);
  // An index outside the text reads as 0, so a scanning loop can stop on 0 without checking the
  // length first.
  EXPECT_EQ(abc.CharAt(-1), 0);
  EXPECT_EQ(TString().CharAt(0), 0);

  EXPECT_EQ(TString("42").ToInt(), 42);
  // Leading blanks and a sign are accepted, and reading stops at the first character that is not a
  // digit.
  EXPECT_EQ(TString("  -17xyz").ToInt(), -17);
  EXPECT_EQ(TString("abc").ToInt(), 0);
  EXPECT_EQ(TString().ToInt(), 0);
  // Values too large for int stick at its limits instead of wrapping. The lowest one is written as
  // -2147483647 - 1 because 2147483648 does not itself fit an int.
  EXPECT_EQ(TString("99999999999999999999").ToInt(), 2147483647);
  EXPECT_EQ(TString("-99999999999999999999").ToInt(), -2147483647 - 1);
  EXPECT_FLOAT_EQ(TString("2.5").ToFloat(), 2.5f);
  EXPECT_FLOAT_EQ(TString().ToFloat(), 0.0f);
  // Floats do not stick at a limit: 1e300 is far beyond the float range and becomes infinity.
  EXPECT_TRUE(std::isinf(TString("1e300").ToFloat()));
}

TEST(TStringTest, ConcatenationAndAppendForms) {
  EXPECT_STREQ((TString("ab") + TString("cd")).CStr(), "abcd");
  EXPECT_STREQ((TString("ab") + 'c').CStr(), "abc");
  EXPECT_STREQ(TString::ConcatChar("ab", '\0').CStr(), "ab");
  EXPECT_STREQ(TString::Concat(TString(), TString()).CStr(), "");
  TString s;
  // Seven bytes are offered but only "xyz" is taken. The zero must not be stored and counted, or
  // the '!' appended below would land behind it and stay invisible to CStr.
  s.AppendChars("xyz\0abc", 7);  // an embedded zero ends the text
  s.AppendChar('\0');
  s.AppendChar('!');
  EXPECT_STREQ(s.CStr(), "xyz!");
  EXPECT_STREQ(TString("ab\0cd", 5).CStr(), "ab");
}

TEST(TStringTest, WriteAtBuildsTokens) {
  TString token;
  int pos = 0;
  const std::string text(100, 'q');
  // WriteAt returns the position after the bytes written, which is fed back as the next position.
  // Passing false leaves the text unterminated, so it must not be read as a C string until the
  // closing call.
  for (char c : text) pos = token.WriteAt(pos, &c, 1, false);
  EXPECT_EQ(pos, 100);
  EXPECT_EQ(token.Capacity(), 128);  // 16 doubled until it holds 101 bytes
  // With no bytes to copy, a null source is allowed and the call only writes the terminator at
  // pos.
  token.WriteAt(pos, nullptr, 0, true);
  EXPECT_EQ(std::string(token.CStr()), text);

  TString s("abc");
  // Position -1 means the end of the text: writing 2 bytes at 3 returns 5. The result needs 6
  // bytes with its terminator, so the capacity of 4 doubles to 8.
  EXPECT_EQ(s.WriteAt(-1, "de", 2, true), 5);
  EXPECT_STREQ(s.CStr(), "abcde");
  EXPECT_EQ(s.Capacity(), 8);  // 4 doubled once

  TString beyond("abc");
  beyond.Reserve(16);
  // The bytes go in at 10 and 11, but the terminator at index 3 stays, so readers still see "abc".
  // A write past the end does not fill the gap.
  beyond.WriteAt(10, "zz", 2, true);
  EXPECT_STREQ(beyond.CStr(), "abc");  // the old terminator still ends the text

  TString refused("abc");
  // Other negative positions such as -5 are not counted from the end: the call returns -1 and
  // changes nothing.
  EXPECT_EQ(refused.WriteAt(-5, "zz", 2, true), -1);
  EXPECT_STREQ(refused.CStr(), "abc");
}

TEST(TStringTest, ReserveKeepsTheText) {
  TString s("hello");
  s.Reserve(64);
  EXPECT_STREQ(s.CStr(), "hello");
  EXPECT_EQ(s.Capacity(), 64);
  for (int i = 5; i < 64; ++i) EXPECT_EQ(s.CStr()[i], 0);  // the rest is zero-filled
  TString longer("a text longer than the reserve");
  // Reserve never shortens: asking for 4 bytes leaves a longer text whole.
  longer.Reserve(4);
  EXPECT_STREQ(longer.CStr(), "a text longer than the reserve");
  TString none;
  // Even a request for 0 gives a string without a body the minimum of 16.
  none.Reserve(0);
  EXPECT_EQ(none.Capacity(), 16);
}

TEST(TStringTest, LowerCaseFoldsAsciiOnly) {
  // The bytes C3 89 are a capital E with acute accent, whose small form is C3 A9. Folding byte by
  // byte must leave them alone, since altering single bytes above 0x7F could break a UTF-8
  // sequence.
  TString s("MiXeD \xC3\x89 ABC");
  s.ToLower();
  EXPECT_STREQ(s.CStr(), "mixed \xC3\x89 abc");
  TString none;
  none.ToLower();
  EXPECT_EQ(none.Capacity(), 0);
}

TEST(TStringTest, FormatShortAndLong) {
  EXPECT_STREQ(TString::Format("%s=%d", "x", 7).CStr(), "x=7");
  // With its terminator this text fills exactly 4096 bytes, while the next one needs 5000 + 2 + 1
  // = 5003. Neither may be cut short or given spare room.
  const std::string exact(4095, 'e');
  TString single = TString::Format("%s", exact.c_str());
  EXPECT_EQ(single.Length(), 4095);
  EXPECT_EQ(single.Capacity(), 4096);
  const std::string big(5000, 'b');
  TString twoPass = TString::Format("<%s>", big.c_str());
  EXPECT_EQ(twoPass.Length(), 5002);
  EXPECT_EQ(twoPass.Capacity(), 5003);
  EXPECT_EQ(std::string(twoPass.CStr()), "<" + big + ">");
  TString p("old");
  p.Printf("%05d", 42);
  EXPECT_STREQ(p.CStr(), "00042");
}

TEST(TStringTest, EncodeUtf8) {
  struct Case {
    uint32_t cp;
    const char* bytes;  // "" when refused
  };
  // The rows sit on both sides of each change in length: 0x7F and 0x80, 0x7FF and 0x800, 0xFFFF
  // and 0x10000. Surrogates D800 to DFFF, FEFF, FFFE, FFFF and values above 10FFFF are refused.
  // For a valid one, 0xE9 splits into 00011 and 101001, giving C3 and A9.
  const Case cases[] = {
      {0x41, "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0xE9, "\xC3\xA9"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0x20AC, "\xE2\x82\xAC"},
      {0xD7FF, "\xED\x9F\xBF"},
      {0xD800, ""},
      {0xDFFF, ""},
      {0xE000, "\xEE\x80\x80"},
      {0xFEFF, ""},
      {0xFFFD, "\xEF\xBF\xBD"},
      {0xFFFE, ""},
      {0xFFFF, ""},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0x110000, ""},
      {0xFFFFFFFF, ""},
  };
  for (const Case& c : cases) {
    char out[4] = {};
    // The return value is the number of bytes written, 0 when refused. No terminator is added, so
    // the buffer needs only 4 bytes and n must bound the text built from it.
    const int n = EncodeUtf8(c.cp, out);
    EXPECT_EQ(std::string(out, n), std::string(c.bytes)) << std::hex << c.cp;
    TString s = TString::FromCodePoint(c.cp);
    EXPECT_STREQ(s.CStr(), c.bytes) << std::hex << c.cp;
    if (n == 0) {
      EXPECT_EQ(s.Capacity(), 0) << std::hex << c.cp;
    }
  }
}

TEST(TStringTest, DecodeUtf8) {
  struct Case {
    const char* bytes;
    uint32_t cp;
    // How many bytes the caller should move on. It is 0 only at the end of the text and at least 1
    // for bad input, so a decoding loop always progresses and can tell an error from the end,
    // though both return code point 0.
    int advance;
  };
  // A broken sequence is skipped up to the first byte that cannot continue it, which is then
  // decoded afresh. A complete sequence with a forbidden value is skipped whole: E0 9F BF would
  // yield 0x7FF, which fits in two bytes, so all 3 bytes are passed over.
  const Case cases[] = {
      {"A", 0x41, 1},
      {"", 0, 0},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xEF\xBB\xBF", 0xFEFF, 3},
      {"\xF0\x90\x80\x80", 0x10000, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"\x80", 0, 1},                  // continuation byte as lead
      {"\xBF", 0, 1},
      {"\xC3\x41", 0, 1},              // bad continuation: the A is not swallowed
      {"\xC3", 0, 1},                  // truncated at the end of text
      {"\xE2\x82", 0, 2},
      {"\xF0\x90\x80", 0, 3},
      {"\xC3\xC3\xA9", 0, 1},          // a lead byte cannot continue a sequence
      {"\xC0\x80", 0, 2},              // overlong forms
      {"\xC1\xBF", 0, 2},
      {"\xE0\x9F\xBF", 0, 3},
      {"\xF0\x8F\xBF\xBF", 0, 4},
      {"\xED\xA0\x80", 0, 3},          // surrogates
      {"\xED\xBF\xBF", 0, 3},
      {"\xF4\x90\x80\x80", 0, 4},      // above U+10FFFF
      {"\xF7\xBF\xBF\xBF", 0, 4},
      {"\xF8\x88\x80\x80\x80", 0, 4},  // no sequence starts with F8 to FF
      {"\xFF\xBF\xBF\xBF", 0, 4},
  };
  for (const Case& c : cases) {
    // Starting at -1, a value no row expects, shows up a decoder that forgets to set it.
    int advance = -1;
    EXPECT_EQ(DecodeUtf8(c.bytes, &advance), c.cp) << c.bytes;
    EXPECT_EQ(advance, c.advance) << c.bytes;
  }
  EXPECT_EQ(DecodeUtf8("\xC3\xA9"), 0xE9u);
}

TEST(TStringTest, EveryCodePointRoundTrips) {
  // Zero is left out because it decodes as the end of the text. The fifth byte of the buffer stays
  // 0 and terminates even a four-byte sequence for the decoder.
  for (uint32_t cp = 1; cp <= 0x10FFFF; ++cp) {
    char out[5] = {};
    const int n = EncodeUtf8(cp, out);
    if (n == 0) continue;
    int advance = 0;
    ASSERT_EQ(DecodeUtf8(out, &advance), cp);
    ASSERT_EQ(advance, n);
  }
}

TEST(TStringTest, ByteOrderWithoutCollation) {
  // The collation is static and shared by all strings, so the test sets byte order itself instead
  // of relying on what ran before it.
  TString::SetCollation(nullptr);
  EXPECT_TRUE(TString("B") < TString("a"));
  // Bytes must compare as unsigned: 0x7A is below 0xC3, but as a signed char 0xC3 would be
  // negative and sort first.
  EXPECT_TRUE(TString("z") < TString("\xC3\xA9"));
  EXPECT_TRUE(TString("ab") < TString("abc"));
  EXPECT_FALSE(TString("abc") < TString("abc"));
  EXPECT_EQ(CompareTextCollated("a", "b"), -1);
  EXPECT_EQ(CompareTextCollated("b", "a"), 1);
  EXPECT_EQ(CompareTextCollated("a", "a"), 0);
  EXPECT_TRUE(TString("a") != TString("b"));
  EXPECT_FALSE(StringNotEqual("a", TString("a")));
  std::map<TString, int> keys{{"b", 2}, {"B", 1}, {"a", 3}, {"\xC3\xA9", 4}};
  std::string order;
  for (const auto& [key, value] : keys) order += key.CStr() + std::string(",");
  EXPECT_EQ(order, "B,a,b,\xC3\xA9,");
}

// Counts calls of both loaders below, and is set back to 0 before each loader is installed.
int gLoaderCalls = 0;

// Orders text like strcmp but ignoring case. The casts matter because tolower is undefined for
// negative values other than EOF. The loop ends at the first difference or when both texts end
// together, so a prefix sorts first: its 0 is less than the other's next letter.
int CaseBlind(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const int x = std::tolower(static_cast<unsigned char>(*a));
    const int y = std::tolower(static_cast<unsigned char>(*b));
    if (x != y || x == 0) return x - y;
  }
}

TString::CollateFunc LoadCaseBlind() {
  ++gLoaderCalls;
  return CaseBlind;
}

// Stands for a collation that cannot be loaded; strings must then fall back to byte order.
TString::CollateFunc LoadNothing() {
  ++gLoaderCalls;
  return nullptr;
}

TEST(TStringTest, InstalledCollationOrdersStrings) {
  TString::SetCollation(CaseBlind);
  EXPECT_TRUE(TString("a") < TString("B"));
  // Equality also goes through the collation, so == does not promise identical bytes while one is
  // installed.
  EXPECT_TRUE(TString("ABC") == TString("abc"));
  TString same("x");
  EXPECT_EQ(same.Compare(same), 0);

  gLoaderCalls = 0;
  TString::SetCollationLoader(LoadCaseBlind);
  EXPECT_EQ(gLoaderCalls, 0);  // nothing is loaded before the first comparison
  EXPECT_TRUE(TString("a") < TString("B"));
  EXPECT_TRUE(TString("b") < TString("C"));
  EXPECT_EQ(gLoaderCalls, 1);

  gLoaderCalls = 0;
  TString::SetCollationLoader(LoadNothing);
  // This holds only in byte order, so installing the new loader must have dropped the case-blind
  // function loaded before it.
  EXPECT_TRUE(TString("B") < TString("a"));
  EXPECT_TRUE(TString("C") < TString("b"));
  EXPECT_EQ(gLoaderCalls, 1);  // a failed load is not retried

  // Leaves the shared setting at byte order, so that later comparisons in the same process do not
  // inherit this test's collation.
  TString::SetCollation(nullptr);
  EXPECT_TRUE(TString("B") < TString("a"));
}

}  // namespace
