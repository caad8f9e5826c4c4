// Base64 decoding (standard alphabet, "=" padding); nothing in the program encodes.
#pragma once

#include <cstdint>

// 3 bytes for every started group of 4 characters.
int Base64DecodedSize(int n);

// Decodes n characters into out (room for Base64DecodedSize(n) bytes), reading the text as if
// "=" filled it up to a multiple of 4. Every group writes 3 bytes; the result counts 3 per
// group, less one for each "=" in the group's last two places. Characters outside the
// alphabet count as 0 bits rather than being refused.
int Base64Decode(uint8_t* out, const char* text, int n);
