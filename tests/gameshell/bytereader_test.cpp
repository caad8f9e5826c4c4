// The bounded reader under the profiles, settings and progress formats: values in order, and the
// first failure kept with its place and field while every later read takes nothing.
#include <gtest/gtest.h>

#include <string>

#include "game/shell/profiles/tzrbytereader.h"

namespace {

TEST(ByteReader, ReadsLittleEndianFieldsInOrderUpToTheLastByte) {
  const std::string bytes("\x07\x01\x02\x03\x04\x03" "abc", 9);
  TZRByteReader r(bytes);
  EXPECT_EQ(r.Byte("kind"), 7);
  EXPECT_EQ(r.Le32("size"), 0x04030201u);
  const uint8_t n = r.Byte("length");
  const uint8_t* text = r.Take(n, "text");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(text), n), "abc");
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(r.Position(), bytes.size());
  // Nothing taken from what is left (nothing) is no failure, in an empty range too.
  EXPECT_NE(r.Take(0, "nothing"), nullptr);
  TZRByteReader empty(nullptr, 0);
  EXPECT_NE(empty.Take(0, "nothing"), nullptr);
  EXPECT_TRUE(r.Ok() && empty.Ok());
}

TEST(ByteReader, TheFirstFailureStopsTheReaderAndIsTheOneReported) {
  struct Case {
    const char* what;
    std::string bytes;
    bool failByFormat;  // the format refuses the byte it read, rather than the range ending
    size_t at;
    const char* field;
    const char* problem;
  } cases[] = {
      {"the range ends inside a 32-bit field", std::string("\x05\x01\x02", 3), false, 1, "size", nullptr},
      {"the format refuses a value", std::string("\x05\x01\x02\x03\x04\x00", 6), true, 1, "kind", "not a kind"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TZRByteReader r(c.bytes);
    EXPECT_EQ(r.Byte("kind"), 5);
    if (c.failByFormat) {
      EXPECT_FALSE(r.Fail("kind", "not a kind"));
    }
    r.Le32("size");
    // Reads after the failure take nothing, answer zero and change nothing that is reported.
    EXPECT_EQ(r.Byte("later"), 0);
    EXPECT_EQ(r.Take(0, "later"), nullptr);
    EXPECT_FALSE(r.Fail("later", "later problem"));
    EXPECT_FALSE(r.Ok());
    EXPECT_EQ(r.Position(), c.at);
    EXPECT_EQ(r.FailedAt(), c.at);
    EXPECT_STREQ(r.FailedField(), c.field);
    if (c.problem) {
      EXPECT_STREQ(r.Problem(), c.problem);
    } else {
      EXPECT_EQ(r.Problem(), nullptr);
    }
  }
}

}  // namespace
