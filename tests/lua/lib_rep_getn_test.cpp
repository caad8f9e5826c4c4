// string.rep's size limit and block copies, and table.getn's count from 1 across the array and
// hash parts of a table.
#include <string>

#include "lib_fixture.h"

namespace {

using RepGetnTest = LibTest;

TEST_F(RepGetnTest, RepRefusesCountsBeyondTheStringLimitInsteadOfSaturating) {
  // Read as an int these counts would saturate to 2^31-1 and build a 2 GiB string.
  for (const char *count : {"1e300", "4294967296", "4294967294", "1/0"}) {
    EXPECT_EQ(Error(std::string("string.rep('x', ") + count + ")"), "string size overflow") << count;
  }
  EXPECT_EQ(Error("string.rep('ab', 2147483647)"), "string size overflow");
  EXPECT_EQ(Error("string.rep('abc', 1431655765)"), "string size overflow");  // 4294967295 bytes
  for (const char *count : {"-1e300", "0/0", "0", "0.9", "-1/0"}) {
    EXPECT_EQ(Eval(std::string("string.rep('x', ") + count + ")"), "") << count;
  }
  EXPECT_EQ(Eval("string.rep('', 1e300)"), "");
  EXPECT_EQ(Eval("string.rep('ab', 2.9)"), "abab");
}

TEST_F(RepGetnTest, RepBuildsTheSameTextOnBothSidesOfTheBlockSize) {
  // Text lengths around the copy block (1 and 3 bytes fill it in many copies, 256 in two,
  // 257 and 600 never), counts just below, at and above a block's worth.
  EXPECT_EQ(Run("for _, text in ipairs({'x', 'abc', string.rep('y', 256), string.rep('z', 257), "
                "string.rep('w', 600)}) do\n"
                "  for _, count in ipairs({1, 2, 3, 169, 170, 171, 341, 511, 512, 513, 1025}) do\n"
                "    local parts = {}\n"
                "    for i = 1, count do parts[i] = text end\n"
                "    local built = table.concat(parts)\n"
                "    assert(string.rep(text, count) == built, string.len(text) .. ' x ' .. count)\n"
                "  end\n"
                "end"),
            "");
}

TEST_F(RepGetnTest, GetnCountsFromOneThroughTheArrayAndHashParts) {
  struct Case {
    const char *setup;
    const char *count;
  };
  const Case cases[] = {
      {"local t = {}", "0"},
      {"local t = {} for i = 1, 64 do t[i] = i end", "64"},
      {"local t = {1, 2, 3, 4, 5, 6, 7, 8} t[3] = nil", "2"},          // a hole in the array part
      {"local t = {1, 2, 3, 4, 5, 6, 7, 8} t[8] = nil", "7"},          // the array part's last slot
      {"local t = {1, 2, 3, 4} t[5] = 5 t[6] = 6 t[8] = 8", "6"},      // on past the array part
      {"local t = {} t[3] = 3 t[2] = 2 t[1] = 1", "3"},                // keys in the hash part only
      {"local t = {nil, 2, 3}", "0"},
      {"local t = {1, 2, 3, n = 2}", "2"},                             // the field n wins
      {"local t = {1, 2, 3} table.setn(t, 1)", "1"},                  // so does a stored size
      {"local t = {} for i = 1, 100 do t[i] = i end for i = 100, 51, -1 do t[i] = nil end", "50"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Run(std::string(c.setup) + "\nRESULT = table.getn(t)"), "") << c.setup;
    EXPECT_EQ(Eval("RESULT"), c.count) << c.setup;
  }
  // Counting starts again on every call: a filled hole counts at once.
  EXPECT_EQ(Run("local t = {1, 2, nil, 4}\nassert(table.getn(t) == 2)\nt[3] = 3\nassert(table.getn(t) == 4)"), "");
}

}  // namespace
