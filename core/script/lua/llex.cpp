// Lexer: tokens of 8-bit and UTF-16LE script sources, with wide literals and hex numerals.
#include "core/script/lua/llex.h"

#include <cstdio>
#include <cstring>

#include "core/script/lua/ldo.h"
#include "core/script/lua/lparser.h"
#include "core/script/lua/lstate.h"
#include "core/script/lua/lstring.h"

namespace {

// Turns a character stream into tokens for the parser. luaX_setinput loads the first character,
// and each luaX_lex call then starts at ls->current, the one character of lookahead, and leaves it
// just past the token. Token text gathers in the shared buffer ls->buff, from which strings and
// names are made and error messages quote, so a later token overwrites it. Errors end in
// luaX_errorline, which throws and never comes back to the scanning loop.
const char *const token2string[] = {
    "and",    "break",    "continue", "do",      "else",   "elseif", "end",  "false",
    "for",    "function", "if",       "in",      "local",  "nil",    "not",  "or",
    "repeat", "return",   "then",     "true",    "until",  "while",  "*name", "..",
    "...",    "==",       ">=",       "<=",      "~=",     "*number", "*string", "*wstring",
    "<<",     ">>",       "<eof>"};

constexpr int MAXSRC = 80;  // room for the source name in messages

// Plain range checks, unlike the C library's tests, accept 16-bit units and do not depend on the
// locale.
bool isdigit_(int c) { return c >= '0' && c <= '9'; }
bool isalpha_(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isalnum_(int c) { return isalpha_(c) || isdigit_(c); }
// Gives -1 for a character that is no hex digit, so callers test for >= 0 before using the value.
int hexvalue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the next character: a byte, or a little-endian 16-bit unit in a wide stream.
inline void next(LexState *ls) {
  int c = zgetc(ls->z);
  if (ls->z->wide && c != EOZ) {
    int hi = zgetc(ls->z);
    // A lone byte at the end of a wide stream counts as the end. Otherwise the bytes 0x41 0x30
    // make the unit 0x3041.
    c = (hi == EOZ) ? EOZ : (c | (hi << 8));
  }
  ls->current = c;
}

// The token buffer holds bytes; a wide literal is kept as 16-bit units (two bytes each).
inline void checkbuffer(LexState *ls, size_t len) {
  // Leaves room for the byte at len and a terminator after it, which is why endtext can close the
  // text at any length.
  if (len + 2 > luaZ_sizebuffer(ls->buff)) {
    size_t newsize = luaZ_sizebuffer(ls->buff) * 2;
    // Doubling alone would leave an empty buffer at 0.
    if (newsize < len + 2) newsize = len + 2;
    luaZ_openspace(ls->L, ls->buff, newsize);
  }
}

inline void save(LexState *ls, int c, size_t &l) {
  checkbuffer(ls, l);
  // Only the low byte is kept, so a unit of 0x0141 is stored as 0x41.
  luaZ_buffer(ls->buff)[l++] = static_cast<char>(c & 0xFF);
}

// Here l counts units, not bytes, so unit l starts at byte 2 * l. The memcpy avoids a 16-bit write
// to an address that may be odd.
inline void savewide(LexState *ls, int unit, size_t &l) {
  checkbuffer(ls, 2 * l + 2);
  lua_WChar u = static_cast<lua_WChar>(unit);
  std::memcpy(luaZ_buffer(ls->buff) + 2 * l, &u, sizeof u);
  l++;
}

inline void save_and_next(LexState *ls, size_t &l) {
  save(ls, ls->current, l);
  next(ls);
}

// Terminates the narrow text of the buffer (for messages).
inline void endtext(LexState *ls, size_t l) {
  checkbuffer(ls, l);
  // l is not advanced: the terminator never counts as part of the token.
  luaZ_buffer(ls->buff)[l] = '\0';
}

void inclinenumber(LexState *ls) {
  next(ls);  // skip the newline
  ++ls->linenumber;
  luaX_checklimit(ls, ls->linenumber, MAX_INT, "lines in a chunk");
}

// A partly read wide literal is shown as L"..." with units above 255 as '?'.
[[noreturn]] void widelexerror(LexState *ls, const char *msg, size_t units, int token) {
  // At the end of the stream the message names the end token instead of quoting the literal.
  if (token == TK_EOS) luaX_lexerror(ls, msg, TK_EOS);
  char shown[64];
  size_t n = 0;
  shown[n++] = 'L';
  shown[n++] = '"';
  // The loop stops at 60 characters: the two of the prefix and 58 units. Three dots and the
  // terminator then fill the 64 bytes exactly, so a 70-unit literal shows its first 58 units and
  // dots.
  for (size_t i = 0; i < units && n < sizeof shown - 4; i++) {
    lua_WChar u;
    std::memcpy(&u, luaZ_buffer(ls->buff) + 2 * i, sizeof u);
    shown[n++] = (u >= 32 && u < 256) ? static_cast<char>(u) : '?';
  }
  if (units > 0 && n >= sizeof shown - 4) shown[n++] = '.', shown[n++] = '.', shown[n++] = '.';
  shown[n] = '\0';
  luaX_errorline(ls, msg, shown, ls->linenumber);
}

// Reads a long string, or a long comment when seminfo is null, in which case nothing is stored. On
// entry current is the second '['. Brackets nest: [[a[[b]]c]] is one string holding a[[b]]c.
void read_long_string(LexState *ls, SemInfo *seminfo) {
  int depth = 0;
  size_t l = 0;
  if (seminfo) save(ls, '[', l);
  if (seminfo) save(ls, '[', l);
  next(ls);  // the second '['
  // A newline right after the opening brackets is counted but not stored.
  if (ls->current == '\n') inclinenumber(ls);
  for (;;) {
    switch (ls->current) {
      case EOZ:
        if (seminfo) endtext(ls, l);
        luaX_lexerror(ls, seminfo ? "unfinished long string" : "unfinished long comment", TK_EOS);
      case '[':
        if (seminfo) save(ls, '[', l);
        next(ls);
        if (ls->current == '[') {
          depth++;
          if (seminfo) save(ls, '[', l);
          next(ls);
        }
        // No character is skipped here: whatever followed the single '[' is still in current and
        // goes through the switch again, so a newline there is still counted.
        continue;
      case ']':
        if (seminfo) save(ls, ']', l);
        next(ls);
        if (ls->current == ']') {
          // The first ']' of the closing pair is already saved; the code after the loop consumes
          // and saves the second.
          if (depth == 0) goto done;
          depth--;
          if (seminfo) save(ls, ']', l);
          next(ls);
        }
        continue;
      case '\n':
        if (seminfo) save(ls, '\n', l);
        inclinenumber(ls);
        continue;
      default:
        if (seminfo) save(ls, ls->current, l);
        next(ls);
    }
  }
done:
  next(ls);  // the second ']'
  if (seminfo) {
    save(ls, ']', l);
    endtext(ls, l);
    // The buffer includes both bracket pairs. For [[ab]] l is 6, so the string starts at offset 2
    // and has length 2.
    seminfo->ts = luaS_newlstr(ls->L, luaZ_buffer(ls->buff) + 2, l - 4);
  }
}

// Reads the character after a backslash (current is that character). Returns the unit to
// store, or -1 when nothing is stored (a backslash before the end of the stream).
int read_escape(LexState *ls, bool wide, size_t &l, size_t shownlen) {
  int c = ls->current;
  switch (c) {
    case 'a': next(ls); return 7;
    case 'b': next(ls); return 8;
    case 'f': next(ls); return 12;
    case 'n': next(ls); return 10;
    case 'r': next(ls); return 13;
    case 't': next(ls); return 9;
    case 'v': next(ls); return 11;
    // A backslash before a real newline stores the newline and still counts the line.
    case '\n': inclinenumber(ls); return '\n';
    case EOZ: return -1;  // the string loop reports the unfinished string
    case 'x': {
      next(ls);
      // Digits stop at the maximum even if more follow: in a narrow string \x414 is byte 0x41 and
      // then the character 4. Without a digit the escape is just x.
      int maxdigits = wide ? 4 : 2;
      int value = 0, digits = 0;
      while (digits < maxdigits && hexvalue(ls->current) >= 0) {
        value = value * 16 + hexvalue(ls->current);
        digits++;
        next(ls);
      }
      return digits == 0 ? 'x' : value;
    }
    default:
      if (!isdigit_(c)) {
        next(ls);
        return c;  // \\, \", \', \? and every other character stand for themselves
      }
      // Takes up to three decimal digits, the first already in current: \1234 gives 123 and leaves
      // the 4 as ordinary text.
      int value = 0;
      for (int i = 0; i < 3 && isdigit_(ls->current); i++) {
        value = 10 * value + (ls->current - '0');
        next(ls);
      }
      // Three digits can reach 999. The limit is 255 in wide strings too; larger units need \x.
      if (value > 255) {
        if (wide) widelexerror(ls, "escape sequence too large", shownlen, TK_WSTRING);
        endtext(ls, l);
        luaX_lexerror(ls, "escape sequence too large", TK_STRING);
      }
      return value;
  }
}

void read_string(LexState *ls, int del, SemInfo *seminfo) {
  size_t l = 0;
  // Both quotes go into the buffer so that messages show the literal as written; the final call
  // drops them with + 1 and l - 2. For "ab" l is 4 and the string length 2.
  save_and_next(ls, l);  // the opening quote
  while (ls->current != del) {
    switch (ls->current) {
      case EOZ:
        endtext(ls, l);
        luaX_lexerror(ls, "unfinished string", TK_EOS);
      // A bare newline ends the literal with an error; only an escaped one may appear inside.
      case '\n':
        endtext(ls, l);
        luaX_lexerror(ls, "unfinished string", TK_STRING);
      case '\\': {
        next(ls);
        int c = read_escape(ls, false, l, 0);
        // At the end of the stream read_escape gives -1, nothing is stored, and the next turn of
        // the loop reports the error.
        if (c >= 0) save(ls, c, l);
        break;
      }
      default:
        save_and_next(ls, l);
    }
  }
  save_and_next(ls, l);  // the closing quote
  endtext(ls, l);
  seminfo->ts = luaS_newlstr(ls->L, luaZ_buffer(ls->buff) + 1, l - 2);
}

// After L and the opening double quote (current is that quote).
void read_wstring(LexState *ls, SemInfo *seminfo) {
  // Starts again at 0, overwriting the L that luaX_lex had gathered as a name. The quotes are not
  // stored, so l is exactly the number of units in the string.
  size_t l = 0;
  next(ls);
  while (ls->current != '"') {
    switch (ls->current) {
      case EOZ:
        widelexerror(ls, "unfinished string", l, TK_EOS);
      case '\n':
        widelexerror(ls, "unfinished string", l, TK_WSTRING);
      case '\\': {
        next(ls);
        int c = read_escape(ls, true, l, l);
        if (c >= 0) savewide(ls, c, l);
        break;
      }
      default:
        savewide(ls, ls->current, l);
        next(ls);
    }
  }
  next(ls);
  // Copy out the units: the buffer's bytes are not guaranteed to be aligned for 16-bit access.
  lua_WChar local[64];
  if (l <= 64) {
    std::memcpy(local, luaZ_buffer(ls->buff), l * sizeof(lua_WChar));
    seminfo->ts = luaS_newlwstr(ls->L, local, l);
  } else {
    seminfo->ts = luaS_newlwstr(ls->L, reinterpret_cast<const lua_WChar *>(luaZ_buffer(ls->buff)), l);
  }
  // The message text of a wide literal is its table text; clear the narrow buffer text.
  endtext(ls, 0);
}

void read_numeral(LexState *ls, bool leadingpoint, SemInfo *seminfo) {
  size_t l = 0;
  // This flag only selects the wording of the final error message.
  bool fraction = leadingpoint;
  // luaX_lex has already consumed the point, so it is put back into the text here.
  if (leadingpoint) save(ls, '.', l);
  if (!leadingpoint && ls->current == '0') {
    save_and_next(ls, l);
    // Only a lowercase x starts a hex numeral.
    if (ls->current == 'x') {
      save_and_next(ls, l);
      uint32_t value = 0;
      int digits = 0;
      // Eight digits are the most a uint32_t can hold, so value cannot overflow: 0xFFFFFFFF gives
      // 4294967295. A ninth digit is left for the next token.
      while (digits < 8 && hexvalue(ls->current) >= 0) {
        value = value * 16u + static_cast<uint32_t>(hexvalue(ls->current));
        digits++;
        save_and_next(ls, l);
      }
      endtext(ls, l);
      if (digits == 0) luaX_lexerror(ls, "malformed number", TK_NUMBER);
      seminfo->r = static_cast<lua_Number>(value);
      return;
    }
  }
  while (isdigit_(ls->current)) save_and_next(ls, l);
  if (!leadingpoint && ls->current == '.') {
    fraction = true;
    save_and_next(ls, l);
    // In 1..2 the first point could belong to the number or to the concatenation, so the text is
    // refused rather than guessed at.
    if (ls->current == '.') {
      save_and_next(ls, l);
      endtext(ls, l);
      luaX_lexerror(ls, "ambiguous syntax (decimal point x string concatenation)", TK_NUMBER);
    }
  }
  while (isdigit_(ls->current)) save_and_next(ls, l);
  if (ls->current == 'e' || ls->current == 'E') {
    fraction = true;
    save_and_next(ls, l);
    // The scan does not insist on exponent digits: 3e+ is gathered whole and luaO_str2d judges it
    // below.
    if (ls->current == '+' || ls->current == '-') save_and_next(ls, l);
    while (isdigit_(ls->current)) save_and_next(ls, l);
  }
  endtext(ls, l);
  if (!luaO_str2d(luaZ_buffer(ls->buff), &seminfo->r))
    luaX_lexerror(ls, fraction ? "malformed number" : "malformed integer", TK_NUMBER);
}

}  // namespace

void luaX_init(lua_State *L) {
  for (int i = 0; i < NUM_RESERVED; i++) {
    TString *ts = luaS_new(L, token2string[i]);
    luaS_fix(ts);
    // Storing i + 1 leaves 0 to mean an ordinary name. luaX_lex undoes the offset: "if" is entry
    // 10, stored as 11 and returned as FIRST_RESERVED + 10. The table order must therefore match
    // the token numbers.
    ts->tsv.reserved = cast(lu_byte, i + 1);
  }
}

void luaX_checklimit(LexState *ls, int val, int limit, const char *msg) {
  // A value equal to the limit is still accepted.
  if (val > limit) {
    msg = luaO_pushfstring(ls->L, "too many %s (limit=%d)", msg, limit);
    luaX_syntaxerror(ls, msg);
  }
}

void luaX_errorline(LexState *ls, const char *s, const char *token, int line) {
  lua_State *L = ls->L;
  char buff[MAXSRC];
  luaO_chunkid(buff, getstr(ls->source), MAXSRC);
  // The formatted message is left on top of the stack as the error value before the throw.
  luaO_pushfstring(L, "%s:%d: %s near `%s'", buff, line, s, token);
  luaD_throw(L, LUA_ERRSYNTAX);
}

[[noreturn]] static void luaX_error(LexState *ls, const char *s, const char *token) {
  luaX_errorline(ls, s, token, ls->linenumber);
}

// Reports an error at the parser's current token, ls->t. Names come from their string, while
// strings and numbers are quoted from the buffer, where their text stands as it was scanned.
void luaX_syntaxerror(LexState *ls, const char *msg) {
  const char *lasttoken;
  switch (ls->t.token) {
    case TK_NAME:
      lasttoken = getstr(ls->t.seminfo.ts);
      break;
    case TK_STRING:
    case TK_NUMBER:
      lasttoken = luaZ_buffer(ls->buff) ? luaZ_buffer(ls->buff) : "";
      break;
    default:
      lasttoken = luaX_token2str(ls, ls->t.token);
      break;
  }
  luaX_error(ls, msg, lasttoken);
}

// Tokens below FIRST_RESERVED are their own character code, so '+' is formatted as "+" on the Lua
// stack; the others index the table.
const char *luaX_token2str(LexState *ls, int token) {
  if (token < FIRST_RESERVED) return luaO_pushfstring(ls->L, "%c", token);
  return token2string[token - FIRST_RESERVED];
}

// Unless token is TK_EOS the buffer is printed as a C string, so callers must run endtext first.
void luaX_lexerror(LexState *ls, const char *s, int token) {
  if (token == TK_EOS)
    luaX_error(ls, s, luaX_token2str(ls, token));
  else
    luaX_error(ls, s, luaZ_buffer(ls->buff));
}

// Prepares a LexState for a new stream. The buffer is not set here and has to be supplied before
// the first token is read.
void luaX_setinput(lua_State *L, LexState *LS, ZIO *z, TString *source) {
  LS->L = L;
  // TK_EOS here marks the lookahead slot as empty.
  LS->lookahead.token = TK_EOS;
  LS->z = z;
  LS->fs = nullptr;
  LS->linenumber = 1;
  LS->lastline = 1;
  LS->source = source;
  LS->nestlevel = 0;
  next(LS);
  // A first line starting with '#' is skipped up to its newline, which stays in current so that
  // luaX_lex counts it and the next line is number 2.
  if (LS->current == '#') {
    while (LS->current != '\n' && LS->current != EOZ) next(LS);
  }
}

// Returns the next token. seminfo is filled only for names, strings and numbers; other tokens
// leave it as it was.
int luaX_lex(LexState *LS, SemInfo *seminfo) {
  for (;;) {
    switch (LS->current) {
      case '\n':
        inclinenumber(LS);
        continue;
      // The carriage return is plain blank space, so a \r\n pair counts as one line.
      case ' ': case '\t': case '\v': case '\f': case '\r':
        next(LS);
        continue;
      case '-':
        next(LS);
        if (LS->current != '-') return '-';
        next(LS);
        // Only two brackets directly after the dashes open a long comment. With a single one, as
        // in --[x, the rest of the line is skipped and its newline left to be counted.
        if (LS->current == '[') {
          next(LS);
          if (LS->current == '[') {
            read_long_string(LS, nullptr);
            continue;
          }
        }
        while (LS->current != '\n' && LS->current != EOZ) next(LS);
        continue;
      case '[':
        next(LS);
        if (LS->current != '[') return '[';
        read_long_string(LS, seminfo);
        return TK_STRING;
      case '=':
        next(LS);
        if (LS->current != '=') return '=';
        next(LS);
        return TK_EQ;
      case '~':
        next(LS);
        if (LS->current != '=') return '~';
        next(LS);
        return TK_NE;
      case '<':
        next(LS);
        if (LS->current == '<') { next(LS); return TK_SHL; }
        if (LS->current == '=') { next(LS); return TK_LE; }
        return '<';
      case '>':
        next(LS);
        if (LS->current == '>') { next(LS); return TK_SHR; }
        if (LS->current == '=') { next(LS); return TK_GE; }
        return '>';
      case '"':
      case '\'':
        read_string(LS, LS->current, seminfo);
        return TK_STRING;
      case '.':
        next(LS);
        if (LS->current == '.') {
          next(LS);
          if (LS->current == '.') {
            next(LS);
            return TK_DOTS;
          }
          return TK_CONCAT;
        }
        // The point starts a number only when a digit follows: .5 is a numeral, while a.b gives
        // '.' between two names.
        if (!isdigit_(LS->current)) return '.';
        read_numeral(LS, true, seminfo);
        return TK_NUMBER;
      case EOZ:
        // The end is not consumed, so further calls keep returning TK_EOS.
        return TK_EOS;
      default: {
        int c = LS->current;
        if (isdigit_(c)) {
          read_numeral(LS, false, seminfo);
          return TK_NUMBER;
        }
        if (isalpha_(c) || c == '_') {
          size_t l = 0;
          do {
            save_and_next(LS, l);
          } while (isalnum_(LS->current) || LS->current == '_');
          endtext(LS, l);
          // L starts a wide literal only when the quote follows at once; with a space between, L
          // is an ordinary name. The test comes before the text is interned.
          if (l == 1 && c == 'L' && LS->current == '"') {
            read_wstring(LS, seminfo);
            return TK_WSTRING;
          }
          TString *ts = luaS_newlstr(LS->L, luaZ_buffer(LS->buff), l);
          // This relies on interning: equal text yields the same string object, the one luaX_init
          // marked as reserved.
          if (ts->tsv.reserved > 0) return ts->tsv.reserved - 1 + FIRST_RESERVED;
          seminfo->ts = ts;
          return TK_NAME;
        }
        char buff[32];
        // Values from 255 up cannot be single-character tokens and are refused, though strings and
        // comments may contain them.
        if (c >= 255) {
          std::snprintf(buff, sizeof buff, "char(%d)", c);
          luaX_errorline(LS, "invalid wide char", buff, LS->linenumber);
        }
        if (c < 32 || c == 127) {
          std::snprintf(buff, sizeof buff, "char(%d)", c);
          luaX_errorline(LS, "invalid control char", buff, LS->linenumber);
        }
        next(LS);
        return c;  // single-character tokens, bytes 128..254 included
      }
    }
  }
}
