#include "lines/code_page_line.h"

#include <algorithm>

#include "pc/machine/host.h"

namespace lines {

CodePageLine::CodePageLine(SerialLine& far, bool utf8, int64_t (*clock)())
    : LineLayer(far), clock_(clock), utf8_(utf8), utf8Given_(utf8) {}

int64_t CodePageLine::Now() const {
  if (clock_) return clock_();
  return pc::CurrentHost ? pc::CurrentHost->LocalMicros() : 0;
}

void CodePageLine::Ask() {
  if (answer_ != TerminalAnswer::NotAsked) return;
  answer_ = TerminalAnswer::Waiting;
  int64_t now = Now();
  deadline_ = now + CodePageAnswerMicros;
  filter_.Watch(now);
  left_.insert(left_.end(), CodePageQuestion.begin(), CodePageQuestion.end());
  SendLeft();
}

bool CodePageLine::Listen() {
  if (answer_ != TerminalAnswer::Waiting) return true;
  int64_t now = Now();
  SendLeft();
  Fill(WaitingRoom, now);
  if (filter_.Answered()) Decide(filter_.Column() == 2 ? TerminalAnswer::Utf8 : TerminalAnswer::Cp437);
  else if (now >= deadline_ || now < deadline_ - CodePageAnswerMicros) Decide(TerminalAnswer::None);
  return answer_ != TerminalAnswer::Waiting;
}

void CodePageLine::StopWaiting() {
  if (answer_ == TerminalAnswer::Waiting) Decide(TerminalAnswer::None);
}

void CodePageLine::Decide(TerminalAnswer answer) {
  answer_ = answer;
  utf8_ = answer == TerminalAnswer::Utf8 || (answer == TerminalAnswer::None && utf8Given_);
  left_.insert(left_.end(), CodePageErase.begin(), CodePageErase.end());
  SendLeft();
  if (!utf8_) return;
  // What the caller typed during the wait was kept as it came: read now as UTF-8.
  std::vector<uint8_t> bytes(kept_.begin() + long(keptStart_), kept_.end());
  std::vector<uint8_t> errors(keptErrors_.begin() + long(keptStart_), keptErrors_.end());
  kept_.clear();
  keptErrors_.clear();
  keptStart_ = 0;
  int64_t now = Now();
  for (size_t i = 0; i < bytes.size(); ++i) Decoded(bytes[i], errors[i], now);
}

void CodePageLine::Keep(uint8_t b, uint8_t errors) {
  kept_.push_back(b);
  keptErrors_.push_back(errors);
}

void CodePageLine::Decoded(uint8_t b, uint8_t errors, int64_t now) {
  if (!utf8_ || answer_ == TerminalAnswer::Waiting) {
    Keep(b, errors);
    return;
  }
  uint8_t out[Utf8Decoder::MaxOut], outErrors[Utf8Decoder::MaxOut];
  int n = decoder_.Put(b, errors, now, out, outErrors);
  for (int i = 0; i < n; ++i) Keep(out[i], outErrors[i]);
}

void CodePageLine::Through(uint8_t b, uint8_t errors, int64_t now) {
  uint8_t out[CursorReplyFilter::MaxOut], outErrors[CursorReplyFilter::MaxOut];
  int n = filter_.Put(b, errors, now, out, outErrors);
  for (int i = 0; i < n; ++i) Decoded(out[i], outErrors[i], now);
}

void CodePageLine::Expire(int64_t now) {
  uint8_t out[CursorReplyFilter::MaxOut], outErrors[CursorReplyFilter::MaxOut];
  int n = filter_.Expire(now, out, outErrors);
  for (int i = 0; i < n; ++i) Decoded(out[i], outErrors[i], now);
  if (answer_ == TerminalAnswer::Waiting) return;
  n = decoder_.Expire(now, out, outErrors);
  for (int i = 0; i < n; ++i) Keep(out[i], outErrors[i]);
}

void CodePageLine::Fill(size_t upTo, int64_t now) {
  uint8_t bytes[256], errors[256];
  while (Kept() < upTo) {
    size_t ask = std::min(upTo - Kept(), sizeof bytes);
    size_t got = far_.Receive(bytes, errors, ask);
    for (size_t i = 0; i < got; ++i) Through(bytes[i], errors[i], now);
    if (got < ask) break;  // the far end has no more now
  }
}

size_t CodePageLine::Receive(uint8_t* bytes, uint8_t* errors, size_t max) {
  if (answer_ == TerminalAnswer::Waiting) Listen();
  // A code page 437 caller whose reply is in (or who was never asked): nothing to do here.
  if (!utf8_ && !filter_.Watching() && Kept() == 0) return far_.Receive(bytes, errors, max);
  int64_t now = Now();
  Fill(max, now);
  Expire(now);
  size_t n = std::min(max, Kept());
  std::copy_n(kept_.begin() + long(keptStart_), n, bytes);
  std::copy_n(keptErrors_.begin() + long(keptStart_), n, errors);
  keptStart_ += n;
  if (keptStart_ == kept_.size()) {
    kept_.clear();
    keptErrors_.clear();
    keptStart_ = 0;
  }
  return n;
}

int64_t CodePageLine::WakeBy() const {
  if (answer_ == TerminalAnswer::Waiting) return std::min(deadline_, filter_.ReleaseAt());
  int64_t at = std::min(filter_.ReleaseAt(), utf8_ ? decoder_.ReleaseAt() : NothingHeld);
  // Once due, what is held passes at the UART's next take: a UART with no room takes nothing,
  // and a wake-up at a moment gone by would come at once, again and again.
  return at > Now() ? at : NothingHeld;
}

bool CodePageLine::SendLeft() {
  if (left_.empty()) return true;
  size_t k = far_.Send(left_.data(), left_.size());
  left_.erase(left_.begin(), left_.begin() + long(std::min(k, left_.size())));
  return left_.empty();
}

size_t CodePageLine::Send(const uint8_t* bytes, size_t n) {
  if (answer_ == TerminalAnswer::Waiting) Listen();
  if (!SendLeft()) return 0;  // the far end has not taken what came before
  if (!utf8_) return far_.Send(bytes, n);
  size_t ascii = 0;
  while (ascii < n && bytes[ascii] < 0x80) ++ascii;
  // Most of what the door sends is ASCII (text, colour and cursor sequences): as it is.
  if (ascii > 0) return far_.Send(bytes, ascii);
  size_t taken = 0;
  while (taken < n) {
    constexpr size_t Chunk = 64;
    uint8_t wire[3 * Chunk];
    size_t chunk = std::min(n - taken, Chunk);
    size_t length = EncodeUtf8(bytes + taken, chunk, wire);
    size_t k = far_.Send(wire, length);
    if (k >= length) {
      taken += chunk;
      continue;
    }
    // Characters the far end took whole are sent; one it took in part is too, and the rest of
    // its bytes waits here for the next offer.
    size_t whole = 0, used = 0;
    while (used + size_t(Utf8Length(bytes[taken + whole])) <= k) used += size_t(Utf8Length(bytes[taken + whole++]));
    if (used < k) {
      size_t end = used + size_t(Utf8Length(bytes[taken + whole]));
      left_.assign(wire + k, wire + end);
      ++whole;
    }
    taken += whole;
    break;
  }
  return taken;
}

}  // namespace lines
