// Zero-terminated 8-bit text helpers. No bounds are tested: the caller
// provides the room.
#pragma once

char *TextEnd(char *text);
char *TextCopy(char *destination, const char *source);
