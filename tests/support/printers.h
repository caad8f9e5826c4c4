// How GoogleTest shows the framework's own values in a failed check: a TString as its quoted text
// (with unprintable bytes escaped) instead of "8-byte object <...>". Every test executable
// includes this file ahead of its sources (see mg_test), so no test has to remember it.
#pragma once

#include <cstdio>
#include <ostream>

#include "core/base/tstring.h"

inline void PrintTo(const TString& text, std::ostream* os) {
  *os << '"';
  for (int i = 0; i < text.Length(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text.CharAt(i));
    if (c == '"' || c == '\\') {
      *os << '\\' << static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      *os << static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      *os << escaped;
    }
  }
  *os << '"';
}
