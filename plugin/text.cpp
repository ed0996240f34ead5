#include "text.h"

size_t TextLength(const char *text) {
  size_t n = 0;
  while (text[n])
    ++n;
  return n;
}

char *TextEnd(char *text) { return text + TextLength(text); }

char *TextCopy(char *destination, const char *source) {
  char *d = destination;
  while ((*d++ = *source++))
    ;
  return destination;
}

char *TextAppend(char *destination, const char *source) {
  TextCopy(TextEnd(destination), source);
  return destination;
}
