// Readable listings of compiled prototypes (used by mg-luac and the compiler tests).
#include <cstdio>
#include <string>

#include "core/script/lua/lopcodes.h"
#include "core/script/lua/lstate.h"
#include "core/script/lua/lundump.h"

namespace {

// Builds a one-line literal that stays printable ASCII. The loop runs to the stored length rather
// than to a terminator, so embedded zeros are shown too.
std::string quoted(const TString *ts) {
  std::string out;
  bool wide = ts->tsv.tt == LUA_TWSTRING;
  if (wide) out += 'L';
  out += '"';
  for (size_t i = 0; i < ts->tsv.len; i++) {
    // The cast keeps narrow bytes above 127 from turning negative: byte 233 prints as \233.
    unsigned c = wide ? getwstr(ts)[i] : static_cast<unsigned char>(getstr(ts)[i]);
    char buf[16];
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c >= 32 && c < 127) {
          out += static_cast<char>(c);
        } else {
          // Fixed width keeps an escape apart from a digit that follows it: byte 1 and then '2'
          // give \0012.
          std::snprintf(buf, sizeof buf, wide ? "\\x%04X" : "\\%03u", c);
          out += buf;
        }
    }
  }
  out += '"';
  return out;
}

// Does no range check of its own, so callers compare the index with sizek first.
std::string constant(const Proto *f, int i) {
  const TObject *o = &f->k[i];
  char buf[64];
  switch (ttype(o)) {
    case LUA_TNUMBER: std::snprintf(buf, sizeof buf, LUA_NUMBER_FMT, nvalue(o)); return buf;
    case LUA_TSTRING:
    case LUA_TWSTRING: return quoted(tsvalue(o));
    case LUA_TNIL: return "nil";
    default: return "?";
  }
}

// An RK operand: a register number, or K<index> for a constant (noted in the comment).
std::string rk(const Proto *f, int x, std::string &comment) {
  if (!ISK(x)) return std::to_string(x);
  int k = x - MAXSTACK;
  // An instruction can have two constant operands; both go into the same comment, parted by a
  // space.
  if (!comment.empty()) comment += ' ';
  comment += k < f->sizek ? constant(f, k) : "?";
  return "K" + std::to_string(k);
}

void printfunction(const Proto *f, void (*out)(const char *, void *), void *ud, const std::string &path) {
  // One buffer serves every line and snprintf cuts longer text to fit, so a callback that keeps a
  // line must copy it.
  char line[512];
  const char *source = f->source ? getstr(f->source) : "=?";
  if (*source == '@' || *source == '=') source++;
  std::snprintf(line, sizeof line, "%s <%s:%d> (%d instructions)", f->lineDefined == 0 ? "main" : "function",
                source, f->lineDefined, f->sizecode);
  out(line, ud);
  std::snprintf(line, sizeof line, "%d%s params, %d slots, %d upvalues, %d locals, %d constants, %d functions",
                int(f->numparams), f->is_vararg ? "+" : "", int(f->maxstacksize), int(f->nups), f->sizelocvars,
                f->sizek, f->sizep);
  out(line, ud);
  for (int pc = 0; pc < f->sizecode; pc++) {
    Instruction i = f->code[pc];
    int op = GET_OPCODE(i);
    int a = GETARG_A(i), b = GETARG_B(i), c = GETARG_C(i), bx = GETARG_Bx(i), sbx = GETARG_sBx(i);
    std::string args, comment;
    // Must come before the mode and name lookups below, which are indexed by opcode.
    if (op >= NUM_OPCODES) {
      std::snprintf(line, sizeof line, "%4d  [%d]  ??? %08X", pc + 1, f->lineinfo ? f->lineinfo[pc] : 0, i);
      out(line, ud);
      continue;
    }
    switch (getOpMode(op)) {
      case iABC: {
        std::string sb = testOpMode(op, OpModeBrk) ? rk(f, b, comment) : std::to_string(b);
        std::string sc = testOpMode(op, OpModeCrk) ? rk(f, c, comment) : std::to_string(c);
        args = std::to_string(a) + " " + sb + " " + sc;
        break;
      }
      case iABx:
        args = std::to_string(a) + " " + std::to_string(bx);
        if (testOpMode(op, OpModeK)) comment = bx < f->sizek ? constant(f, bx) : "?";
        break;
      case iAsBx:
        args = std::to_string(a) + " " + std::to_string(sbx);
        // Jumps count from the following instruction and the listing numbers from 1, hence the 2:
        // at pc 4 (shown as 5), an offset of 3 gives "to 9".
        comment = "to " + std::to_string(pc + 2 + sbx);
        break;
    }
    switch (op) {
      case OP_GETUPVAL:
      case OP_SETUPVAL:
        if (b < f->sizeupvalues && f->upvalues[b]) comment = getstr(f->upvalues[b]);
        break;
      case OP_CLOSURE:
        // Matches the label the recursion below builds for that prototype: index 0 inside "F" is
        // "F.1".
        comment = path + "." + std::to_string(bx + 1);
        break;
      case OP_NEWTABLE:
        // The array size packs a 3-bit mantissa under an exponent: b = 29 is 5 << 3 = 40. The
        // bounds keep both shifts within int; a larger b shows -1. The hash size is a power of
        // two, so c = 4 shows 16, while 0 shows 0.
        comment = "array " + std::to_string(b < (25 << 3) ? ((b & 7) << (b >> 3)) : -1) + ", hash " +
                  std::to_string(c > 0 && c <= 24 ? (1 << c) : 0);
        break;
      default:
        break;
    }
    std::snprintf(line, sizeof line, "%4d  [%d]  %-9s %s%s%s", pc + 1, f->lineinfo && pc < f->sizelineinfo ? f->lineinfo[pc] : 0,
                  luaP_opnames[op], args.c_str(), comment.empty() ? "" : "  ; ", comment.c_str());
    out(line, ud);
  }
  // Nested prototypes follow their parent depth first, each after an empty line.
  for (int n = 0; n < f->sizep; n++) {
    out("", ud);
    printfunction(f->p[n], out, ud, path + "." + std::to_string(n + 1));
  }
}

}  // namespace

void luaU_print(const Proto *f, void (*out)(const char *line, void *ud), void *ud) { printfunction(f, out, ud, "F"); }
