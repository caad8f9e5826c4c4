// String library: 8-bit string functions, patterns, format, lualex, pack and unpack.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/script/lua/lapi.h"
#include "core/script/lua/lauxlib.h"
#include "core/script/lua/lstrutil.h"
#include "core/script/lua/lualib.h"

namespace {

// Plain char may be signed, while the ctype functions accept just EOF and 0 to 255: byte 0xE9
// could otherwise reach them as -23.
inline unsigned char uchar(char c) { return static_cast<unsigned char>(c); }

// Relative string position: negative counts back from the end.
long long posrelat(long long pos, size_t len) {
  // With length 5, -1 becomes 5, -5 becomes 1 and -6 becomes 0. A position past the end comes back
  // unchanged, so callers clamp it or test for it.
  if (pos >= 0) return pos;
  if (static_cast<size_t>(-pos) > len) return 0;
  return static_cast<long long>(len) + pos + 1;
}

// Strings only: a wide string is refused even where a number would be converted.
const char *check_narrow(lua_State *L, int narg, size_t *len) {
  return luaL_checklstring(L, narg, len);
}

int str_len(lua_State *L) {
  size_t l;
  check_narrow(L, 1, &l);
  lua_pushnumber(L, static_cast<lua_Number>(l));
  return 1;
}

int str_sub(lua_State *L) {
  size_t l;
  const char *s = check_narrow(L, 1, &l);
  long long start = posrelat(luaL_checkint(L, 2), l);
  long long end = posrelat(luaL_optint(L, 3, -1), l);
  // With "abcde", sub(-3) gives start 3 and end 5, so 3 bytes are copied from offset 2. A start
  // that still lies after the end gives the empty text.
  if (start < 1) start = 1;
  if (end > static_cast<long long>(l)) end = static_cast<long long>(l);
  if (start <= end)
    lua_pushlstring(L, s + start - 1, static_cast<size_t>(end - start + 1));
  else
    lua_pushliteral(L, "");
  return 1;
}

// Converts byte by byte under the current C locale, so a character stored in several bytes is not
// treated as a whole.
int change_case(lua_State *L, int (*convert)(int)) {
  size_t l;
  const char *s = check_narrow(L, 1, &l);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (size_t i = 0; i < l; i++) luaL_putchar(&b, convert(uchar(s[i])));
  luaL_pushresult(&b);
  return 1;
}

int str_lower(lua_State *L) { return change_case(L, [](int c) { return std::tolower(c); }); }
int str_upper(lua_State *L) { return change_case(L, [](int c) { return std::toupper(c); }); }

int str_rep(lua_State *L) {
  size_t l;
  const char *s = check_narrow(L, 1, &l);
  // A 64-bit count: as an int, 1e300 or 2^32 would saturate to 2^31-1 and build a 2 GiB
  // string instead of being refused.
  int64_t count = luaL_num2int64(luaL_checknumber(L, 2));
  // Nothing to copy: an empty text repeated two billion times would still loop two billion times.
  if (l == 0 || count <= 0) {
    lua_pushliteral(L, "");
    return 1;
  }
  // Refuse up front what the concatenation limit (4294967294 bytes) would refuse only after
  // the whole loop.
  uint64_t n = static_cast<uint64_t>(count);
  // Dividing avoids overflow in n * l: for a 10-byte text 429496729 copies are accepted and one
  // more is refused.
  if (n > 4294967293ull / l) return luaL_error(L, "string size overflow");
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  // This is 0 when the text is longer than a block and 1 when it fills more than half of one; both
  // cases go straight to the copy loop below. If the buffer held 1000 bytes, 10 copies of 300
  // bytes would go out as three blocks of 3, leaving one copy for that loop.
  uint64_t per_block = LUAL_BUFFERSIZE / l;
  if (per_block > 1 && n >= per_block) {
    // Short texts go in blocks of whole copies, not one call per copy; a count too small to
    // fill one block would spend more on the block than on the copies.
    char block[LUAL_BUFFERSIZE];
    for (uint64_t i = 0; i < per_block; i++) std::memcpy(block + i * l, s, l);
    for (; n >= per_block; n -= per_block) luaL_addlstring(&b, block, per_block * l);
  }
  for (; n > 0; n--) luaL_addlstring(&b, s, l);
  luaL_pushresult(&b);
  return 1;
}

int str_byte(lua_State *L) {
  size_t l;
  const char *s = check_narrow(L, 1, &l);
  long long pos = posrelat(luaL_optint(L, 2, 1), l);
  // A position outside the text returns no value at all, not nil. The 0 that posrelat gives for a
  // position too far back ends here too, and so does the default position 1 on an empty text.
  if (pos <= 0 || static_cast<size_t>(pos) > l) return 0;
  lua_pushnumber(L, uchar(s[pos - 1]));
  return 1;
}

int str_char(lua_State *L) {
  int n = lua_gettop(L);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (int i = 1; i <= n; i++) {
    int c = luaL_checkint(L, i);
    // Tested before the byte is stored, since narrowing to char would turn 256 into 0.
    luaL_argcheck(L, c >= 0 && c <= 255, i, "invalid value");
    luaL_putchar(&b, c);
  }
  luaL_pushresult(&b);
  return 1;
}

// Called by lua_dump with one piece of the function at a time; b is the buffer that str_dump
// passed along, so the pieces are joined in order.
int dump_writer(lua_State *, const void *p, size_t size, void *b) {
  luaL_addlstring(static_cast<luaL_Buffer *>(b), static_cast<const char *>(p), size);
  return 1;
}

int str_dump(lua_State *L) {
  luaL_checktype(L, 1, LUA_TFUNCTION);
  // lua_dump takes the function from the top of the stack, so extra arguments are dropped first.
  lua_settop(L, 1);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  if (!lua_dump(L, dump_writer, &b)) luaL_error(L, "unable to dump given function");
  luaL_pushresult(&b);
  return 1;
}

// --- pattern matching ---------------------------------------------------------------------

constexpr int kMaxCaptures = 32;
// Both markers are negative, so neither can be mistaken for the length of a closed capture, which
// is 0 or more.
constexpr ptrdiff_t kCapUnfinished = -1;
constexpr ptrdiff_t kCapPosition = -2;
// Each nested quantifier or capture recurses; deep patterns are refused instead of
// exhausting the native stack.
constexpr int kMaxMatchDepth = 200;
constexpr char kEsc = '%';
// str_find searches a pattern that holds none of these as plain text. A closing bracket is not
// listed, as it has no meaning without an opening one.
const char kSpecials[] = "^$*+?.([%-";

// The state of matching one pattern against one subject. The pointers are borrowed from Lua
// strings, which must stay reachable meanwhile. Ends are kept as pointers instead of relying on
// terminators, so zero bytes may occur in both texts. level counts the captures opened so far,
// closed or not, and depth counts the do_match calls in progress.
struct MatchState {
  const char *src_init;
  const char *src_end;
  const char *p_end;
  lua_State *L;
  int level;
  int depth;
  struct {
    const char *init;
    ptrdiff_t len;
  } capture[kMaxCaptures];
};

// Matches the pattern from p to p_end at exactly s and returns the end of the match, or null. On
// null the captures are as they were before the call, because start_capture and end_capture undo
// their changes; backtracking depends on that.
const char *do_match(MatchState *ms, const char *s, const char *p);

// Needed before each new attempt: a successful match leaves its captures in place, and the next
// one would add to them instead of starting at the first slot.
void reset_match(MatchState *ms) {
  ms->level = 0;
  ms->depth = 0;
}

// Takes the digit as a character and returns an index: '1' gives 0, while '0' gives -1 and is
// refused. A capture that is still open has no length yet, so the %1 in "(a%1)" raises an error
// once matching reaches it.
int check_capture(MatchState *ms, int l) {
  l -= '1';
  if (l < 0 || l >= ms->level || ms->capture[l].len == kCapUnfinished)
    return luaL_error(ms->L, "invalid capture index");
  return l;
}

// Searches downwards so that a ')' closes the innermost open capture: in "((a)b)" the first one
// closes index 1 and the second index 0.
int capture_to_close(MatchState *ms) {
  for (int level = ms->level - 1; level >= 0; level--)
    if (ms->capture[level].len == kCapUnfinished) return level;
  return luaL_error(ms->L, "invalid pattern capture");
}

// End of the single-character class starting at p.
const char *class_end(MatchState *ms, const char *p) {
  // Needs p before p_end, which match_here has checked. The result points just past the class,
  // where a quantifier may stand.
  char c = *p++;
  if (c == kEsc) {
    if (p >= ms->p_end) luaL_error(ms->L, "malformed pattern (ends with `%%')");
    return p + 1;
  }
  if (c == '[') {
    if (p < ms->p_end && *p == '^') p++;
    // The body runs once before ']' is looked for, so "[]a]" is a set of ']' and 'a'. At the end
    // of the pattern the loop condition enters the body again, and the check there raises the
    // error.
    do { // the first character of a set may be a literal ']'
      if (p >= ms->p_end) luaL_error(ms->L, "malformed pattern (missing `]')");
      char cc = *p++;
      // The escaped character is skipped with its '%', so "%]" does not end the set.
      if (cc == kEsc && p < ms->p_end) p++;
    } while (p >= ms->p_end || *p != ']');
    return p + 1;
  }
  return p;
}

// The lower-case letter picks the test and an upper-case one inverts it: 'x' fails "%d" and so
// matches "%D".
bool match_class(int c, int cl) {
  bool res;
  switch (std::tolower(cl)) {
    case 'a': res = std::isalpha(c); break;
    case 'c': res = std::iscntrl(c); break;
    case 'd': res = std::isdigit(c); break;
    case 'l': res = std::islower(c); break;
    case 'p': res = std::ispunct(c); break;
    case 's': res = std::isspace(c); break;
    case 'u': res = std::isupper(c); break;
    case 'w': res = std::isalnum(c); break;
    case 'x': res = std::isxdigit(c); break;
    case 'z': res = (c == 0); break;
    // Characters that name no class stand for themselves and return before the inversion, so "%."
    // matches a dot and nothing else.
    default: return cl == c;
  }
  return std::isupper(cl) ? !res : res;
}

// p points at '[' and ec at the closing ']'.
bool match_bracket(int c, const char *p, const char *ec) {
  // Holds the answer for a character found in the set; running off the end of the set gives the
  // opposite, which is how '^' negates.
  bool found_means = true;
  p++;
  if (*p == '^') {
    found_means = false;
    p++;
  }
  for (; p < ec; p++) {
    if (*p == kEsc) {
      p++;
      if (match_class(c, uchar(*p))) return found_means;
    } else if (p + 2 < ec && p[1] == '-') {
      // A range needs a character between '-' and the closing bracket. In "[a-]" there is none, so
      // 'a' and '-' are compared as plain characters.
      if (uchar(p[0]) <= c && c <= uchar(p[2])) return found_means;
      p += 2;
    } else if (uchar(*p) == c) {
      return found_means;
    }
  }
  return !found_means;
}

// Tests one character against the class from p to ep. The subject's end is not known here, so
// callers compare s with src_end before they read the character.
bool single_match(int c, const char *p, const char *ep) {
  switch (*p) {
    case '.': return true;
    case kEsc: return match_class(c, uchar(p[1]));
    // class_end returns the position after ']', while match_bracket wants the bracket itself.
    case '[': return match_bracket(c, p, ep - 1);
    default: return uchar(*p) == c;
  }
}

// p points at the two delimiters after "%b". For "()" on "(a(b)c)d" the depth goes 1, 2, 1, 0 and
// the result points at 'd'.
const char *match_balance(MatchState *ms, const char *s, const char *p) {
  if (p + 1 >= ms->p_end) luaL_error(ms->L, "unbalanced pattern");
  if (s >= ms->src_end || *s != *p) return nullptr;
  char open = p[0], close = p[1];
  int depth = 1;
  while (++s < ms->src_end) {
    // The closing delimiter is tested first, so when both are the same character the second
    // occurrence ends the match instead of nesting.
    if (*s == close) {
      if (--depth == 0) return s + 1;
    } else if (*s == open) {
      depth++;
    }
  }
  return nullptr;
}

// Takes as many characters as the class allows, then gives them back one at a time until the rest
// of the pattern, after the quantifier at ep, matches. For "a*ab" on "aaab" it takes 3, fails, and
// succeeds with 2.
const char *max_expand(MatchState *ms, const char *s, const char *p, const char *ep) {
  ptrdiff_t i = 0;
  while (s + i < ms->src_end && single_match(uchar(s[i]), p, ep)) i++;
  // i is signed so that the loop can try zero characters and then stop at -1.
  for (; i >= 0; i--) {
    const char *res = do_match(ms, s + i, ep + 1);
    if (res) return res;
  }
  return nullptr;
}

// Tries the rest of the pattern first and takes one more character only when that fails, so "a.-b"
// on "axbxb" stops at the first 'b'.
const char *min_expand(MatchState *ms, const char *s, const char *p, const char *ep) {
  for (;;) {
    const char *res = do_match(ms, s, ep + 1);
    if (res) return res;
    if (s < ms->src_end && single_match(uchar(*s), p, ep))
      s++;
    else
      return nullptr;
  }
}

// p is already past the parenthesis, and what is the marker stored as the length: unfinished until
// end_capture fills it in, or a position capture that needs no closing.
const char *start_capture(MatchState *ms, const char *s, const char *p, ptrdiff_t what) {
  if (ms->level >= kMaxCaptures) luaL_error(ms->L, "too many captures");
  ms->capture[ms->level].init = s;
  ms->capture[ms->level].len = what;
  ms->level++;
  const char *res = do_match(ms, s, p);
  // Frees the slot again, so that another way of matching numbers its captures from the same
  // index.
  if (res == nullptr) ms->level--;
  return res;
}

const char *end_capture(MatchState *ms, const char *s, const char *p) {
  int l = capture_to_close(ms);
  ms->capture[l].len = s - ms->capture[l].init;
  const char *res = do_match(ms, s, p);
  // Reopens the capture so that a retry can close it elsewhere. With "(a*)ab" on "aab" it closes
  // first with length 2, the rest fails, and it closes again with length 1.
  if (res == nullptr) ms->capture[l].len = kCapUnfinished;
  return res;
}

const char *match_capture(MatchState *ms, const char *s, int l) {
  l = check_capture(ms, l);
  // A position capture has the length -2, which turns into a huge size_t, so the comparison below
  // fails and a back reference to it does not match.
  size_t len = static_cast<size_t>(ms->capture[l].len);
  if (static_cast<size_t>(ms->src_end - s) >= len && std::memcmp(ms->capture[l].init, s, len) == 0)
    return s + len;
  return nullptr;
}

// Walks simple pattern items in a loop and goes through do_match only for captures and
// quantifiers, so a long run of plain characters uses no extra native stack.
const char *match_here(MatchState *ms, const char *s, const char *p) {
  for (;;) {
    // A used-up pattern is a match, wherever s stands in the subject; only a final '$' ties it to
    // the end.
    if (p == ms->p_end) return s;
    switch (*p) {
      case '(':
        if (p + 1 < ms->p_end && p[1] == ')') return start_capture(ms, s, p + 2, kCapPosition);
        return start_capture(ms, s, p + 1, kCapUnfinished);
      case ')':
        return end_capture(ms, s, p + 1);
      case kEsc:
        if (p + 1 < ms->p_end && p[1] == 'b') {
          s = match_balance(ms, s, p + 2);
          if (s == nullptr) return nullptr;
          // Skips '%', 'b' and the two delimiters; match_balance has checked that both are there.
          p += 4;
          continue;
        }
        if (p + 1 < ms->p_end && std::isdigit(uchar(p[1]))) {
          s = match_capture(ms, s, uchar(p[1]));
          if (s == nullptr) return nullptr;
          p += 2;
          continue;
        }
        break;
      // Special only as the last character of the pattern. Elsewhere it drops out of the switch
      // and is compared as an ordinary character.
      case '$':
        if (p + 1 == ms->p_end) return (s == ms->src_end) ? s : nullptr;
        break;
      default:
        break;
    }
    const char *ep = class_end(ms, p);
    // Kept as a flag instead of failing at once, because '?', '*' and '-' can still succeed with
    // no character, even at the end of the subject.
    bool m = s < ms->src_end && single_match(uchar(*s), p, ep);
    if (ep < ms->p_end) {
      switch (*ep) {
        // Tries with the character first. If the rest then fails, the loop carries on from the
        // same s as though the item were not there.
        case '?': {
          if (m) {
            const char *res = do_match(ms, s + 1, ep + 1);
            if (res) return res;
          }
          p = ep + 1;
          continue;
        }
        case '*': return max_expand(ms, s, p, ep);
        // The one required character is consumed here, so max_expand may go down to zero more.
        case '+': return m ? max_expand(ms, s + 1, p, ep) : nullptr;
        case '-': return min_expand(ms, s, p, ep);
        default: break;
      }
    }
    if (!m) return nullptr;
    s++;
    p = ep;
  }
}

const char *do_match(MatchState *ms, const char *s, const char *p) {
  // Nested calls move forward in the pattern, so the depth grows with its captures and
  // quantifiers, not with the subject. The count is not lowered on an error, which abandons the
  // match state anyway.
  if (++ms->depth > kMaxMatchDepth) luaL_error(ms->L, "pattern too complex");
  const char *res = match_here(ms, s, p);
  ms->depth--;
  return res;
}

// Jumps with memchr between places where the first byte of s2 occurs and compares the remaining
// bytes there. An empty s2 matches at once, which also keeps *s2 and l2 - 1 meaningful below.
const char *find_plain(const char *s1, size_t l1, const char *s2, size_t l2) {
  if (l2 == 0) return s1;
  if (l2 > l1) return nullptr;
  // The last start at which s2 still fits, so the memcmp below cannot run past the end of s1.
  const char *last = s1 + (l1 - l2);
  for (const char *p = s1; p <= last; p++) {
    p = static_cast<const char *>(std::memchr(p, *s2, static_cast<size_t>(last - p) + 1));
    if (p == nullptr) return nullptr;
    if (std::memcmp(p + 1, s2 + 1, l2 - 1) == 0) return p;
  }
  return nullptr;
}

// Pushes capture i, counted from 0. When the pattern has no captures, index 0 stands for the whole
// match from s to e.
void push_onecapture(MatchState *ms, int i, const char *s, const char *e) {
  if (i >= ms->level) {
    if (i == 0)
      lua_pushlstring(ms->L, s, static_cast<size_t>(e - s)); // the whole match
    else
      luaL_error(ms->L, "invalid capture index");
    return;
  }
  ptrdiff_t l = ms->capture[i].len;
  // Reached when a pattern such as "(a" ends with its capture still open, since running out of
  // pattern counts as a match.
  if (l == kCapUnfinished) luaL_error(ms->L, "unfinished capture");
  if (l == kCapPosition)
    lua_pushnumber(ms->L, static_cast<lua_Number>(ms->capture[i].init - ms->src_init + 1));
  else
    lua_pushlstring(ms->L, ms->capture[i].init, static_cast<size_t>(l));
}

int push_captures(MatchState *ms, const char *s, const char *e) {
  // A null s means that the caller does not want the whole match in place of captures: str_find
  // passes null because it has already pushed the positions.
  int nlevels = (ms->level == 0 && s) ? 1 : ms->level;
  luaL_checkstack(ms->L, nlevels, "too many captures");
  for (int i = 0; i < nlevels; i++) push_onecapture(ms, i, s, e);
  return nlevels;
}

void init_match(MatchState *ms, lua_State *L, const char *s, size_t ls, const char *p,
                size_t lp) {
  ms->L = L;
  ms->src_init = s;
  ms->src_end = s + ls;
  ms->p_end = p + lp;
  reset_match(ms);
}

// Goes by length, so a special character after a zero byte is seen. strchr also finds the
// terminator of its list, hence the separate test that keeps a zero byte from counting as special.
bool has_specials(const char *p, size_t lp) {
  for (size_t i = 0; i < lp; i++)
    if (std::strchr(kSpecials, p[i]) && p[i] != '\0') return true;
  return false;
}

int str_find(lua_State *L) {
  size_t l1, l2;
  const char *s = check_narrow(L, 1, &l1);
  const char *p = check_narrow(L, 2, &l2);
  // From here on init is an offset from 0: on "abc", -1 becomes position 3 and then offset 2.
  long long init = posrelat(luaL_optint(L, 3, 1), l1) - 1;
  if (init < 0) init = 0;
  // A start past the end moves to the end, where an empty match is still possible: find("abc", "",
  // 10) returns 4 and 3.
  if (static_cast<size_t>(init) > l1) init = static_cast<long long>(l1);
  if (lua_toboolean(L, 4) || !has_specials(p, l2)) {
    const char *s2 = find_plain(s + init, l1 - static_cast<size_t>(init), p, l2);
    if (s2) {
      lua_pushnumber(L, static_cast<lua_Number>(s2 - s + 1));
      lua_pushnumber(L, static_cast<lua_Number>(s2 - s + static_cast<ptrdiff_t>(l2)));
      return 2;
    }
  } else {
    MatchState ms;
    // The '^' is taken off here and turned into a single attempt, because match_here knows no
    // anchor and would compare it as a character.
    bool anchor = l2 > 0 && *p == '^';
    if (anchor) {
      p++;
      l2--;
    }
    init_match(&ms, L, s, l1, p, l2);
    const char *s1 = s + init;
    // The end of the subject is tried as a start too, so that "$" can match there. An anchored
    // pattern gets the first attempt alone.
    do {
      reset_match(&ms);
      const char *e = do_match(&ms, s1, p);
      if (e) {
        lua_pushnumber(L, static_cast<lua_Number>(s1 - s + 1));
        lua_pushnumber(L, static_cast<lua_Number>(e - s));
        return push_captures(&ms, nullptr, nullptr) + 2;
      }
    } while (s1++ < ms.src_end && !anchor);
  }
  lua_pushnil(L);
  return 1;
}

// The iterator that str_gfind returns. Its upvalues are the subject, the pattern and the offset to
// search from, which is moved on after each match. A leading '^' is not taken off here, so it
// matches a literal '^'.
int gfind_aux(lua_State *L) {
  MatchState ms;
  size_t ls = 0, lp = 0;
  const char *s = luaA_tolstring(L, lua_upvalueindex(1), &ls);
  const char *p = luaA_tolstring(L, lua_upvalueindex(2), &lp);
  init_match(&ms, L, s, ls, p, lp);
  lua_Number start = lua_tonumber(L, lua_upvalueindex(3));
  // Written so that NaN is refused as well. After an empty match at the very end the offset is the
  // length plus one, and returning nothing ends the for loop: "x*" on "abc" matches at offsets 0
  // to 3 and then stops.
  if (!(start >= 0) || start > static_cast<lua_Number>(ls)) return 0;
  for (const char *src = s + static_cast<size_t>(start); src <= ms.src_end; src++) {
    reset_match(&ms);
    const char *e = do_match(&ms, src, p);
    if (e) {
      ptrdiff_t newstart = e - s;
      if (e == src) newstart++; // an empty match moves on by one
      lua_pushnumber(L, static_cast<lua_Number>(newstart));
      lua_replace(L, lua_upvalueindex(3));
      return push_captures(&ms, src, e);
    }
  }
  return 0;
}

int str_gfind(lua_State *L) {
  check_narrow(L, 1, nullptr);
  check_narrow(L, 2, nullptr);
  // Leaves exactly the subject and the pattern, so that with the 0 pushed next the closure takes
  // its three upvalues in the order gfind_aux reads them.
  lua_settop(L, 2);
  lua_pushnumber(L, 0);
  lua_pushcclosure(L, gfind_aux, 3);
  return 1;
}

// Appends the replacement for the match from s to e. A function is called with the captures, or
// with the whole match if there are none; a string is copied with its '%' escapes resolved.
void add_replacement(MatchState *ms, luaL_Buffer *b, const char *s, const char *e) {
  lua_State *L = ms->L;
  if (lua_type(L, 3) == LUA_TFUNCTION) {
    lua_pushvalue(L, 3);
    int n = push_captures(ms, s, e);
    lua_call(L, n, 1);
    int t = lua_type(L, -1);
    if (t == LUA_TSTRING || t == LUA_TNUMBER)
      luaL_addvalue(b);
    else
      lua_pop(L, 1); // any other result adds nothing
    return;
  }
  // A number was already turned into a string by str_gsub, so text and length belong to the same
  // value.
  const char *news = lua_tostring(L, 3);
  size_t l = lua_strlen(L, 3);
  for (size_t i = 0; i < l; i++) {
    if (news[i] != kEsc) {
      luaL_putchar(b, news[i]);
      continue;
    }
    i++;
    char next = i < l ? news[i] : '\0';
    if (!std::isdigit(uchar(next))) {
      luaL_putchar(b, next);
    } else {
      // A digit names a capture the pattern must have: "%1" without captures is an error, as is
      // "%0". The whole match is not reachable this way.
      int level = check_capture(ms, uchar(next));
      push_onecapture(ms, level, s, e);
      luaL_addvalue(b);
    }
  }
}

int str_gsub(lua_State *L) {
  size_t srcl, lp;
  const char *src = check_narrow(L, 1, &srcl);
  const char *p = check_narrow(L, 2, &lp);
  int rt = lua_type(L, 3);
  luaL_argcheck(L, rt == LUA_TSTRING || rt == LUA_TNUMBER || rt == LUA_TFUNCTION, 3,
                "string or function expected");
  // lua_tostring converts the number in place on the stack, so that add_replacement finds a string
  // at index 3.
  if (rt == LUA_TNUMBER) lua_tostring(L, 3);
  // The default limit is the most matches possible, one before each byte and one at the end: an
  // empty pattern on "abc" matches 4 times.
  int max_s = luaL_optint(L, 4, srcl >= INT32_MAX ? INT32_MAX : static_cast<int>(srcl) + 1);
  bool anchor = lp > 0 && *p == '^';
  if (anchor) {
    p++;
    lp--;
  }
  MatchState ms;
  init_match(&ms, L, src, srcl, p, lp);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  int n = 0;
  while (n < max_s) {
    reset_match(&ms);
    const char *e = do_match(&ms, src, p);
    if (e) {
      n++;
      add_replacement(&ms, &b, src, e);
    }
    // A match with length moves src to its end. After an empty match or none, one byte is copied
    // so that the loop advances: gsub("abc", "b*", "-") gives "-a--c-" and 4.
    if (e && e > src)
      src = e;
    else if (src < ms.src_end)
      luaL_putchar(&b, *src++);
    else
      break;
    if (anchor) break;
  }
  // Copies what is left when the limit or the anchor ended the loop early; otherwise this adds
  // nothing.
  luaL_addlstring(&b, src, static_cast<size_t>(ms.src_end - src));
  luaL_pushresult(&b);
  lua_pushnumber(L, n);
  return 2;
}

// --- format -------------------------------------------------------------------------------

constexpr size_t kMaxFormat = 20; // longest conversion, its "%" and the terminator included
// Leaves room for what a two-digit width and precision can ask for: "%.99f" of the lowest double
// takes 1 + 309 + 1 + 99 = 410 bytes.
constexpr size_t kMaxItem = 512;
const char kFormatFlags[] = "-+ #0";

// Integer arguments of format and pack: truncated, saturated to 64 bits, then the low bits.
uint64_t int_bits(lua_Number n) { return static_cast<uint64_t>(luaL_num2int64(n)); }

// The 32-bit pattern an integer conversion of format prints.
uint32_t format_int(lua_State *L, int arg) {
  // Keeping the low 32 bits lets signed and unsigned conversions share this: -1 becomes
  // 4294967295, which "%u" prints as it is and "%d" casts back to -1.
  return static_cast<uint32_t>(int_bits(luaL_checknumber(L, arg)));
}

// The text snprintf gives for a bare "%d".
void add_decimal(luaL_Buffer *b, int value) {
  // Digits are written from the back; the longest result, "-2147483648", needs 11 bytes.
  char digits[12];
  char *p = digits + sizeof digits;
  // Negated as unsigned, because the lowest int has no positive counterpart and negating it as int
  // would overflow.
  uint32_t u = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  do {
    *--p = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (value < 0) *--p = '-';
  luaL_addlstring(b, p, static_cast<size_t>(digits + sizeof digits - p));
}

// A short text through snprintf's "%s" stops at its first zero byte; longer ones go in whole.
void add_string_item(lua_State *L, luaL_Buffer *b, int arg, const char *s, size_t l) {
  if (l >= 100) {
    lua_pushvalue(L, arg);
    luaL_addvalue(b);
  } else {
    const void *zero = std::memchr(s, '\0', l);
    luaL_addlstring(b, s, zero ? static_cast<size_t>(static_cast<const char *>(zero) - s) : l);
  }
}

void add_quoted(lua_State *L, luaL_Buffer *b, int arg) {
  size_t l;
  const char *s = luaL_checklstring(L, arg, &l);
  luaL_putchar(b, '"');
  for (size_t i = 0; i < l; i++) {
    switch (s[i]) {
      case '"':
      case '\\':
      case '\n':
        luaL_putchar(b, '\\');
        luaL_putchar(b, s[i]);
        break;
      case '\r':
        luaL_addlstring(b, "\\r", 2);
        break;
      case '\0':
        // All three digits are written, so a digit that follows in the text is not read as part of
        // the escape.
        luaL_addlstring(b, "\\000", 4);
        break;
      default:
        luaL_putchar(b, s[i]);
        break;
    }
  }
  luaL_putchar(b, '"');
}

void add_source_literal(lua_State *L, luaL_Buffer *b, int arg) {
  char piece[8];
  if (lua_type(L, arg) == LUA_TWSTRING) {
    size_t l = lua_strlen(L, arg);
    const lua_WChar *w = lua_towstring(L, arg);
    luaL_addlstring(b, "L\"", 2);
    // piece is filled while the arguments are evaluated, so it is ready by the time
    // luaL_addlstring copies it.
    for (size_t i = 0; i < l; i++) luaL_addlstring(b, piece, lstr_quoteunit(w[i], true, piece));
  } else {
    size_t l;
    const char *s = luaL_checklstring(L, arg, &l);
    luaL_putchar(b, '"');
    for (size_t i = 0; i < l; i++)
      luaL_addlstring(b, piece, lstr_quoteunit(uchar(s[i]), false, piece));
  }
  luaL_putchar(b, '"');
}

// Appends the raw bytes of a number, low byte first: letter 'd' with the value 1 gives 01 00 00
// 00. The argument is checked before the letter, so it must be a number even if the letter is
// unknown.
void add_binary(lua_State *L, luaL_Buffer *b, int arg, char letter) {
  lua_Number v = luaL_checknumber(L, arg);
  char bytes[8];
  switch (letter) {
    case 'F': lstr_putdouble(bytes, v, false); luaL_addlstring(b, bytes, 8); break;
    case 'f': lstr_putfloat(bytes, v, false); luaL_addlstring(b, bytes, 4); break;
    case 'd': lstr_putint(bytes, int_bits(v), 4, false); luaL_addlstring(b, bytes, 4); break;
    case 'w': lstr_putint(bytes, int_bits(v), 2, false); luaL_addlstring(b, bytes, 2); break;
    case 'b': lstr_putint(bytes, int_bits(v), 1, false); luaL_addlstring(b, bytes, 1); break;
    default: break; // unknown size letters add nothing
  }
}

// Copies one conversion ("%-5.2") into form; returns the position of its option letter.
const char *scan_format(lua_State *L, const char *strfrmt, const char *end, char *form) {
  const char *p = strfrmt;
  while (p < end && std::strchr(kFormatFlags, *p) && *p != '\0') p++;
  // Takes at most two digits, here and after the dot. A third one, as in "%100d", is still there
  // for the check below, which refuses it.
  for (int i = 0; i < 2 && p < end && std::isdigit(uchar(*p)); i++) p++;
  if (p < end && *p == '.') {
    p++;
    for (int i = 0; i < 2 && p < end && std::isdigit(uchar(*p)); i++) p++;
  }
  if (p < end && std::isdigit(uchar(*p)))
    luaL_error(L, "invalid format (width or precision too long)");
  // Flags may repeat, so the length needs its own limit. form receives '%', the p - strfrmt
  // characters, the option letter and the terminator; 17 characters before the letter fill its 20
  // bytes exactly.
  if (static_cast<size_t>(p - strfrmt) + 2 > kMaxFormat - 1)
    luaL_error(L, "invalid format string to `format'");
  if (p >= end) luaL_error(L, "invalid option to `format'");
  form[0] = '%';
  std::memcpy(form + 1, strfrmt, static_cast<size_t>(p - strfrmt) + 1);
  form[p - strfrmt + 2] = '\0';
  return p;
}

int str_format(lua_State *L) {
  int arg = 1;
  size_t sfl;
  const char *strfrmt = check_narrow(L, arg, &sfl);
  const char *end = strfrmt + sfl;
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  while (strfrmt < end) {
    if (*strfrmt != '%') {
      luaL_putchar(&b, *strfrmt++);
      continue;
    }
    strfrmt++;
    if (strfrmt < end && *strfrmt == '%') {
      luaL_putchar(&b, *strfrmt++);
      continue;
    }
    if (strfrmt + 1 < end && std::isdigit(uchar(*strfrmt)) && strfrmt[1] == '$')
      return luaL_error(L, "obsolete option (d$) to `format'");
    // Moved on only after "%%" has been dealt with, since that consumes no argument.
    arg++;
    // The bare conversions most formats are made of, without a round trip through snprintf.
    if (strfrmt < end && (*strfrmt == 'd' || *strfrmt == 'i')) {
      strfrmt++;
      add_decimal(&b, static_cast<int>(format_int(L, arg)));
      continue;
    }
    if (strfrmt < end && *strfrmt == 's') {
      strfrmt++;
      size_t l;
      const char *s = luaL_checklstring(L, arg, &l);
      add_string_item(L, &b, arg, s, l);
      continue;
    }
    char form[kMaxFormat];
    char item[kMaxItem];
    // Stays -1 for options that append to the buffer themselves; the snprintf cases set it, and
    // the code after the switch then copies item.
    int len = -1;
    strfrmt = scan_format(L, strfrmt, end, form);
    char option = *strfrmt++;
    switch (option) {
      case 'c':
      case 'd':
      case 'i':
        // The length is used afterwards, not a terminator, so "%c" with 0 still adds its zero
        // byte.
        len = std::snprintf(item, sizeof(item), form, static_cast<int>(format_int(L, arg)));
        break;
      case 'o':
      case 'u':
      case 'x':
      case 'X':
        len = std::snprintf(item, sizeof(item), form, static_cast<unsigned>(format_int(L, arg)));
        break;
      case 'e':
      case 'E':
      case 'f':
      case 'g':
      case 'G':
        len = std::snprintf(item, sizeof(item), form, static_cast<double>(luaL_checknumber(L, arg)));
        break;
      case 'q':
        add_quoted(L, &b, arg);
        break;
      case 's': {
        size_t l;
        const char *s = luaL_checklstring(L, arg, &l);
        // A width has at most two digits and so cannot pad 100 bytes or more, which makes skipping
        // snprintf harmless. With a precision the text must be cut, and the result then has at
        // most 99 bytes.
        if (std::strchr(form, '.') == nullptr && l >= 100) {
          // Long strings go in whole (embedded zeros included) rather than through snprintf.
          add_string_item(L, &b, arg, s, l);
        } else {
          len = std::snprintf(item, sizeof(item), form, s);
        }
        break;
      }
      case 'B': {
        int t = lua_type(L, arg);
        if (t != LUA_TBOOLEAN && t != LUA_TNIL) luaL_typerror(L, arg, "boolean");
        luaL_addstring(&b, lua_toboolean(L, arg) ? "true" : "false");
        break;
      }
      case 'Q':
        add_source_literal(L, &b, arg);
        break;
      case 'b': {
        // This option takes one more letter for the size, so strfrmt moves past it here.
        char letter = strfrmt < end ? *strfrmt++ : '\0';
        add_binary(L, &b, arg, letter);
        break;
      }
      default:
        return luaL_error(L, "invalid option to `format'");
    }
    if (len > 0) {
      // snprintf returns the length it would have needed, so the count is held to what item really
      // contains.
      size_t n = static_cast<size_t>(len) < sizeof(item) ? static_cast<size_t>(len) : sizeof(item) - 1;
      luaL_addlstring(&b, item, n);
    }
  }
  luaL_pushresult(&b);
  return 1;
}

// --- lualex -------------------------------------------------------------------------------

// Output layout: with wide 0 every produced character is one byte (the value's low byte);
// with wide non-zero every produced character is one 16-bit unit written as two bytes, low
// byte first, so the result is UTF-16LE text that unpack("wA") reads back unit for unit.
int str_lualex(lua_State *L) {
  size_t l;
  const char *s = check_narrow(L, 1, &l);
  bool wide = luaL_optnumber(L, 2, 0) != 0;
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  size_t pos = 0;
  while (pos < l) {
    // lstr_lexchar reads from pos and moves it on, and the loop depends on that to end. A
    // character may take several input bytes but gives one output unit.
    unsigned v = lstr_lexchar(s, l, &pos, wide);
    luaL_putchar(&b, static_cast<char>(v & 0xFF));
    if (wide) luaL_putchar(&b, static_cast<char>((v >> 8) & 0xFF));
  }
  luaL_pushresult(&b);
  return 1;
}

// --- pack and unpack ----------------------------------------------------------------------

int bad_code(lua_State *L, int narg, char code) {
  char msg[16];
  std::snprintf(msg, sizeof(msg), "bad code `%c'", code);
  return luaL_argerror(L, narg, msg);
}

// Reads a decimal count; saturates far beyond any real use.
long long read_count(const char **f, const char *end, bool *present) {
  // present separates a written 0 from no count at all, which matters for "A0" in unpack and for
  // '@' in pack.
  long long n = 0;
  *present = false;
  while (*f < end && std::isdigit(uchar(**f))) {
    *present = true;
    // Digits stop counting once n reaches 1000000000, so the largest result is 9999999999; the
    // rest are still consumed so that they are not taken for codes.
    if (n < 1000000000LL) n = n * 10 + (**f - '0');
    (*f)++;
  }
  return n;
}

// Sizes are fixed and do not follow the platform's types. 0 marks a code that is not an integer,
// which the callers report as an error.
int int_size(char code) {
  switch (code) {
    case 'b': case 'c': return 1;
    case 'h': case 'H': return 2;
    case 'i': case 'l': case 'I': case 'L': return 4;
    default: return 0;
  }
}

// 0 means that the code has no length prefix, as with 'A' and 'z'.
int prefix_size(char code) {
  switch (code) {
    case 'p': return 1;
    case 'P': return 2;
    case 'a': return 4;
    default: return 0;
  }
}

// Text being packed together with its size, which '@' needs for padding. Appends must go through
// pack_bytes, or total falls behind and blocks get the wrong length.
struct PackOut {
  luaL_Buffer *b;
  size_t total; // bytes appended so far
};

void pack_bytes(PackOut *out, const char *s, size_t n) {
  luaL_addlstring(out->b, s, n);
  out->total += n;
}

void pack_prefix(lua_State *L, PackOut *out, int arg, char code, size_t len, bool big) {
  int size = prefix_size(code);
  // len counts units, not bytes, for wide text. A one-byte prefix accepts up to 255; the test on
  // size keeps the shift below 64.
  if (size < 8 && len >= (uint64_t{1} << (8 * size)))
    luaL_argerror(L, arg, "string too long for its length prefix");
  char bytes[8];
  lstr_putint(bytes, len, size, big);
  pack_bytes(out, bytes, static_cast<size_t>(size));
}

void pack_string(lua_State *L, PackOut *out, int arg, char code, bool wide, bool big) {
  if (!wide) {
    size_t l;
    const char *s = luaL_checklstring(L, arg, &l);
    if (prefix_size(code)) pack_prefix(L, out, arg, code, l, big);
    pack_bytes(out, s, l);
    if (code == 'z') pack_bytes(out, "", 1);
    return;
  }
  size_t l;
  const lua_WChar *w = luaL_checklwstring(L, arg, &l);
  if (prefix_size(code)) pack_prefix(L, out, arg, code, l, big);
  char unit[2];
  // Written unit by unit so that the byte order chosen in the format applies to the text as well.
  for (size_t i = 0; i < l; i++) {
    lstr_putint(unit, w[i], 2, big);
    pack_bytes(out, unit, 2);
  }
  if (code == 'z') pack_bytes(out, "\0\0", 2);
}

int str_pack(lua_State *L) {
  size_t fl;
  const char *f = check_narrow(L, 1, &fl);
  const char *end = f + fl;
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  PackOut out = {&b, 0};
  int arg = 2;
  bool big = false;
  bool block_open = false;
  size_t block_start = 0;
  long long block_size = 0;
  int fill = 0;
  while (f < end) {
    char code = *f++;
    bool wide = false;
    if (code == 'w') {
      // 'w' is a modifier and must stand directly before a string code. strchr would also accept a
      // zero byte, hence the extra test.
      if (f >= end || std::strchr("AzpPa", *f) == nullptr || *f == '\0') return bad_code(L, 1, 'w');
      wide = true;
      code = *f++;
    }
    bool has_count;
    long long block_request = read_count(&f, end, &has_count);
    long long count = block_request == 0 ? 1 : block_request; // a count of 0 counts as 1
    switch (code) {
      case ' ': case ',': break;
      case '<': case '=': big = false; break;
      case '>': big = true; break;
      case '@':
        // With a count '@' opens a block, and without one it pads the open block: "@8:255i@"
        // writes a 4-byte integer and then 4 bytes of 255. Contents longer than the block are
        // neither cut nor padded, and a block that is not closed gets no padding.
        if (has_count) {
          block_open = true;
          block_start = out.total;
          block_size = block_request;
          fill = 0;
          if (f < end && *f == ':') {
            f++;
            bool has_fill;
            fill = static_cast<int>(read_count(&f, end, &has_fill) & 0xFF);
          }
        } else if (block_open) {
          // Results of 4 GiB or more are refused before anything is filled, as string.rep does.
          if (block_start + static_cast<uint64_t>(block_size) >= (uint64_t{1} << 32))
            return luaL_error(L, "string size overflow");
          char pad[512];
          std::memset(pad, fill, sizeof(pad));
          while (out.total - block_start < static_cast<size_t>(block_size)) {
            size_t missing = static_cast<size_t>(block_size) - (out.total - block_start);
            pack_bytes(&out, pad, missing < sizeof(pad) ? missing : sizeof(pad));
          }
          block_open = false;
        }
        break;
      case 'A': case 'z': case 'p': case 'P': case 'a':
        // The format drives the arguments: a count larger than the number left ends in the type
        // check's error on the first missing one.
        for (long long i = 0; i < count; i++) pack_string(L, &out, arg++, code, wide, big);
        break;
      case 'B':
        for (long long i = 0; i < count; i++, arg++) {
          // Asks for a real boolean, so nil or a missing argument is refused instead of being
          // packed as false.
          if (lua_type(L, arg) != LUA_TBOOLEAN) luaL_argerror(L, arg, "expected a boolean");
          char c = lua_toboolean(L, arg) ? 1 : 0;
          pack_bytes(&out, &c, 1);
        }
        break;
      case 'f': case 'd': case 'n':
        for (long long i = 0; i < count; i++) {
          char bytes[8];
          lua_Number v = luaL_checknumber(L, arg++);
          if (code == 'f') {
            lstr_putfloat(bytes, v, big);
            pack_bytes(&out, bytes, 4);
          } else {
            lstr_putdouble(bytes, v, big);
            pack_bytes(&out, bytes, 8);
          }
        }
        break;
      default: {
        int size = int_size(code);
        if (size == 0) return bad_code(L, 1, code);
        for (long long i = 0; i < count; i++) {
          char bytes[8];
          // Values too large for the size lose their high bits: 300 packed with 'b' is stored as
          // 44.
          lstr_putint(bytes, int_bits(luaL_checknumber(L, arg++)), size, big);
          pack_bytes(&out, bytes, static_cast<size_t>(size));
        }
        break;
      }
    }
  }
  luaL_pushresult(&b);
  return 1;
}

// Reads units in the given byte order, so p needs no alignment. Callers have checked that 2 *
// units bytes are there.
void push_units(lua_State *L, const char *p, size_t units, bool big) {
  luaL_Buffer b;
  luaL_wbuffinit(L, &b);
  for (size_t i = 0; i < units; i++) {
    lua_WChar u = static_cast<lua_WChar>(lstr_getint(p + 2 * i, 2, big));
    luaL_addlwstring(&b, &u, 1);
  }
  luaL_pushresult(&b);
}

int str_unpack(lua_State *L) {
  size_t sl, fl;
  const char *s = check_narrow(L, 1, &sl);
  const char *f = check_narrow(L, 2, &fl);
  const char *end = f + fl;
  int init = luaL_optint(L, 3, 1);
  // An offset from 0. A start below 1 means the beginning; one past the end makes fits false, so
  // the loop is skipped and just the position is returned.
  size_t pos = init < 1 ? 0 : static_cast<size_t>(init) - 1;
  // Drops the start argument so that the results begin at index 3, where the position is inserted
  // at the end.
  lua_settop(L, 2);
  bool big = false;
  bool fits = pos <= sl;
  int results = 0;
  // Data that runs out is no error: reading stops, values already pushed are kept, and pos stays
  // before the item that did not fit.
  while (fits && f < end) {
    char code = *f++;
    bool wide = false;
    if (code == 'w') {
      if (f >= end || std::strchr("AzpPa", *f) == nullptr || *f == '\0') return bad_code(L, 2, 'w');
      wide = true;
      code = *f++;
    }
    bool has_count;
    long long count = read_count(&f, end, &has_count);
    size_t unit = wide ? 2 : 1;
    // pos does not pass sl inside the loop, since each item is checked before pos moves, so this
    // cannot wrap.
    size_t left = sl - pos;
    switch (code) {
      case ' ': case ',': break;
      case '<': case '=': big = false; break;
      case '>': big = true; break;
      case 'A': {
        // For 'A' the count is a length in units, not a repeat: "A0" gives an empty string and a
        // bare "A" one unit.
        unsigned long long n = has_count ? static_cast<unsigned long long>(count) : 1;
        // Dividing instead of multiplying keeps a huge count from overflowing.
        if (n > left / unit) {
          fits = false;
          break;
        }
        luaL_checkstack(L, 1, "too many results");
        if (wide)
          push_units(L, s + pos, n, big);
        else
          lua_pushlstring(L, s + pos, n);
        pos += n * unit;
        results++;
        break;
      }
      case 'z': {
        size_t n = 0;
        bool found = false;
        // Looks for a zero unit in steps of one unit from pos, so wide text ends at two zero bytes
        // that form a unit, not at two that straddle neighbours.
        for (; (n + 1) * unit <= left; n++) {
          if (lstr_getint(s + pos + n * unit, static_cast<int>(unit), big) == 0) {
            found = true;
            break;
          }
        }
        if (!found) {
          fits = false;
          break;
        }
        luaL_checkstack(L, 1, "too many results");
        if (wide)
          push_units(L, s + pos, n, big);
        else
          lua_pushlstring(L, s + pos, n);
        // Steps over the terminator too, which is not part of the result.
        pos += (n + 1) * unit;
        results++;
        break;
      }
      case 'p': case 'P': case 'a': {
        if (count == 0) count = 1;
        for (long long i = 0; fits && i < count; i++) {
          size_t psize = static_cast<size_t>(prefix_size(code));
          // Recomputed because earlier repeats have moved pos.
          left = sl - pos;
          if (psize > left) {
            fits = false;
            break;
          }
          uint64_t n = lstr_getint(s + pos, static_cast<int>(psize), big);
          // The prefix is known to fit, so the subtraction cannot wrap. With 4 bytes left and a
          // one-byte prefix of 5, only 3 remain and reading stops before the prefix.
          if (n > (left - psize) / unit) {
            fits = false;
            break;
          }
          luaL_checkstack(L, 1, "too many results");
          if (wide)
            push_units(L, s + pos + psize, n, big);
          else
            lua_pushlstring(L, s + pos + psize, n);
          pos += psize + n * unit;
          results++;
        }
        break;
      }
      default: {
        size_t size;
        switch (code) {
          case 'B': size = 1; break;
          case 'f': size = 4; break;
          case 'd': case 'n': size = 8; break;
          default:
            size = static_cast<size_t>(int_size(code));
            if (size == 0) return bad_code(L, 2, code);
            break;
        }
        if (count == 0) count = 1;
        for (long long i = 0; i < count; i++) {
          if (size > sl - pos) {
            fits = false;
            break;
          }
          luaL_checkstack(L, 1, "too many results");
          const char *p = s + pos;
          int isize = static_cast<int>(size);
          switch (code) {
            case 'B': lua_pushboolean(L, *p != 0); break;
            case 'f': lua_pushnumber(L, lstr_getfloat(p, big)); break;
            case 'd': case 'n': lua_pushnumber(L, lstr_getdouble(p, big)); break;
            case 'c': case 'h': case 'i': case 'l':
              // The lower-case codes other than 'b' are signed: the byte 0xFF gives -1 with 'c'
              // and 255 with 'b'.
              lua_pushnumber(L, static_cast<lua_Number>(lstr_signextend(lstr_getint(p, isize, big), isize)));
              break;
            default:
              lua_pushnumber(L, static_cast<lua_Number>(lstr_getint(p, isize, big)));
              break;
          }
          pos += size;
          results++;
        }
        break;
      }
    }
  }
  luaL_checkstack(L, 1, "too many results");
  // The position counts from 1 and can be passed back as the third argument to continue. It goes
  // in front of the values: unpacking two bytes 1 and 2 with "bb" returns 3, 1, 2.
  lua_pushnumber(L, static_cast<lua_Number>(pos + 1));
  lua_insert(L, 3);
  return results + 1;
}

// The null pair ends the list for luaL_openlib, so new entries go before it.
const luaL_reg strlib[] = {
    {"len", str_len},
    {"sub", str_sub},
    {"lower", str_lower},
    {"upper", str_upper},
    {"char", str_char},
    {"rep", str_rep},
    {"byte", str_byte},
    {"format", str_format},
    {"dump", str_dump},
    {"find", str_find},
    {"gfind", str_gfind},
    {"gsub", str_gsub},
    {"lualex", str_lualex},
    {nullptr, nullptr},
};

const luaL_reg packlib[] = {
    {"pack", str_pack},
    {"unpack", str_unpack},
    {nullptr, nullptr},
};

} // namespace

int luaopen_string(lua_State *L) {
  luaL_openlib(L, LUA_STRLIBNAME, strlib, 0);
  lua_pushvalue(L, -1);
  lua_settypemetatable(L, LUA_TSTRING); // strings index the library table
  // With a null name luaL_openlib adds to the table on top of the stack instead of opening one by
  // name, so pack and unpack join the functions registered above.
  luaL_openlib(L, nullptr, packlib, 0);
  return 1;
}
