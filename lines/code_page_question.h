// Asking a caller's terminal which code page it shows: a carriage return, one box-drawing
// character in UTF-8 (three bytes), and a cursor-position request. A terminal that takes UTF-8
// draws one glyph and reports column 2; a code page 437 terminal draws three and reports
// column 4 (any other column, 0 and 1 included, is not UTF-8). What was drawn is then erased
// (carriage return, erase to the end of the line).
//
// The reply (ESC [ row ; column R) is taken out of what the caller sends, whenever it comes,
// and only that one reply: replies to requests of the door's own come after it (a terminal
// answers in order) and pass, as does everything else. A reply may come in pieces: until
// CursorReplyWindowMicros after the question a begun reply (ESC [, then digits) is held however
// long its pieces take; a lone ESC, which may be the caller's Escape key, is held as long as
// the question's wait, or HoldMicros once the wait is over, as any start of a sequence is.
// Pure code: bytes in, bytes out, the time given by the caller.
#pragma once
#include <cstdint>
#include <string_view>

#include "lines/utf8_code_page.h"

namespace lines {

// ╬ (U+256C): its UTF-8 bytes E2h 95h ACh hold no C1 control an 8-bit terminal would act on
// at its end (90h would open a device control string and swallow the request).
constexpr std::string_view CodePageQuestion = "\r\xE2\x95\xAC\x1b[6n";
constexpr std::string_view CodePageErase = "\r\x1b[K";
// How long the line waits for the reply before the call starts without it.
constexpr int64_t CodePageAnswerMicros = 1500000;
// How long after the question a reply that has begun is waited for in pieces.
constexpr int64_t CursorReplyWindowMicros = 2000000;

class CursorReplyFilter {
 public:
  // Most bytes one Put or Expire gives: a held start of a reply and the byte that broke it.
  static constexpr int MaxOut = 13;

  // The question has been sent (at now): the next reply is taken out.
  void Watch(int64_t now) {
    watching_ = true;
    asked_ = now;
  }
  bool Watching() const { return watching_; }
  // The reply has come; the row and column it reported (0 before).
  bool Answered() const { return answered_; }
  int Row() const { return row_; }
  int Column() const { return column_; }

  // Takes one byte with its line error bits; writes what passes to out and outErrors (room
  // for MaxOut) and returns the count. The start of a reply is held until it is whole (then
  // taken out) or broken off (then it passes as it came).
  int Put(uint8_t b, uint8_t errors, int64_t now, uint8_t* out, uint8_t* outErrors);
  // A start held long enough passes as it came (a lone ESC typed by the caller): see above.
  int Expire(int64_t now, uint8_t* out, uint8_t* outErrors);
  // When Expire lets a held start pass if nothing comes before (NothingHeld: none is held).
  int64_t ReleaseAt() const;

 private:
  bool Continues(uint8_t b) const;
  // While watching, the moment before which a held start waits for its pieces.
  int64_t HeldUntil() const;

  bool watching_ = false;
  bool answered_ = false;
  int64_t asked_ = 0;
  int row_ = 0, column_ = 0;
  HeldBytes<12> held_;  // ESC [ up to four digits ; up to four digits
  int rowDigits_ = 0, columnDigits_ = 0;
  bool inColumn_ = false;
  int heldRow_ = 0, heldColumn_ = 0;
};

}  // namespace lines
