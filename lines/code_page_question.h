// Asking a caller's terminal which code page it shows: a carriage return, one box-drawing
// character in UTF-8 (three bytes), and a cursor-position request. A terminal that takes UTF-8
// draws one glyph and reports column 2; a code page 437 terminal draws three and reports
// column 4. What was drawn is then erased (carriage return, erase to the end of the line).
//
// The reply (ESC [ row ; column R) is taken out of what the caller sends, whenever it comes,
// and only that one reply: replies to requests of the door's own come after it (a terminal
// answers in order) and pass, as does everything else. Pure code: bytes in, bytes out, the
// time given by the caller.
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

class CursorReplyFilter {
 public:
  // Most bytes one Put or Expire gives: a held start of a reply and the byte that broke it.
  static constexpr int MaxOut = 13;

  // The question has been sent: the next reply is taken out.
  void Watch() { watching_ = true; }
  bool Watching() const { return watching_; }
  // The reported column once the reply has come, 0 before.
  int Column() const { return column_; }

  // Takes one byte with its line error bits; writes what passes to out and outErrors (room
  // for MaxOut) and returns the count. The start of a reply is held until it is whole (then
  // taken out) or broken off (then it passes as it came).
  int Put(uint8_t b, uint8_t errors, int64_t now, uint8_t* out, uint8_t* outErrors);
  // A start held since HoldMicros or longer passes as it came (a lone ESC typed by the caller).
  int Expire(int64_t now, uint8_t* out, uint8_t* outErrors) { return held_.Expire(now, out, outErrors); }

 private:
  bool Continues(uint8_t b) const;

  bool watching_ = false;
  int column_ = 0;
  HeldBytes<12> held_;  // ESC [ up to four digits ; up to four digits
  int rowDigits_ = 0, columnDigits_ = 0;
  bool inColumn_ = false;
  int heldColumn_ = 0;
};

}  // namespace lines
