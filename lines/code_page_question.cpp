#include "lines/code_page_question.h"

namespace lines {

namespace {
constexpr uint8_t Esc = 0x1B;
bool Digit(uint8_t b) { return b >= '0' && b <= '9'; }
}  // namespace

bool CursorReplyFilter::Continues(uint8_t b) const {
  if (held_.Count == 0) return b == Esc;
  if (held_.Count == 1) return b == '[';
  if (!inColumn_) return (Digit(b) && rowDigits_ < 4) || (b == ';' && rowDigits_ > 0);
  return (Digit(b) && columnDigits_ < 4) || (b == 'R' && columnDigits_ > 0);
}

int CursorReplyFilter::Put(uint8_t b, uint8_t errors, int64_t now, uint8_t* out, uint8_t* outErrors) {
  int n = 0;
  if (held_.Count > 0 && (errors != 0 || !Continues(b))) n = held_.Release(out, outErrors);  // not a reply after all
  if (watching_ && errors == 0 && Continues(b)) {
    if (held_.Count == 0) {
      rowDigits_ = columnDigits_ = heldColumn_ = 0;
      inColumn_ = false;
    }
    if (b == 'R') {  // the reply is whole: taken out, and the watch is over
      held_.Count = 0;
      watching_ = false;
      column_ = heldColumn_;
      return n;
    }
    held_.Hold(b, now);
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

}  // namespace lines
