// Tests of the table and math libraries.
#include "lib_fixture.h"

namespace {

using TableLib = LibTest;

// Numbers join as their text, but a wide string is refused with the same message as a table, so
// narrow and wide text never mix in one result.
TEST_F(TableLib, ConcatRefusesWideStrings) {
  SetWide("w", {'a'});
  EXPECT_EQ(Error("table.concat({'x', w})"),
            "bad argument #1 to `concat' (table contains non-strings)");
  EXPECT_EQ(Error("table.concat({'x', {}})"),
            "bad argument #1 to `concat' (table contains non-strings)");
  EXPECT_EQ(Eval("table.concat({1, 'b', 2.5}, ', ')"), "1, b, 2.5");
  EXPECT_EQ(Eval("table.concat({'a', 'b', 'c', 'd'}, '', 2, 3)"), "bc");
  EXPECT_EQ(Eval("table.concat({}, 'x')"), "");
  // 600 + 1 + 600 = 1201 bytes, so a long result must arrive whole, with the separator counted
  // once.
  EXPECT_EQ(Eval("string.len(table.concat({string.rep('a', 600), string.rep('b', 600)}, '-'))"),
            "1201");
}

// The insert at 5 leaves holes at 3 and 4 and sets the size to 5, so the append lands at 6. The
// insert at 1 then shifts everything up by one: 'x' moves from 5 to 6 and the size becomes 7.
TEST_F(TableLib, InsertBeyondTheEndGrowsTheSize) {
  EXPECT_EQ(Run("local t = {1, 2}\n"
                "table.insert(t, 5, 'x')\n"
                "assert(table.getn(t) == 5 and t[5] == 'x' and t[3] == nil)\n"
                "table.insert(t, 'y')\n"
                "assert(table.getn(t) == 6 and t[6] == 'y')\n"
                "table.insert(t, 1, 0)\n"
                "assert(t[1] == 0 and t[2] == 1 and t[6] == 'x' and table.getn(t) == 7)"),
            "");
}

// A number in field n decides first, then a size kept outside the table's visible fields, then a
// count that stops at the first nil, which gives 3 for {1, 2, 3, nil, 5}. setn updates n where
// that field already exists and otherwise leaves the table without one.
TEST_F(TableLib, SizesFollowFieldNThenStoredThenCount) {
  EXPECT_EQ(Eval("table.getn({n = 7})"), "7");
  EXPECT_EQ(Eval("table.getn({1, 2, 3, nil, 5})"), "3");
  EXPECT_EQ(Run("local t = {}\ntable.setn(t, 4)\nassert(table.getn(t) == 4 and t.n == nil)\n"
                "local u = {n = 1}\ntable.setn(u, 9)\nassert(u.n == 9)"),
            "");
  // The insert stores size 2. The plain assignment to t[3] does not update it, so getn still
  // answers 2 although three elements are present.
  EXPECT_EQ(Run("local t = {}\nt[1] = 1\ntable.insert(t, 2)\nt[3] = 3\n"
                "assert(table.getn(t) == 2)"), // the stored size wins over the count
            "");
  // A size far beyond int saturates instead of being an undefined conversion.
  EXPECT_EQ(Eval("table.getn({n = 1e300})"), "2147483647");
  // A negative n is passed over, and the count of the single element gives 1.
  EXPECT_EQ(Eval("table.getn({n = -5, 1})"), "1");
}

TEST_F(TableLib, PositionsBelowOneAreRefused) {
  EXPECT_EQ(Error("table.insert({1}, -1e9, 'x')"),
            "bad argument #2 to `insert' (position out of bounds)");
  EXPECT_EQ(Error("table.remove({1}, 0)"), "bad argument #2 to `remove' (position out of bounds)");
  // The empty list is answered before the position is checked, so even -5 raises no error here.
  EXPECT_EQ(Eval("table.remove({}, -5)"), "nil"); // nothing to remove from an empty list
}

TEST_F(TableLib, RemoveShiftsDown) {
  EXPECT_EQ(Run("local t = {1, 2, 3}\n"
                "assert(table.remove(t, 1) == 1 and t[1] == 2 and t[2] == 3 and t[3] == nil)\n"
                "assert(table.remove(t) == 3 and table.getn(t) == 1)\n"
                "assert(table.remove({}) == nil)"),
            "");
}

// The generator is deterministic: 7 * 31 + 11 = 228 is the first value. The second sort starts
// from ascending input and must reverse it, and the 100 equal elements check that the scans stop
// without any smaller or larger value to halt them.
TEST_F(TableLib, Sort) {
  EXPECT_EQ(Run("local t = {}\nlocal x = 7\n"
                "for i = 1, 500 do x = math.mod(x * 31 + 11, 1009); t[i] = x end\n"
                "table.sort(t)\n"
                "for i = 2, 500 do assert(t[i - 1] <= t[i]) end\n"
                "table.sort(t, function(a, b) return a > b end)\n"
                "for i = 2, 500 do assert(t[i - 1] >= t[i]) end\n"
                "local s = {'pear', 'fig', 'apple'}\ntable.sort(s)\n"
                "assert(table.concat(s, ' ') == 'apple fig pear')\n"
                "local same = {} for i = 1, 100 do same[i] = 3 end\ntable.sort(same)"),
            "");
  // A function that answers true for both (a, b) and (b, a) defines no order. The sort has to
  // notice and raise an error rather than scan past the ends of the list.
  EXPECT_EQ(Error("local t = {} for i = 1, 50 do t[i] = i end\n"
                  "table.sort(t, function(a, b) return true end)"),
            "invalid order function for sorting");
  // Which pair is compared first depends on the algorithm, so just the start of the message is
  // checked; rfind with position 0 matches nowhere else.
  EXPECT_EQ(Error("table.sort({3, 'a', 1})").rfind("attempt to compare ", 0), 0u);
  EXPECT_EQ(Error("table.sort({}, 1)"), "bad argument #2 to `sort' (function expected, got number)");
}

// The first result that is not nil ends the walk and becomes the return value: here the index 2,
// not the value 6.
TEST_F(TableLib, ForeachStopsOnAResult) {
  EXPECT_EQ(Eval("table.foreachi({5, 6, 7}, function(i, v) if v == 6 then return i end end)"), "2");
  EXPECT_EQ(Eval("table.foreach({a = 1}, function(k, v) return k .. v end)"), "a1");
  EXPECT_EQ(Eval("table.foreach({a = 1}, function() end)"), "nil");
}

using MathLib = LibTest;

// Each call uses up one draw, so the order of the asserts matters. The third draw gives 6334 /
// 32767 * 10 = 1.93, floored to 1, plus 1 = 2.
TEST_F(MathLib, RandomIsOurFixedGenerator) {
  // Seed 1 gives the sequence 41, 18467, 6334 of the runtime this game shipped with.
  EXPECT_EQ(Run("math.randomseed(1)\n"
                "assert(math.random() == 41 / 32767)\n"
                "assert(math.random() == 18467 / 32767)\n"
                "assert(math.random(10) == math.floor(6334 / 32767 * 10) + 1)"),
            "");
  EXPECT_EQ(Run("math.randomseed(42)\nlocal a = math.random(1000)\n"
                "math.randomseed(42)\nassert(math.random(1000) == a)"),
            "");
  EXPECT_EQ(Run("for i = 1, 200 do local r = math.random(3) assert(r == 1 or r == 2 or r == 3) end\n"
                "for i = 1, 200 do local r = math.random(-2, 2) assert(r >= -2 and r <= 2 and r == math.floor(r)) end\n"
                "for i = 1, 200 do local r = math.random() assert(r >= 0 and r < 1) end"),
            "");
  // One argument m means the interval 1 to m, so 0 leaves it empty. With two arguments the error
  // names the upper bound instead.
  EXPECT_EQ(Error("math.random(0)"), "bad argument #1 to `random' (interval is empty)");
  EXPECT_EQ(Error("math.random(3, 2)"), "bad argument #2 to `random' (interval is empty)");
  EXPECT_EQ(Error("math.random(1, 2, 3)"), "wrong number of arguments");
}

TEST_F(MathLib, PowerThroughTheGlobal) {
  // In binary 10 xor 11 = 01, hence 1. A string operand takes the path through the global __pow
  // instead, which is why '2' ^ 3 is 8 and fails once __pow is nil.
  EXPECT_EQ(Eval("2 ^ 3"), "1"); // numbers: exclusive or
  EXPECT_EQ(Eval("'2' ^ 3"), "8");
  EXPECT_EQ(Eval("__pow(2, 10)"), "1024");
  EXPECT_EQ(Run("__pow = nil\nlocal x = '2' ^ 3"), "test:2: `__pow' (`^' operator) is not a function");
}

TEST_F(MathLib, Functions) {
  EXPECT_EQ(Eval("math.pi"), "3.1415926535898");
  EXPECT_EQ(Eval("math.max(1, 5, 3) + math.min(4, -2)"), "3");
  // The result takes the sign of the dividend: -7 = -2 * 3 - 1.
  EXPECT_EQ(Eval("math.mod(-7, 3)"), "-1");
  EXPECT_EQ(Eval("math.floor(-1.5) .. math.ceil(-1.5)"), "-2-1");
  EXPECT_EQ(Eval("math.ldexp(0.75, 3)"), "6");
  // 6 = 0.75 * 2^3, so the second result is the exponent 3, the reverse of the ldexp case above.
  EXPECT_EQ(Eval("({math.frexp(6)})[2]"), "3");
  EXPECT_EQ(Eval("math.deg(math.pi)"), "180");
  EXPECT_EQ(Error("math.sqrt('x')"), "bad argument #1 to `sqrt' (number expected, got string)");
}

} // namespace
