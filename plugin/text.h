// Zero-terminated 8-bit text helpers. No bounds are tested: the caller
// provides the room.
#pragma once

#include <cstddef>

size_t TextLength(const char *text);
char *TextEnd(char *text);
char *TextCopy(char *destination, const char *source);
char *TextAppend(char *destination, const char *source);
