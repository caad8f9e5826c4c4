// Value helpers: raw equality, number/text conversions, formatted messages and short source names.
#include "core/script/lua/lobject.h"

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <string>

#include "core/script/lua/ldo.h"
#include "core/script/lua/lstate.h"
#include "core/script/lua/lstring.h"

// Converts between script numbers and text, compares values without metamethods, and builds
// messages and chunk names. The narrow parser finds the extent of a numeral with scandecimal and
// lets from_chars compute it, while the wide parser accumulates digits itself and also takes
// hexadecimal. Both return 1 on success and write the result only then. luaO_pushfstring hands its
// arguments to luaO_pushvfstring, which formats numbers through luaO_number2str and leaves the
// text on the script stack.
const TObject luaO_nilobject = {LUA_TNIL, {NULL}};

int luaO_int2fb(unsigned int x) {
  // Smallest (e, m) with m < 8 and m << e >= x, so a size hint never shrinks.
  int e = 0;
  while (x >= 8) {
    // Rounds up at each halving so the encoded size stays at or above x: 9 becomes 5 with e = 1,
    // which is returned as 13 and stands for 5 << 1 = 10.
    x = (x + 1) >> 1;
    e++;
  }
  return (e << 3) | static_cast<int>(x);
}

int luaO_rawequalObj(const TObject *t1, const TObject *t2) {
  if (ttype(t1) != ttype(t2)) return 0;
  switch (ttype(t1)) {
    case LUA_TNIL: return 1;
    // Ordinary floating-point equality: NaN differs from itself, and 0 equals -0.
    case LUA_TNUMBER: return nvalue(t1) == nvalue(t2);
    case LUA_TBOOLEAN: return bvalue(t1) == bvalue(t2);
    case LUA_TLIGHTUSERDATA: return pvalue(t1) == pvalue(t2);
    // Compares object pointers, so two separate objects are unequal whatever they contain.
    default: return t1->value.gc == t2->value.gc;
  }
}

