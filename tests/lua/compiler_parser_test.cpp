// Parser and code generator: exact syntax error texts and instruction listings of small programs.
#include <string>

#include "compiler_fixture.h"

namespace {

using ParserTest = CompilerTest;

// When a closing token is missing on the line of its opener, the message names only that token; on
// a later line it adds what is being closed and where it began. Thus "if x then" gets the short
// form and the same text with two newlines the long one. Inside a table constructor each & must be
// followed by a number literal as a size hint, so a name, a string or a closing brace is refused,
// and sizes such as 1e9 and 16777217 overflow. Outside a constructor & is only a binary operator.
TEST_F(ParserTest, SyntaxErrorTexts) {
  struct Case {
    const char *source;
    const char *message;
  } cases[] = {
      {"x = = 1", "test:1: unexpected symbol near `='"},
      {"f(", "test:1: unexpected symbol near `<eof>'"},
      {"f(1", "test:1: `)' expected near `<eof>'"},
      {"if x then", "test:1: `end' expected near `<eof>'"},
      {"if x then\n\n", "test:3: `end' expected (to close `if' at line 1) near `<eof>'"},
      {"while x do\n y = 1\n", "test:3: `end' expected (to close `while' at line 1) near `<eof>'"},
      {"t = {1, 2\n", "test:2: `}' expected (to close `{' at line 1) near `<eof>'"},
      {"local 1", "test:1: <name> expected near `1'"},
      {"x", "test:1: `=' expected near `<eof>'"},
      {"(x) = 1", "test:1: syntax error near `='"},
      {"f\n(g)", "test:2: ambiguous syntax (function call x new statement) near `('"},
      {"a.b:c = 1", "test:1: function arguments expected near `='"},
      {"for x do end", "test:1: `=' or `in' expected near `do'"},
      {"function f(1) end", "test:1: <name> or `...' expected near `1'"},
      {"return 1 x = 2", "test:1: <eof> expected near `x'"},
      {"x = 'a' 'b'", "test:1: unexpected symbol near `'b''"},
      {"local continue = 1", "test:1: <name> expected near `continue'"},
      {"t = { & x }", "test:1: size expected following & (line 1) near `x'"},
      {"t = {\n&\n'x'}", "test:3: size expected following & (line 3) near `'x''"},
      {"t = { & 1 & }", "test:1: size expected following & (line 1) near `}'"},
      {"t = { & 1e9 }", "test:1: table overflow near `1e9'"},
      {"t = { & 0 & 16777217 }", "test:1: table overflow near `16777217'"},
      {"x = a & & b", "test:1: unexpected symbol near `&'"},
      {"x = & a", "test:1: unexpected symbol near `&'"},
  };
  // The cases share one Lua state. Load pops the message of a failed load and LoadError pops a
  // compiled function, so the stack stays level from case to case.
  for (const auto &c : cases) EXPECT_EQ(LoadError(c.source), c.message) << c.source;
}

// The number after break or continue counts enclosing loops outwards, must be an integer from 1 to
// 100 and defaults to the innermost loop. Only loops of the same function count, so a break inside
// a nested function does not see the for around it. Either statement must end its block: whatever
// follows is reported as a missing end or until. An excessive count is noticed after the number
// has been read, which is why break 3 inside two loops is reported near the next token, end.
TEST_F(ParserTest, BreakAndContinueErrors) {
  struct Case {
    const char *source;
    const char *message;
  } cases[] = {
      {"break", "test:1: no loop to break near `<eof>'"},
      {"continue", "test:1: no loop to continue near `<eof>'"},
      {"while 1 do break 0 end", "test:1: loop block number out of range near `0'"},
      {"while 1 do continue 101 end", "test:1: loop block number out of range near `101'"},
      {"while 1 do break 1.5 end", "test:1: loop block number must be integer near `1.5'"},
      {"while 1 do while 1 do break 3 end end", "test:1: no loop to break near `end'"},
      {"for i = 1, 2 do local f = function() break end end", "test:1: no loop to break near `end'"},
      {"while 1 do continue x = 1 end", "test:1: `end' expected near `x'"},
      {"repeat break 1 y() until 1", "test:1: `until' expected near `y'"},
      {"for i = 1, 2 do\n break\n x = 1 end", "test:3: `end' expected (to close `for' at line 1) near `x'"},
  };
  for (const auto &c : cases) EXPECT_EQ(LoadError(c.source), c.message) << c.source;
  // Uses the largest number allowed with exactly as many loops, so the jump leaves the outermost
  // one.
  std::string deep;
  for (int i = 0; i < 100; i++) deep += "while 1 do ";
  deep += "break 100";
  for (int i = 0; i < 100; i++) deep += " end";
  EXPECT_EQ(LoadError(deep), "");
  EXPECT_EQ(LoadError("while 1 do do break end end"), "");  // a plain block is not a loop
}

// The checks for locals, upvalues and parameters go exactly one past their limit. They search for
// a fragment because the position and the near token are not the point here.
TEST_F(ParserTest, Limits) {
  std::string locals = "local a0";
  // a0 plus a1 to a200 makes 201 names against a limit of 200.
  for (int i = 1; i < 201; i++) locals += ", a" + std::to_string(i);
  EXPECT_NE(LoadError(locals).find("too many local variables (limit=200)"), std::string::npos);

  std::string ups;
  // Each local that f mentions takes one upvalue, so 33 of them exceed the limit of 32. The
  // enclosing chunk stays far below its own limit of 200 locals.
  for (int i = 0; i < 33; i++) ups += "local u" + std::to_string(i) + " = 1\n";
  ups += "function f() return u0";
  for (int i = 1; i < 33; i++) ups += " + u" + std::to_string(i);
  ups += " end";
  EXPECT_NE(LoadError(ups).find("too many upvalues (limit=32)"), std::string::npos);

  std::string params = "function f(p0";
  for (int i = 1; i < 101; i++) params += ", p" + std::to_string(i);
  params += ") end";
  EXPECT_NE(LoadError(params).find("too many parameters (limit=100)"), std::string::npos);

  // This pair brackets the nesting limit without pinning its exact value: 201 parentheses fail and
  // 150 compile.
  EXPECT_NE(LoadError("x = " + std::string(201, '(') + "1" + std::string(201, ')')).find("too many syntax levels"),
            std::string::npos);
  EXPECT_EQ(LoadError("x = " + std::string(150, '(') + "1" + std::string(150, ')')), "");

  // A flat list of assignment targets also counts as nesting: 301 targets meet the same limit as
  // deep parentheses.
  std::string targets = "a";
  for (int i = 0; i < 300; i++) targets += ", a";
  EXPECT_NE(LoadError(targets + " = 1").find("too many syntax levels"), std::string::npos);

  // The condition is placed behind the loop body, as the while listing below shows, and its size
  // has a limit of its own. Here 61 operands exceed it although nothing is nested.
  std::string cond = "while a";
  for (int i = 0; i < 60; i++) cond += " and a" + std::to_string(i);
  EXPECT_NE(LoadError(cond + " do end").find("`while' condition too complex"), std::string::npos);

  // The chain needs 262 constants: the number 1, the name x and 260 global names. Addition groups
  // to the left, so its length does not run into the syntax level limit.
  std::string big = "x = 1";
  for (int i = 0; i < 260; i++) big += " + y" + std::to_string(i);
  EXPECT_EQ(LoadError(big), "");  // many constants beyond the RK range still compile
}

// Pins operator precedence and constant use. In a + b & c the BAND comes first, so & binds tighter
// than +, while ^ is exclusive or and not power. Shifts run from left to right and before |. The
// literal -5 is folded into a constant, but -(5 & 1) is computed at run time by BAND and UNM. The
// concatenation copies a into register 10 because CONCAT joins one consecutive run of registers,
// here 9 to 11.
TEST_F(ParserTest, ListingOfOperators) {
  EXPECT_EQ(Compile("local a, b, c\n"
                    "local x = a + b & c\n"
                    "local y = a ^ b\n"
                    "local z = a & 0xFF\n"
                    "local n = -5\n"
                    "local m = -(5 & 1)\n"
                    "local s = a << 2 >> b | c\n"
                    "local w = L\"w\" .. a .. \"n\"\n"),
            "main <test:0> (16 instructions)\n"
            "0 params, 12 slots, 0 upvalues, 10 locals, 7 constants, 0 functions\n"
            "   1  [1]  LOADNIL   0 2 0\n"
            "   2  [2]  BAND      3 1 2\n"
            "   3  [2]  ADD       3 0 3\n"
            "   4  [3]  XOR       4 0 1\n"
            "   5  [4]  BAND      5 0 K0  ; 255\n"
            "   6  [5]  LOADK     6 2  ; -5\n"
            "   7  [6]  BAND      7 K1 K3  ; 5 1\n"
            "   8  [6]  UNM       7 7 0\n"
            "   9  [7]  SHL       8 0 K4  ; 2\n"
            "  10  [7]  SHR       8 8 1\n"
            "  11  [7]  BOR       8 8 2\n"
            "  12  [8]  LOADK     9 5  ; L\"w\"\n"
            "  13  [8]  MOVE      10 0 0\n"
            "  14  [8]  LOADK     11 6  ; \"n\"\n"
            "  15  [8]  CONCAT    9 9 11\n"
            "  16  [8]  RETURN    0 1 0\n");
}

// Jump offsets count from the following instruction: the JMP at 5 with offset 12 goes to 5 + 1 +
// 12 = 18, and the FORLOOP at 17 with -7 goes to 11. The bracketed source line follows the text
// and not the position, so a moved condition still shows the line where it was written.
TEST_F(ParserTest, ListingOfLoopJumps) {
  // Each numeric for occupies three registers for index, limit and step, so two loops make six
  // locals. The SUB takes one step off the start because FORLOOP adds the step before it tests.
  // When j equals 2, the EQ skips the JMP at 12 and the one at 13 runs: continue 2 lands on the
  // outer FORLOOP at 18, while break 2 goes past it to 19.
  EXPECT_EQ(Compile("for i = 1, 3 do\n"
                    "  for j = 1, 3 do\n"
                    "    if j == 2 then continue 2 end\n"
                    "    if i == 3 then break 2 end\n"
                    "  end\n"
                    "end\n"),
            "main <test:0> (19 instructions)\n"
            "0 params, 6 slots, 0 upvalues, 6 locals, 3 constants, 0 functions\n"
            "   1  [1]  LOADK     0 0  ; 1\n"
            "   2  [1]  LOADK     1 1  ; 3\n"
            "   3  [1]  LOADK     2 0  ; 1\n"
            "   4  [1]  SUB       0 0 2\n"
            "   5  [1]  JMP       0 12  ; to 18\n"
            "   6  [2]  LOADK     3 0  ; 1\n"
            "   7  [2]  LOADK     4 1  ; 3\n"
            "   8  [2]  LOADK     5 0  ; 1\n"
            "   9  [2]  SUB       3 3 5\n"
            "  10  [2]  JMP       0 6  ; to 17\n"
            "  11  [3]  EQ        0 3 K2  ; 2\n"
            "  12  [3]  JMP       0 1  ; to 14\n"
            "  13  [3]  JMP       0 4  ; to 18\n"
            "  14  [4]  EQ        0 0 K1  ; 3\n"
            "  15  [4]  JMP       0 1  ; to 17\n"
            "  16  [4]  JMP       0 2  ; to 19\n"
            "  17  [2]  FORLOOP   3 -7  ; to 11\n"
            "  18  [1]  FORLOOP   0 -13  ; to 6\n"
            "  19  [6]  RETURN    0 1 0\n");
  // while: the condition moves behind the body and continue lands on it
  EXPECT_EQ(Compile("local i = 0\n"
                    "while i < 10 do\n"
                    "  i = i + 1\n"
                    "  if i == 5 then continue end\n"
                    "end\n"),
            "main <test:0> (9 instructions)\n"
            "0 params, 2 slots, 0 upvalues, 1 locals, 4 constants, 0 functions\n"
            "   1  [1]  LOADK     0 0  ; 0\n"
            "   2  [2]  JMP       0 4  ; to 7\n"
            "   3  [3]  ADD       0 0 K2  ; 1\n"
            "   4  [4]  EQ        0 0 K3  ; 5\n"
            "   5  [4]  JMP       0 1  ; to 7\n"
            "   6  [4]  JMP       0 0  ; to 7\n"
            "   7  [2]  LT        1 0 K1  ; 10\n"
            "   8  [2]  JMP       0 -6  ; to 3\n"
            "   9  [5]  RETURN    0 1 0\n");
  // generic for: TFORPREP enters at TFORLOOP, which is followed by the jump back
  EXPECT_EQ(Compile("for k, v in pairs(t) do local w = v end"),
            "main <test:0> (8 instructions)\n"
            "0 params, 7 slots, 0 upvalues, 5 locals, 2 constants, 0 functions\n"
            "   1  [1]  GETGLOBAL 0 0  ; \"pairs\"\n"
            "   2  [1]  GETGLOBAL 1 1  ; \"t\"\n"
            "   3  [1]  CALL      0 2 4\n"
            "   4  [1]  TFORPREP  0 1  ; to 6\n"
            "   5  [1]  MOVE      4 3 0\n"
            "   6  [1]  TFORLOOP  0 0 1\n"
            "   7  [1]  JMP       0 -3  ; to 5\n"
            "   8  [1]  RETURN    0 1 0\n");
}

// Here v lives in register 3, and both ways out of the body run CLOSE 3 before FORLOOP: the
// continue at 12 and the normal end at 14. Without it, closures from different rounds would share
// one register instead of each keeping its own v. The MOVE after CLOSURE is not executed as a
// copy; it tells CLOSURE that the upvalue is in register 3.
TEST_F(ParserTest, ListingOfContinueClosingUpvalues) {
  // The captured body local is closed on the continue jump (the CLOSE before it).
  EXPECT_EQ(Compile("for i = 1, 2 do local v = i; f = function() return v end; if i then continue end end"),
            "main <test:0> (16 instructions)\n"
            "0 params, 5 slots, 0 upvalues, 4 locals, 3 constants, 1 functions\n"
            "   1  [1]  LOADK     0 0  ; 1\n"
            "   2  [1]  LOADK     1 1  ; 2\n"
            "   3  [1]  LOADK     2 0  ; 1\n"
            "   4  [1]  SUB       0 0 2\n"
            "   5  [1]  JMP       0 9  ; to 15\n"
            "   6  [1]  MOVE      3 0 0\n"
            "   7  [1]  CLOSURE   4 0  ; F.1\n"
            "   8  [1]  MOVE      0 3 0\n"
            "   9  [1]  SETGLOBAL 4 2  ; \"f\"\n"
            "  10  [1]  TEST      0 0 0\n"
            "  11  [1]  JMP       0 2  ; to 14\n"
            "  12  [1]  CLOSE     3 0 0\n"
            "  13  [1]  JMP       0 1  ; to 15\n"
            "  14  [1]  CLOSE     3 0 0\n"
            "  15  [1]  FORLOOP   0 -10  ; to 6\n"
            "  16  [1]  RETURN    0 1 0\n"
            "\n"
            "function <test:1> (3 instructions)\n"
            "0 params, 2 slots, 1 upvalues, 0 locals, 0 constants, 0 functions\n"
            "   1  [1]  GETUPVAL  0 0 0  ; v\n"
            "   2  [1]  RETURN    0 2 0\n"
            "   3  [1]  RETURN    0 1 0\n");
  // A closure written after a break 2, in the outer body, is still closed by that break:
  // the CLOSE lands after the outer loop, where the break jumps.
  std::string late = Compile("for a = 1, 2 do local x = a; for b = 1, 3 do if b == 2 then break 2 end; "
                             "g = function() return x end end end");
  // This jump is generated before the closure that captures x has been parsed, so no CLOSE stands
  // in front of it.
  EXPECT_NE(late.find("  14  [1]  JMP       0 6  ; to 21"), std::string::npos) << late;
  // Registers 0 to 2 hold the outer loop's index, limit and step, so 3 is x. The jump from 14
  // lands exactly on this instruction.
  EXPECT_NE(late.find("  21  [1]  CLOSE     3 0 0"), std::string::npos) << late;
}

// A single hint sets the hash size, rounded up to a power of two: 10 gives 16. With two hints the
// first is the hash and the second the array, whose size is stored as a three-bit mantissa and an
// exponent: 100 rounds up to 7 * 16 = 112, encoded as 4 * 8 + 7 = 39. Hints add nothing to the
// constant table. List items wait in registers 3 and 4 until SETLIST stores them together, so the
// later field x is written first. The closing RETURN is emitted even after an explicit return.
TEST_F(ParserTest, ListingOfSizeHintsAndTailCalls) {
  EXPECT_EQ(Compile("local t = { & 10 }\n"
                    "local u = { & 0 & 100 }\n"
                    "local v = { & 3.9; 1, 2, x = 3 }\n"
                    "return f(x)\n"),
            "main <test:0> (12 instructions)\n"
            "0 params, 5 slots, 0 upvalues, 3 locals, 5 constants, 0 functions\n"
            "   1  [1]  NEWTABLE  0 0 4  ; array 0, hash 16\n"
            "   2  [2]  NEWTABLE  1 39 0  ; array 112, hash 0\n"
            "   3  [3]  NEWTABLE  2 2 2  ; array 2, hash 4\n"
            "   4  [3]  LOADK     3 0  ; 1\n"
            "   5  [3]  LOADK     4 1  ; 2\n"
            "   6  [3]  SETTABLE  2 K2 K3  ; \"x\" 3\n"
            "   7  [3]  SETLIST   2 1\n"
            "   8  [4]  GETGLOBAL 3 4  ; \"f\"\n"
            "   9  [4]  GETGLOBAL 4 2  ; \"x\"\n"
            "  10  [4]  TAILCALL  3 2 0\n"
            "  11  [4]  RETURN    3 0 0\n"
            "  12  [4]  RETURN    0 1 0\n");
}

}  // namespace
