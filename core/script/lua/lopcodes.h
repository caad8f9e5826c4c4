// Instruction encoding and the dialect's opcode numbering (shared by compiler, VM, chunks).
#pragma once

#include <cstdint>

#include "core/script/lua/llimits.h"  // Instruction, MAXSTACK

enum OpMode { iABC, iABx, iAsBx };

constexpr int SIZE_OP = 6;
constexpr int SIZE_C = 9;
constexpr int SIZE_B = 9;
constexpr int SIZE_A = 8;
constexpr int SIZE_Bx = SIZE_C + SIZE_B;

constexpr int POS_OP = 0;
constexpr int POS_C = POS_OP + SIZE_OP;
constexpr int POS_B = POS_C + SIZE_C;
constexpr int POS_Bx = POS_C;
constexpr int POS_A = POS_B + SIZE_B;

constexpr int MAXARG_A = (1 << SIZE_A) - 1;
constexpr int MAXARG_B = (1 << SIZE_B) - 1;
constexpr int MAXARG_C = (1 << SIZE_C) - 1;
constexpr int MAXARG_Bx = (1 << SIZE_Bx) - 1;
constexpr int MAXARG_sBx = MAXARG_Bx >> 1;

// Registers a function may use; RK operands at or above this value name constants.
constexpr int MAXINDEXRK = MAXARG_B - MAXSTACK;  // highest constant index an RK operand reaches

// A pending jump with no target yet: the end of a jump list.
constexpr int NO_JUMP = -1;

// List items stored per OP_SETLIST.
constexpr int LFIELDS_PER_FLUSH = 32;

inline int GET_OPCODE(Instruction i) { return int((i >> POS_OP) & ((1u << SIZE_OP) - 1)); }
inline int GETARG_A(Instruction i) { return int(i >> POS_A); }
inline int GETARG_B(Instruction i) { return int((i >> POS_B) & MAXARG_B); }
inline int GETARG_C(Instruction i) { return int((i >> POS_C) & MAXARG_C); }
inline int GETARG_Bx(Instruction i) { return int((i >> POS_Bx) & MAXARG_Bx); }
inline int GETARG_sBx(Instruction i) { return GETARG_Bx(i) - MAXARG_sBx; }

inline void SET_OPCODE(Instruction& i, int o) {
  i = (i & ~(Instruction((1u << SIZE_OP) - 1) << POS_OP)) | (Instruction(o) << POS_OP);
}
inline void SETARG_A(Instruction& i, int v) {
  i = (i & ~(Instruction(MAXARG_A) << POS_A)) | (Instruction(v & MAXARG_A) << POS_A);
}
inline void SETARG_B(Instruction& i, int v) {
  i = (i & ~(Instruction(MAXARG_B) << POS_B)) | (Instruction(v & MAXARG_B) << POS_B);
}
inline void SETARG_C(Instruction& i, int v) {
  i = (i & ~(Instruction(MAXARG_C) << POS_C)) | (Instruction(v & MAXARG_C) << POS_C);
}
inline void SETARG_Bx(Instruction& i, int v) {
  i = (i & ~(Instruction(MAXARG_Bx) << POS_Bx)) | (Instruction(v & MAXARG_Bx) << POS_Bx);
}
inline void SETARG_sBx(Instruction& i, int v) { SETARG_Bx(i, v + MAXARG_sBx); }

inline Instruction CREATE_ABC(int o, int a, int b, int c) {
  return (Instruction(o) << POS_OP) | (Instruction(a & MAXARG_A) << POS_A) |
         (Instruction(b & MAXARG_B) << POS_B) | (Instruction(c & MAXARG_C) << POS_C);
}
inline Instruction CREATE_ABx(int o, int a, int bx) {
  return (Instruction(o) << POS_OP) | (Instruction(a & MAXARG_A) << POS_A) |
         (Instruction(bx & MAXARG_Bx) << POS_Bx);
}

// The numbering is part of the chunk format: never reorder.
enum OpCode {
  OP_MOVE,       // 0  A B     R(A) := R(B)
  OP_LOADK,      // 1  A Bx    R(A) := K(Bx)
  OP_LOADBOOL,   // 2  A B C   R(A) := (bool)B; if C then pc++
  OP_LOADNIL,    // 3  A B     R(A) .. R(B) := nil
  OP_GETUPVAL,   // 4  A B     R(A) := UpValue[B]
  OP_GETGLOBAL,  // 5  A Bx    R(A) := Gbl[K(Bx)]
  OP_GETTABLE,   // 6  A B C   R(A) := R(B)[RK(C)]
  OP_SETGLOBAL,  // 7  A Bx    Gbl[K(Bx)] := R(A)
  OP_SETUPVAL,   // 8  A B     UpValue[B] := R(A)
  OP_SETTABLE,   // 9  A B C   R(A)[RK(B)] := RK(C)
  OP_NEWTABLE,   // 10 A B C   R(A) := {} (array size from B, log2 hash size C)
  OP_SELF,       // 11 A B C   R(A+1) := R(B); R(A) := R(B)[RK(C)]
  OP_ADD,        // 12
  OP_SUB,        // 13
  OP_MUL,        // 14
  OP_DIV,        // 15
  OP_BAND,       // 16 bitwise and
  OP_BOR,        // 17 bitwise or
  OP_SHL,        // 18 shift left
  OP_SHR,        // 19 logical shift right
  OP_XOR,        // 20 the "^" operator: exclusive or on numbers, else power
  OP_UNM,        // 21
  OP_NOT,        // 22
  OP_CONCAT,     // 23 A B C   R(A) := R(B) .. ... .. R(C)
  OP_JMP,        // 24 sBx     pc += sBx
  OP_EQ,         // 25 A B C   if ((RK(B) == RK(C)) ~= A) then pc++
  OP_LT,         // 26
  OP_LE,         // 27
  OP_TEST,       // 28 A B C   if (R(B) <=> C) then R(A) := R(B) else pc++
  OP_CALL,       // 29 A B C
  OP_TAILCALL,   // 30 A B C
  OP_RETURN,     // 31 A B
  OP_FORLOOP,    // 32 A sBx
  OP_TFORLOOP,   // 33 A C     R(A+2)..R(A+2+C) := R(A)(R(A+1), R(A+2)); nil first result leaves
  OP_TFORPREP,   // 34 A sBx
  OP_SETLIST,    // 35 A Bx
  OP_SETLISTO,   // 36 A Bx
  OP_CLOSE,      // 37 A
  OP_CLOSURE     // 38 A Bx
};

constexpr int NUM_OPCODES = int(OP_CLOSURE) + 1;

// Bits of the operand-mode bytes in luaP_opmodes.
enum OpModeMask {
  OpModeBreg = 2,  // B is a register
  OpModeBrk,       // B is a register or constant
  OpModeCrk,       // C is a register or constant
  OpModesetA,      // the instruction sets R(A)
  OpModeK,         // Bx is a constant index
  OpModeT          // a test: the next instruction is a jump
};

extern const uint8_t luaP_opmodes[NUM_OPCODES];
extern const char* const luaP_opnames[NUM_OPCODES];

inline OpMode getOpMode(int op) { return OpMode(luaP_opmodes[op] & 3); }
inline bool testOpMode(int op, int bit) { return (luaP_opmodes[op] & (1 << bit)) != 0; }

// RK operand helpers.
inline bool ISK(int x) { return x >= MAXSTACK; }
inline int RKASK(int k) { return k + MAXSTACK; }