namespace {

bool isblank_c(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isdigit_c(int c) { return c >= '0' && c <= '9'; }
int hexdigit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decimal numeral [digits][.digits][(e|E)[sign]digits] starting at s; returns its end (s when none).
// Only this plain form is accepted: no "inf", "nan" or hexadecimal forms.
const char *scandecimal(const char *s, long *decexp) {
  const char *p = s;
  int digits = 0;
  long lead = 0; // decimal exponent of the first significant digit, before the explicit exponent
  bool seen_nonzero = false;
  long intdigits = 0;
  while (isdigit_c(*p)) {
    if (*p != '0' || seen_nonzero) {
      if (!seen_nonzero) seen_nonzero = true;
      intdigits++;
    }
    p++;
    digits++;
  }
  long fraczeros = 0;
  if (*p == '.') {
    p++;
    while (isdigit_c(*p)) {
      if (!seen_nonzero) {
        if (*p == '0') fraczeros++;
        else seen_nonzero = true;
      }
      p++;
      digits++;
    }
  }
  if (digits == 0) return s;
  // "123.4" gives 2 and "0.0012" gives -3, the powers of ten of their first nonzero digits.
  lead = intdigits > 0 ? intdigits - 1 : -(fraczeros + 1);
  long ex = 0;
  if (*p == 'e' || *p == 'E') {
    const char *q = p + 1;
    bool neg = false;
    if (*q == '+' || *q == '-') neg = (*q++ == '-');
    // An exponent letter without digits is left unconsumed, so luaO_str2d then rejects "1e"
    // because of the trailing text.
    if (isdigit_c(*q)) {
      while (isdigit_c(*q)) {
        // Stops growing after nine digits at most, which fits even a 32-bit long; further digits
        // are still consumed.
        if (ex < 100000000) ex = ex * 10 + (*q - '0');
        q++;
      }
      if (neg) ex = -ex;
      p = q;
    }
  }
  *decexp = seen_nonzero ? lead + ex : 0;
  return p;
}

// Optional sign and decimal digits of an exponent, after its letter.
const lua_WChar *readexponent(const lua_WChar *p, long *ex, bool *expneg) {
  if (*p == '+' || *p == '-') *expneg = (*p++ == '-');
  while (*p < 256 && isdigit_c(*p)) {
    if (*ex < 100000000) *ex = *ex * 10 + (*p - '0');
    p++;
  }
  return p;
}

} // namespace

int luaO_str2d(const char *s, lua_Number *result) {
  const char *p = s;
  while (isblank_c(static_cast<unsigned char>(*p))) p++;
  bool neg = false;
  // The sign is taken off here because from_chars does not accept a leading plus. A second sign
  // leaves scandecimal with no digits, and the conversion fails.
  if (*p == '+' || *p == '-') neg = (*p++ == '-');
  long decexp = 0;
  const char *end = scandecimal(p, &decexp);
  if (end == p) return 0; // nothing converted
  double v = 0;
  auto r = std::from_chars(p, end, v, std::chars_format::general);
  // from_chars reports overflow and underflow with the same code and leaves v alone, so the
  // decimal exponent tells them apart: "1e400" becomes HUGE_VAL and "1e-400" becomes 0.
  if (r.ec == std::errc::result_out_of_range) v = decexp > 0 ? HUGE_VAL : 0.0;
  else if (r.ec != std::errc() || r.ptr != end) return 0;
  while (isblank_c(static_cast<unsigned char>(*end))) end++;
  if (*end != '\0') return 0;
  *result = neg ? -v : v;
  return 1;
}

// Unlike luaO_str2d, this accepts blanks only after the numeral. Digits are summed in floating
// point, so the last bits can differ from the narrow conversion of the same text.
int luaO_wstr2d(const lua_WChar *s, lua_Number *result) {
  const lua_WChar *p = s;
  double value = 0, frac = 0;
  long ex = 0;
  bool neg = false, hex = false, expneg = false;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    hex = true;
    p += 2;
    int d;
    while (*p < 256 && (d = hexdigit(*p)) >= 0) {
      value = value * 16 + d;
      p++;
    }
    if (*p == '.') {
      p++;
      double w = 1.0 / 16;
      while (*p < 256 && (d = hexdigit(*p)) >= 0) {
        frac += d * w;
        w /= 16;
        p++;
      }
      if (*p == 'p' || *p == 'P') p = readexponent(p + 1, &ex, &expneg);
    }
  } else {
    if (*p == '+' || *p == '-') neg = (*p++ == '-');
    while (*p < 256 && isdigit_c(*p)) {
      value = value * 10 + (*p - '0');
      p++;
    }
    if (*p == '.') {
      p++;
      double w = 0.1;
      while (*p < 256 && isdigit_c(*p)) {
        frac += (*p - '0') * w;
        w /= 10;
        p++;
      }
    }
    if (*p == 'e' || *p == 'E') p = readexponent(p + 1, &ex, &expneg);
  }
  if (p == s) return 0; // nothing consumed
  double r = value + frac;
  if (ex != 0) {
    // A hexadecimal exponent is a power of two: "0x1.8p1" is 1.5 * 2 = 3. Negative exponents
    // divide by the positive power, so "25e-1" is 25 / 10 = 2.5.
    double scale = std::pow(hex ? 2.0 : 10.0, static_cast<double>(ex));
    r = expneg ? r / scale : r * scale;
  }
  if (neg) r = -r;
  while (*p < 256 && isblank_c(*p)) p++;
  if (*p != 0) return 0;
  *result = r;
  return 1;
}

