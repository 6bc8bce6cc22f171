#include "lines/scroll_region.h"

namespace lines {

void ScrollRegion::ScreenRows(int rows) {
  if (rows <= 0) return;  // not known: what was known stays
  want_ = rows > DoorRows;
  // A terminal tells its size again when its window changes, and a terminal's window that
  // changes may set its scroll region back to the whole screen: the region goes again.
  if (set_) unsure_ = true;
}

void ScrollRegion::RowSeen(int row) {
  if (row > DoorRows) want_ = true;
}

int ScrollRegion::Matched(int at, uint8_t b) {
  if (b == 0x1B) return 1;
  if ((at == 1 && b == '[') || (at == 2 && b == '2')) return at + 1;
  if (at == 3 && b == 'J') return 4;
  return 0;
}

size_t ScrollRegion::Before(const uint8_t* bytes, size_t n) const {
  if (!Waiting()) return n;
  int m = matched_;
  for (size_t i = 0; i < n; ++i)
    if ((m = Matched(m, bytes[i])) == 4) return i + 1;
  return n;
}

void ScrollRegion::Took(const uint8_t* bytes, size_t n) {
  if (!Waiting()) {  // nothing to look for: the door's bytes are not even looked at
    matched_ = 0;
    due_ = false;
    return;
  }
  for (size_t i = 0; i < n; ++i)
    if ((matched_ = Matched(matched_, bytes[i])) == 4) {
      matched_ = 0;
      due_ = true;
    }
}

void ScrollRegion::Sent() {
  set_ = want_;
  unsure_ = false;
  due_ = false;
}

}  // namespace lines
