// Byte-level helpers of the string library: binary fields, escape resolution and quoting.
#ifndef lstrutil_h
#define lstrutil_h

#include <cstddef>
#include <cstdint>

// Writes the low `size` bytes (1 to 8) of v in the given byte order.
void lstr_putint(char *out, uint64_t v, int size, bool bigendian);
// Reads a `size`-byte unsigned integer.
uint64_t lstr_getint(const char *in, int size, bool bigendian);
// Sign-extends a `size`-byte value read with lstr_getint.
int64_t lstr_signextend(uint64_t v, int size);

// IEEE single and double fields. Doubles beyond the float range become infinities.
void lstr_putfloat(char *out, double v, bool bigendian);
double lstr_getfloat(const char *in, bool bigendian);
void lstr_putdouble(char *out, double v, bool bigendian);
double lstr_getdouble(const char *in, bool bigendian);

// Escape resolution for lualex. Consumes one produced character of s[*pos..n) and returns
// its value (at most 16 bits). Escapes: \a \b \f \n \r \t \v, \x with up to 2 hex digits
// (4 when wide), \ddd (up to 3 digits, modulo 256), a backslash before any other character
// gives that character, and a backslash that ends the text stands for itself.
unsigned lstr_lexchar(const char *s, size_t n, size_t *pos, bool wide);

// The escaped form of one unit inside a %Q literal; returns its length (at most 6).
size_t lstr_quoteunit(unsigned unit, bool wide, char *out);

#endif
