// Script fixtures with assertions for every dialect feature, and their twins: UTF-16 source,
// dump/undump, and byte-swapped chunks must print the same.
#include <fstream>
#include <sstream>
#include <string>

#include "compiler_fixture.h"

namespace {

// Runs Lua code through the CompilerTest fixture and compares its printed output or error text,
// character for character. ScriptTest prints each script file once from plain source and takes
// that text as the reference for the same script in UTF-16, as a dumped chunk and as a
// byte-swapped chunk. The VmTest cases keep short snippets beside their expected text instead.
// Code within a test shares one Lua state, L, so globals set by one run are seen by the next, and
// tests that push values themselves must clear them again.
std::string ReadFixture(const std::string &name) {
  std::ifstream in(std::string(MG_TEST_DATA_DIR) + "/scripts/" + name, std::ios::binary);
  std::ostringstream data;
  data << in.rdbuf();
  return data.str();
}

class ScriptTest : public CompilerTest, public ::testing::WithParamInterface<const char *> {
 protected:
  // Runs bytes in a fresh print capture; returns the output, or "error: ..." on failure.
  std::string Output(const std::string &bytes) {
    output.clear();
    // Run hands back the error text, empty on success. On a failure whatever the script had
    // already printed is dropped, and only the prefixed error is returned.
    std::string error = Run(bytes, "@script.lua");
    return error.empty() ? output : "error: " + error;
  }
};

TEST_P(ScriptTest, RunsAndItsTwinsPrintTheSame) {
  const std::string source = ReadFixture(GetParam());
  // A fixture that cannot be opened reads as an empty string, so this stops the test before an
  // empty script could pass for a real one.
  ASSERT_FALSE(source.empty()) << GetParam();
  const std::string plain = Output(source);
  // If the plain run failed, every twin could fail with the same text and the comparisons below
  // would still hold. Ruling out an error and an empty output here gives them something to
  // compare.
  EXPECT_EQ(plain.find("error: "), std::string::npos) << plain;
  EXPECT_FALSE(plain.empty());

  EXPECT_EQ(Output(ToUtf16(source)), plain) << "UTF-16 twin";

  const std::string chunk = ChunkOf(source);
  ASSERT_FALSE(chunk.empty());
  EXPECT_EQ(Output(chunk), plain) << "dump/undump twin";

  const std::string swapped = ChunkOf(source, LUA_DUMP_SWAP);
  // Index 5 follows the four-byte signature and the version byte at the head of a Lua chunk.
  EXPECT_EQ(swapped[5], 0) << "byte-order byte";
  EXPECT_NE(swapped, chunk);
  EXPECT_EQ(Output(swapped), plain) << "byte-swapped twin";
  // Read back from the swapped form, the function dumps to the original bytes again.
  ASSERT_EQ(Load(swapped), 0);
  // Comparing bytes is stricter than comparing output: it also catches a value damaged by the swap
  // that the script never prints. Load left the function on the stack for Dump to read, hence the
  // single pop afterwards.
  EXPECT_EQ(Dump(), chunk);
  lua_pop(L, 1);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ScriptTest,
                         ::testing::Values("arith.lua", "strings.lua", "closures.lua", "loops.lua", "tables.lua",
                                           "coroutines.lua"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                           // GoogleTest allows no dot in a test name, so "arith.lua" becomes
                           // "arith".
                           std::string n = info.param;
                           return n.substr(0, n.find('.'));
                         });

using VmTest = CompilerTest;

// Operands are cut toward zero and wrapped to 32 unsigned bits: -2.5 becomes -2, then 4294967294.
// Shift counts wrap at 32, so 1 << 63 equals 1 << 31, and >> fills with zeros, so -1 >> 28 is 15.
// Bitwise operators bind tighter than + and .. do: 2 + 3 & 1 is 2 + 1. Plain addition does not
// wrap, as 0xFFFFFFFF + 1 shows.
TEST_F(VmTest, BitwiseAndExclusiveOrEdgeCases) {
  struct Case {
    const char *expr;
    const char *value;
  } cases[] = {
      {"5 & 3", "1"},
      {"5 | 3", "7"},
      {"1 << 31", "2147483648"},
      {"1 << 32", "1"},
      {"1 << 63", "2147483648"},
      {"-1 >> 28", "15"},
      {"-1 & -1", "4294967295"},
      {"2.9 & 3", "2"},
      {"-2.5 | 0", "4294967294"},
      {"4294967297 & 1", "1"},
      {"1e19 & 1", "0"},
      {"-9223372036854775808 | 0", "0"},
      {"(1/0) | 0", "0"},
      {"(0/0) | 0", "0"},
      {"2 ^ 3", "1"},
      {"3 ^ 3", "0"},
      {"-1 ^ 0", "-1"},  // ^ binds tighter than unary minus
      {"(-1) ^ 0", "4294967295"},
      {"\"2\" ^ 3", "8"},
      {"2 ^ \"3\"", "8"},
      {"2 + 3 & 1", "3"},
      {"6 & 3 * 2", "4"},
      {"-(5 & 1)", "-1"},
      {"1 .. 2 & 3", "12"},
      {"0xFFFFFFFF + 1", "4294967296"},
      {"L\"1\" + 1", "2"},
      {"L\"0x10\" + 0", "16"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(Printed(std::string("print(") + c.expr + ")"),
              std::string(c.value) + "\n")
        << c.expr;
  }
}

// The operand types choose what ^ does. Two numbers give the exclusive or, while a string on
// either side sends the operation to the global __pow, which is why "2" ^ 3 printed 8 in the table
// above and 2 ^ 3 printed 1.
TEST_F(VmTest, PowerNeedsTheGlobalPowFunction) {
  EXPECT_EQ(Run("__pow = nil; return '2' ^ 3"), "test:1: `__pow' (`^' operator) is not a function");
  EXPECT_EQ(Run("__pow = 5; local x = 2 ^ 3"), "");  // two numbers never reach __pow
}

// A message names the culprit only where it is a local, global, field or method; a constructor
// such as {} gets its type alone, and a numeric key shows as `?'. Joining a plain and a wide
// string blames the left operand. The wide prefix needs double quotes: L'y' is read as a call of a
// global L with the argument 'y'.
TEST_F(VmTest, RuntimeErrorTexts) {
  struct Case {
    const char *code;
    const char *message;
  } cases[] = {
      {"local t = nil; t.x = 1", "test:1: attempt to index local `t' (a nil value)"},
      {"undefinedfunc()", "test:1: attempt to call global `undefinedfunc' (a nil value)"},
      {"local t = {} t.a.b = 1", "test:1: attempt to index field `a' (a nil value)"},
      {"local t = {} t:m()", "test:1: attempt to call method `m' (a nil value)"},
      {"local t = {} t[1]()", "test:1: attempt to call field `?' (a nil value)"},
      {"x = {} .. 'a'", "test:1: attempt to concatenate a table value"},
      {"local t = {} x = t .. 'a'", "test:1: attempt to concatenate local `t' (a table value)"},
      {"local s = 'a' .. {}", "test:1: attempt to concatenate a table value"},
      {"local a = 'x' .. L\"y\"", "test:1: attempt to concatenate a string value"},
      {"local a = 'x' .. L'y'", "test:1: attempt to call global `L' (a nil value)"},
      {"local a = L\"x\" .. 'y'", "test:1: attempt to concatenate a wstring value"},
      {"local a = 1 + {}", "test:1: attempt to perform arithmetic on a table value"},
      {"local a = {} + 1", "test:1: attempt to perform arithmetic on a table value"},
      {"local n; local a = -n", "test:1: attempt to perform arithmetic on local `n' (a nil value)"},
      {"local a = '5' & 3", "test:1: attempt to perform arithmetic on a string value"},
      {"local b; local a = 5 & b", "test:1: attempt to perform arithmetic on local `b' (a nil value)"},
      {"local a = 1 < 'x'", "test:1: attempt to compare number with string"},
      {"local a = {} < {}", "test:1: attempt to compare two table values"},
      {"local a = 'a' < coroutine.create(function() end)", "test:1: attempt to compare string with thread"},
      {"local a = true < false", "test:1: attempt to call a table value"},
      {"for i = 1, {} do end", "test:1: `for' limit must be a number"},
      {"local t = {} t[nil] = 1", "test:1: table index is nil"},
      {"local t = {} t[0/0] = 1", "test:1: table index is NaN"},
      {"\n\nerror('boom')", "test:3: boom"},
      {"local x = nil; x.y = 1\n", "test:1: attempt to index local `x' (a nil value)"},
  };
  for (const auto &c : cases) EXPECT_EQ(Run(c.code), c.message) << c.code;
}

TEST_F(VmTest, ErrorHandlerReplacesTheMessage) {
  lua_pushcfunction(L, [](lua_State *L) {
    lua_pushstring(L, "handled: ");
    // Puts the prefix under the message, because lua_concat joins from the lower slot upward;
    // otherwise "handled: " would end up last.
    lua_insert(L, -2);
    lua_concat(L, 2);
    return 1;
  });
  ASSERT_EQ(Load("local t = nil; return t.x"), 0);
  // The last argument is the stack index of the handler. It was pushed before the chunk was
  // loaded, so it sits at 1 with the function above it.
  EXPECT_EQ(lua_pcall(L, 0, 0, 1), LUA_ERRRUN);
  EXPECT_STREQ(lua_tostring(L, -1), "handled: test:1: attempt to index local `t' (a nil value)");
  // lua_pcall takes away the function but leaves the handler and the message. Clearing both lets
  // the next handler land at index 1 again.
  lua_settop(L, 0);
  lua_pushnumber(L, 1);  // not a function: an error in error handling
  ASSERT_EQ(Load("error('x')"), 0);
  EXPECT_EQ(lua_pcall(L, 0, 0, 1), LUA_ERRERR);
  EXPECT_STREQ(lua_tostring(L, -1), "error in error handling");
  lua_settop(L, 0);
}

// The position comes from the function that raises the error. rawset is native and has no line to
// report, while the same bad key assigned by Lua code is reported at its line, 2.
TEST_F(VmTest, ErrorsInsideNativeFunctionsHaveNoPosition) {
  EXPECT_EQ(Run("rawset({}, nil, 1)"), "table index is nil");
  EXPECT_EQ(Run("local t = {}\nt[nil] = 1"), "test:2: table index is nil");
}

TEST_F(VmTest, RecursionOverflowLeavesTheStateUsable) {
  // The addition keeps f() from being a tail call. A plain return f() would reuse its frame and
  // loop forever instead of overflowing.
  std::string msg = Run("local function f() return 1 + f() end f()");
  EXPECT_NE(msg.find("stack overflow"), std::string::npos) << msg;
  EXPECT_EQ(Printed("print(1 + 1)"), "2\n");
}

// In the first script three printed rows take four calls: the controls 0, 1 and 2 yield rows, and
// the call with 3 returns nothing, which ends the loop. The sums further down are 1*4 + 2*5 + 3*6
// = 32 and (1+2) * (3+4) * (5+6) = 231.
TEST_F(VmTest, GenericForProtocol) {
  // The generator is called with (state, control) and its first result becomes the control.
  EXPECT_EQ(Printed("local calls = {}\n"
                    "local function gen(s, c) calls[table.getn(calls) + 1] = tostring(s) .. ':' .. tostring(c)\n"
                    "  if c < 3 then return c + 1, c * 10 end end\n"
                    "for a, b in gen, 'S', 0 do print(a, b) end\n"
                    "print(table.concat(calls, ' '))\n"),
            "1\t0\n2\t10\n3\t20\nS:0 S:1 S:2 S:3\n");
  // A first result of false continues; nil ends the loop; extra variables get nil.
  EXPECT_EQ(Printed("local i = 0\n"
                    "for a, b, c in function() i = i + 1; if i <= 2 then return false, i end end do print(a, b, c) end\n"),
            "false\t1\tnil\nfalse\t2\tnil\n");
  // for k, v in t walks the table with next.
  EXPECT_EQ(Printed("local n = 0 for k, v in {4, 5, 6} do n = n + k * v end print(n)"),
            "32\n");
  // A generator that errors reports the call.
  EXPECT_EQ(Run("for k in nil do end"), "test:1: attempt to call a nil value");
  // Many loop variables: the generator's results land above the frame, which must grow.
  std::string vars = "v0";
  for (int i = 1; i < 60; i++) vars += ", v" + std::to_string(i);
  // The first call gets a nil control and returns 1, so v0 is 1 and v59 is nil, counted as 0. The
  // second call gets 1 and returns nothing, leaving n at 1.
  EXPECT_EQ(Printed("local n = 0 for " + vars + " in function(s, c) if not c then return 1 end end do\n"
                    "  n = n + v0 + (v59 or 0) end print(n)"),
            "1\n");
  // Deeply nested generic loops.
  EXPECT_EQ(Printed("local s = 0\n"
                    "for _, a in ipairs({1, 2}) do for _, b in ipairs({3, 4}) do for _, c in ipairs({5, 6}) do\n"
                    "  s = s + a * b * c end end end\n"
                    "print(s)\n"),
            "231\n");
}

// A native function that reports the debug records of its callers.
int WhoCalls(lua_State *L) {
  std::string out;
  lua_Debug ar;
  // Level 0 is this function itself; each higher level is one caller further out, until
  // lua_getstack returns 0 past the main chunk.
  for (int level = 0; lua_getstack(L, level, &ar); level++) {
    lua_getinfo(L, "Snl", &ar);
    out += std::string(ar.what) + " " + ar.short_src + " " + std::to_string(ar.currentline) + " " +
           std::to_string(ar.linedefined) + " " + (ar.namewhat ? ar.namewhat : "") + " " +
           (ar.name ? ar.name : "-") + "\n";
  }
  lua_pushstring(L, out.c_str());
  return 1;
}

TEST_F(VmTest, DebugRecordsOfTheCallStack) {
  lua_pushcfunction(L, WhoCalls);
  lua_setglobal(L, "who");
  // The parentheses in return (who()) keep that call from being a tail call, so inner still has a
  // frame to report. The method m does tail call inner, which yields the "tail" record. outer
  // stores its result in r first, and so keeps its own frame. The last empty line is the newline
  // print adds after text that already ends in one.
  EXPECT_EQ(Printed("local function inner() return (who()) end\n"
                    "local t = {m = function(self) return inner() end}\n"
                    "function outer() local r = t:m() return r end\n"
                    "print(outer())\n"),
            "C [C] -1 -1 global who\n"
            "Lua test 1 1  -\n"               // reached by a tail call: its caller is gone
            "tail (tail call) -1 -1  \n"      // the frame the tail call replaced
            "Lua test 3 3 global outer\n"
            "main test 4 0  -\n"
            "\n");
}

TEST_F(VmTest, LoadTextRefusesPrecompiledChunks) {
  const std::string chunk = ChunkOf("x = 1");
  Bytes b{&chunk, false};
  // A binary chunk begins with byte 27, which the text loader hands to the lexer as an ordinary
  // character instead of switching to undump. The "=" in the chunk name makes messages show the
  // rest of it as it stands.
  ASSERT_NE(lua_loadtext(L, ReadBytes, &b, "=built"), 0);
  EXPECT_EQ(std::string(lua_tostring(L, -1)), "built:1: invalid control char near `char(27)'");
  lua_pop(L, 1);
  const std::string text = "y = 2";
  Bytes t{&text, false};
  ASSERT_EQ(lua_loadtext(L, ReadBytes, &t, "=text"), 0);
  // A successful load leaves the compiled function on the stack where the failed one left its
  // message, so each needs one pop.
  lua_pop(L, 1);
}

}  // namespace
