// Counting the characters of UTF-8 text.
#include "game/shell/screens/utf8count.h"

int Utf8SequenceLength(unsigned char lead) {
  if (lead == 0) return 0;
  if (lead < 192) return 1;
  if (lead < 224) return 2;
  if (lead < 240) return 3;
  return 4;
}

int Utf8CharCount(const char* text) {
  if (!text) return 0;
  int count = 0;
  for (const char* p = text; *p;) {
    int n = Utf8SequenceLength(static_cast<unsigned char>(*p));
    // A sequence cut short by the terminator still counts as one character.
    for (int i = 1; i < n; ++i)
      if (!p[i]) n = i;
    p += n;
    ++count;
  }
  return count;
}
