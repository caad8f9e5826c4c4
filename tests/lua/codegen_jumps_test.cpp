// Values carried through conditional jumps: constants and tests folded into `and', `or', `not'
// and comparisons must give the value Lua 5.1 gives, in every place an expression can stand.
#include <string>

#include "compiler_fixture.h"

namespace {

struct JumpCase {
  const char *code;      // run after the locals below
  const char *expected;  // what lua5.1 prints for the same program
};

// a is false, c is 1, x is 2, v and w are nil.
const char kLocals[] = "local a, c, x, v, w = false, 1, 2, nil, nil\n";

const JumpCase kCases[] = {
    // a constant on the always-true side of `or' keeps its value
    {"print(2 or a)", "2\n"},
    {"print(c and \"yes\" or \"no\")", "yes\n"},
    {"local n = 3 or 0 print(n)", "3\n"},
    {"print(-x or 3, \"s\" .. (c and \"t\" or \"u\"), (x or 1) + 1)", "-2\tst\t3\n"},
    // a test under two `not's no longer carries the value it tests
    {"print(not not (nil and \"t\"))", "false\n"},
    {"print(not (not (c or 0) and x))", "true\n"},
    {"print(not not (x and nil), not not (a or nil), (nil or false) == false)", "false\tfalse\ttrue\n"},
    // jumps that reach the next operand keep no value when another jump takes them on
    {"print((1e3 or v) and (true or w))", "true\n"},
    {"print((c or v) and (true or w))", "true\n"},
    // comparisons in value contexts
    {"print(not (1 and nil), not (x > 1 or a), (x < 1) or \"lt\", (x == 2) and \"two\")", "true\tfalse\tlt\ttwo\n"},
    // table constructor, fields, arguments, returns
    {"local t = {\"k\" or a, c and 10 or 20, nil and 1 or \"z\", not not (nil and 1)} print(t[1], t[2], t[3], t[4])",
     "k\t10\tz\tfalse\n"},
    {"local r = {} r.f = 4 or a r[\"g\"] = (c and 7) or 8 print(r.f, r.g)", "4\t7\n"},
    {"local function f(p, q) return p, q end print(f(5 or a, c and \"p\" or \"q\"))", "5\tp\n"},
    {"local function g() return \"r\" or a end print(g())", "r\n"},
    {"G = 6 or a print(G)", "6\n"},
    // conditions: if, while, repeat
    {"if (0 or a) == 0 then print(\"eq\") end", "eq\n"},
    {"local i = 0 while (c and i < 2) or false do i = i + 1 end print(i)", "2\n"},
    {"local k = 0 repeat k = k + 1 until (not (k < 3)) and \"stop\" print(k)", "3\n"},
};

using CodegenJumpsTest = CompilerTest;

TEST_F(CodegenJumpsTest, ConstantsAndTestsKeepTheirValuesThroughJumps) {
  for (const JumpCase &c : kCases) {
    EXPECT_EQ(Printed(std::string(kLocals) + c.code), c.expected) << c.code;
  }
}

}  // namespace
