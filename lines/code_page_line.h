// A caller's line seen through the caller's code page: the UART talks to this line, and this
// line to the host's line for the far end. Telnet stays outermost that way: the host's line
// takes the commands out before the bytes come here, and escapes FFh after they leave.
//
// With UTF-8 on, what the door sends goes out as UTF-8 and the caller's UTF-8 comes in as code
// page 437 (lines/utf8_code_page.h); with it off, bytes pass exactly as they are. Asking the
// caller's terminal (Ask, then Listen until it returns true), before the program runs: the
// question of lines/code_page_question.h goes out and the reply is waited for, at most
// CodePageAnswerMicros. A reply at column 2 turns UTF-8 on; a reply at any other column turns
// it off; without a reply the line keeps what it was given. What the caller typed meanwhile is
// kept for the UART, in order, and the reply is taken out whenever it comes.
//
// The UART is given at most what it asks for; the far end may take part of what it is
// offered, and the rest of a character is kept for the next offer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "lines/code_page_question.h"
#include "lines/line_layer.h"
#include "lines/utf8_code_page.h"
#include "pc/devices/serial_line.h"

namespace lines {

enum class TerminalAnswer : uint8_t { NotAsked, Waiting, Utf8, Cp437, None };

class CodePageLine final : public LineLayer {
 public:
  // The most typed-ahead bytes kept while the question waits (the rest waits in the far end).
  static constexpr size_t WaitingRoom = 4096;

  // far: the host's line. utf8: UTF-8 on from the start, and when a question goes unanswered.
  // clock: microseconds, for the waits (the host's local time when null).
  CodePageLine(SerialLine& far, bool utf8, int64_t (*clock)() = nullptr);

  // Sends the question.
  void Ask();
  // Takes what has come from the far end and decides once the reply is in or the wait is
  // over (then the question's drawing is erased); true once decided.
  bool Listen();
  // Decides now as if the wait were over (the far end has gone).
  void StopWaiting();
  // When the wait for the reply is over.
  int64_t AnswerDeadline() const { return deadline_; }
  TerminalAnswer Answer() const { return answer_; }
  // The row the reply came from (0 before a reply).
  int ReplyRow() const { return filter_.Answered() ? filter_.Row() : 0; }
  bool Utf8() const { return utf8_; }
  // The moment this line has something for the UART without a byte more from the far end: the
  // end of the question's wait, or of the hold of a reply's or a character's start (NothingHeld:
  // none, or its moment has come). The host wakes then, so that what is held passes on time
  // when nothing follows.
  int64_t WakeBy() const;
  // Offers the far end what it has not taken yet (the rest of a character, the question, its
  // erasing); true when it has taken all of it. For the end of the line.
  bool SendLeft();

  size_t Receive(uint8_t* bytes, uint8_t* errors, size_t max) override;
  size_t Send(const uint8_t* bytes, size_t n) override;

 private:
  int64_t Now() const;
  void Decide(TerminalAnswer answer);
  // Takes bytes from the far end, through the reply filter and the decoder, until upTo are
  // kept for the UART or the far end has no more now.
  void Fill(size_t upTo, int64_t now);
  void Through(uint8_t b, uint8_t errors, int64_t now);
  void Decoded(uint8_t b, uint8_t errors, int64_t now);
  void Keep(uint8_t b, uint8_t errors);
  void Expire(int64_t now);
  size_t Kept() const { return kept_.size() - keptStart_; }
  int64_t (*clock_)();
  bool utf8_;
  bool utf8Given_;
  TerminalAnswer answer_ = TerminalAnswer::NotAsked;
  int64_t deadline_ = 0;
  CursorReplyFilter filter_;
  Utf8Decoder decoder_;
  std::vector<uint8_t> kept_, keptErrors_;  // for the UART, from keptStart_ on
  size_t keptStart_ = 0;
  std::vector<uint8_t> left_;  // for the far end, not yet taken (the rest of a character)
};

}  // namespace lines
