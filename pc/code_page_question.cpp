/*
 * Picks one cursor report (ESC [ row ; column R) out of a byte stream and passes the other bytes
 * on in order. Put holds bytes that may still form a report; a mismatch there, or a timeout in
 * Expire, gives them back through Release.
 */
#include "pc/code_page_question.h"

#include "pc/utf8_code_page.h"

namespace pc {

namespace {
constexpr uint8_t Esc = 0x1B;
bool Digit(uint8_t b) { return b >= '0' && b <= '9'; }
}  // namespace

bool CursorReplyFilter::Continues(uint8_t b) const {
  if (count_ == 0) return b == Esc;
  if (count_ == 1) return b == '[';
  if (!inColumn_) return (Digit(b) && rowDigits_ < 4) || (b == ';' && rowDigits_ > 0);
  return (Digit(b) && columnDigits_ < 4) || (b == 'R' && columnDigits_ > 0);
}

int CursorReplyFilter::Release(uint8_t* out, uint8_t* outErrors) {
  int n = count_;
  for (int i = 0; i < n; ++i) {
    out[i] = held_[i];
    outErrors[i] = 0;
  }
  count_ = 0;
  return n;
}

// One call can write twelve entries: eleven held bytes (ESC, [, four digits, semicolon, four
// digits) and the one that broke the match.
int CursorReplyFilter::Put(uint8_t b, uint8_t errors, int64_t now, uint8_t* out, uint8_t* outErrors) {
  int n = 0;
  // Release empties the hold, so b is then tested as a possible first byte: an ESC after ESC [ is
  // itself held.
  if (count_ > 0 && (errors != 0 || !Continues(b))) n = Release(out, outErrors);  // not a reply after all
  if (watching_ && errors == 0 && Continues(b)) {
    if (count_ == 0) {
      rowDigits_ = columnDigits_ = heldColumn_ = 0;
      inColumn_ = false;
    }
    since_ = now;
    if (b == 'R') {  // the reply is whole: taken out, and the watch is over
      count_ = 0;
      watching_ = false;
      column_ = heldColumn_;
      return n;
    }
    held_[count_++] = b;
    if (b == ';') inColumn_ = true;
    else if (Digit(b) && !inColumn_) ++rowDigits_;
    else if (Digit(b)) {
      heldColumn_ = heldColumn_ * 10 + (b - '0');
      ++columnDigits_;
    }
    return n;
  }
  out[n] = b;
  outErrors[n] = errors;
  return n + 1;
}

int CursorReplyFilter::Expire(int64_t now, uint8_t* out, uint8_t* outErrors) {
  // A clock that stepped back also ends the hold.
  if (count_ == 0 || (now - since_ < HoldMicros && now >= since_)) return 0;
  return Release(out, outErrors);
}

}  // namespace pc
