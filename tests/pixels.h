// Reading pictures back in tests: which pixels of a line differ from the
// background, as ranges such as "7-8 93-135".
#pragma once

#include "refhost.h"

#include <string>

// Lit pixels of row `fixed` (row true) or column `fixed` (row false) from
// `from` to `to`, numbered from `base`.
inline std::string LitRanges(const Image &image, uint32_t background, bool row, int fixed, int from,
                             int to, int base = 0) {
  std::string out;
  int start = -1;
  for (int i = from; i <= to + 1; ++i) {
    const bool lit =
        i <= to && (row ? PixelAt(image, i, fixed) : PixelAt(image, fixed, i)) != background;
    if (lit && start < 0)
      start = i;
    if (!lit && start >= 0) {
      out += (out.empty() ? "" : " ") + std::to_string(start - base) +
             (i - 1 > start ? "-" + std::to_string(i - 1 - base) : "");
      start = -1;
    }
  }
  return out;
}

// Lit columns of row y.
inline std::string LitColumns(const Image &image, uint32_t background, int y, int from, int to) {
  return LitRanges(image, background, true, y, from, to);
}
