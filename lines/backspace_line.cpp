/*
 * Rewrites received bytes in place, so the count and the error flags still match.
 */
#include "lines/backspace_line.h"

#include <algorithm>

namespace lines {

size_t BackspaceLine::Receive(uint8_t* bytes, uint8_t* errors, size_t max) {
  size_t n = far_.Receive(bytes, errors, max);
  std::replace(bytes, bytes + n, DeleteKey, EraseKey);
  return n;
}

}  // namespace lines
