#include "lines/code_page_question.h"

#include <algorithm>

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
      rowDigits_ = columnDigits_ = heldRow_ = heldColumn_ = 0;
      inColumn_ = false;
    }
    if (b == 'R') {  // the reply is whole: taken out, and the watch is over
      held_.Count = 0;
      watching_ = false;
      answered_ = true;
      row_ = heldRow_;
      column_ = heldColumn_;
      return n;
    }
    held_.Hold(b, now);
    if (b == ';') {
      inColumn_ = true;
    } else if (Digit(b) && !inColumn_) {
      heldRow_ = heldRow_ * 10 + (b - '0');
      ++rowDigits_;
    } else if (Digit(b)) {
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
  if (held_.Count == 0) return 0;
  // While the reply is awaited, a begun one waits for its pieces until the window closes, and a
  // lone ESC until the question's wait is over: what the caller typed meanwhile goes to the
  // door only then in any case. (A clock gone back ends the wait.)
  if (watching_ && now >= asked_ && now < HeldUntil()) return 0;
  return held_.Expire(now, out, outErrors);
}

int64_t CursorReplyFilter::HeldUntil() const {
  return asked_ + (held_.Count >= 2 ? CursorReplyWindowMicros : CodePageAnswerMicros);
}

int64_t CursorReplyFilter::ReleaseAt() const {
  int64_t at = held_.ReleaseAt();
  return held_.Count > 0 && watching_ ? std::max(at, HeldUntil()) : at;
}

}  // namespace lines
