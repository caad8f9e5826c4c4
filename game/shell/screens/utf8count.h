// Counting the characters of UTF-8 text, as the name field limits them.
#pragma once

// The bytes of the sequence that starts with this lead byte (0 for the terminator); a stray
// continuation byte is one character by itself.
int Utf8SequenceLength(unsigned char lead);
// The characters of a terminated text (0 for null).
int Utf8CharCount(const char* text);
