/*
 * Both helpers walk bytes until the terminating zero.
 */
#include "text.h"

char *TextEnd(char *text) {
  while (*text)
    ++text;
  return text;
}

char *TextCopy(char *destination, const char *source) {
  char *d = destination;
  // The zero is copied before it ends the loop.
  while ((*d++ = *source++))
    ;
  return destination;
}
