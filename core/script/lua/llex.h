// Lexer: turns 8-bit or UTF-16 script source into tokens for the parser.
#ifndef llex_h
#define llex_h

#include "core/script/lua/lobject.h"
#include "core/script/lua/lzio.h"

#define FIRST_RESERVED 257

// Token codes above the single characters; the order is fixed (reserved words first).
enum RESERVED {
  TK_AND = FIRST_RESERVED, TK_BREAK, TK_CONTINUE, TK_DO, TK_ELSE, TK_ELSEIF, TK_END, TK_FALSE,
  TK_FOR, TK_FUNCTION, TK_IF, TK_IN, TK_LOCAL, TK_NIL, TK_NOT, TK_OR, TK_REPEAT, TK_RETURN,
  TK_THEN, TK_TRUE, TK_UNTIL, TK_WHILE,
  TK_NAME, TK_CONCAT, TK_DOTS, TK_EQ, TK_GE, TK_LE, TK_NE, TK_NUMBER, TK_STRING, TK_WSTRING,
  TK_SHL, TK_SHR, TK_EOS
};

#define NUM_RESERVED (cast(int, TK_WHILE - FIRST_RESERVED + 1))

union SemInfo {
  lua_Number r;
  TString *ts;  // narrow or wide
};

struct Token {
  int token;
  SemInfo seminfo;
};

struct FuncState;

struct LexState {
  int current;     // current character: byte, 16-bit unit or EOZ
  int linenumber;
  int lastline;    // line of the last token consumed
  Token t;         // current token
  Token lookahead;
  FuncState *fs;
  lua_State *L;
  ZIO *z;
  Mbuffer *buff;
  TString *source;
  int nestlevel;   // syntax nesting depth
};

void luaX_init(lua_State *L);
void luaX_setinput(lua_State *L, LexState *LS, ZIO *z, TString *source);
int luaX_lex(LexState *LS, SemInfo *seminfo);
void luaX_checklimit(LexState *ls, int val, int limit, const char *msg);
[[noreturn]] void luaX_syntaxerror(LexState *ls, const char *s);
[[noreturn]] void luaX_errorline(LexState *ls, const char *s, const char *token, int line);
[[noreturn]] void luaX_lexerror(LexState *ls, const char *s, int token);
const char *luaX_token2str(LexState *ls, int token);

#endif