// buff must hold LUAI_MAXNUMBER2STR bytes; the last one is kept for the terminator. Returns the
// length without it.
int luaO_number2str(lua_Number n, char *buff) {
  // Whole numbers of up to 14 digits print as plain integers under "%.14g" (-0 aside): the common
  // case, done without the general formatter.
  if (n > -1e14 && n < 1e14) {
    // The range test makes this cast well defined, and it has already sent NaN and the infinities
    // to the general path.
    long long v = static_cast<long long>(n);
    // Zero loses its sign as an integer, so -0 has to take the general path to print as "-0".
    if (static_cast<lua_Number>(v) == n && (v != 0 || !std::signbit(n))) {
      auto r = std::to_chars(buff, buff + LUAI_MAXNUMBER2STR - 1, v);
      *r.ptr = '\0';
      return static_cast<int>(r.ptr - buff);
    }
  }
  // "%.14g" without the C locale: to_chars gives the same digits and exponent form.
  auto r = std::to_chars(buff, buff + LUAI_MAXNUMBER2STR - 1, n, std::chars_format::general, 14);
  *r.ptr = '\0';
  return static_cast<int>(r.ptr - buff);
}

const char *luaO_pushvfstring(lua_State *L, const char *fmt, va_list argp) {
  std::string out;
  for (const char *p = fmt; *p; p++) {
    // A percent sign that ends the format is copied as plain text, so the loop never steps past
    // the terminator.
    if (*p != '%' || p[1] == '\0') {
      out += *p;
      continue;
    }
    p++;
    switch (*p) {
      case 's': {
        const char *s = va_arg(argp, const char *);
        out += s ? s : "(null)";
        break;
      }
      case 'c': out += static_cast<char>(va_arg(argp, int)); break;
      case 'd': out += std::to_string(va_arg(argp, int)); break;
      case 'f': {
        char buff[LUAI_MAXNUMBER2STR];
        // Uses the script's own number form, so 1.0 appears as "1" rather than "1.000000".
        luaO_number2str(static_cast<lua_Number>(va_arg(argp, l_uacNumber)), buff);
        out += buff;
        break;
      }
      case '%': out += '%'; break;
      // An unknown conversion is copied through and takes no argument from the list.
      default:
        out += '%';
        out += *p;
        break;
    }
  }
  // The returned pointer refers to the text of this string, so the caller should leave it on the
  // stack while using the pointer.
  TString *ts = luaS_newlstr(L, out.data(), out.size());
  setsvalue2s(L->top, ts);
  incr_top(L);
  return getstr(ts);
}

const char *luaO_pushfstring(lua_State *L, const char *fmt, ...) {
  va_list argp;
  va_start(argp, fmt);
  const char *msg = luaO_pushvfstring(L, fmt, argp);
  va_end(argp);
  return msg;
}

void luaO_chunkid(char *out, const char *source, int bufflen) {
  if (bufflen <= 0) return;
  size_t n = static_cast<size_t>(bufflen);
  if (*source == '=') {
    std::strncpy(out, source + 1, n - 1);
    // strncpy adds no terminator when it truncates.
    out[n - 1] = '\0';
  } else if (*source == '@') {
    const char *name = source + 1;
    size_t l = std::strlen(name);
    // Room is held back for the leading dots and the terminator. A long name keeps its tail, where
    // the file name is: with bufflen 60, the last 52 characters follow "...".
    size_t room = n > 8 ? n - 8 : 0;
    out[0] = '\0';
    if (l > room) {
      name += l - room;
      std::strcpy(out, "...");
    }
    std::strcat(out, name);
  } else {
    // The wrapper, dots and terminator take 15 bytes, within the 17 held back.
    size_t room = n > 17 ? n - 17 : 0;
    size_t len = std::strcspn(source, "\n");
    bool cut = false;
    if (len > room) {
      len = room;
      cut = true;
    }
    // Text after the first line also counts as cut, so a source of "a=1", a newline and "b=2" is
    // shown as [string "a=1..."].
    if (source[len] != '\0') cut = true;
    std::strcpy(out, "[string \"");
    std::strncat(out, source, len);
    if (cut) std::strcat(out, "...");
    std::strcat(out, "\"]");
  }
}
