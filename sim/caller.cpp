/*
 * Plays the far end of a serial line in memory. Queued bytes wait, each with its error bits, until
 * Receive hands them over, and sent bytes pile up until Take empties them. Both directions go
 * through Paced, which may shorten or refuse a transfer.
 */
#include "sim/caller.h"

#include <algorithm>

namespace sim {

void Caller::Write(std::string_view bytes, uint8_t errors) {
  for (unsigned char c : bytes) toPc_.push_back({c, errors});
}

void Caller::WriteByte(uint8_t byte, uint8_t errors) { toPc_.push_back({byte, errors}); }

std::string Caller::Take() {
  std::string s;
  s.swap(fromPc_);
  return s;
}

void Caller::SetInitialFormat(uint32_t bitsPerSecond, uint8_t lineControl) {
  initialSpeed_ = speed_ = bitsPerSecond;
  initialLineControl_ = lineControl_ = lineControl;
}

void Caller::Pace(uint32_t seed, int receivePercent, int sendPercent) {
  paced_ = true;
  random_.seed(seed);
  receivePercent_ = receivePercent;
  sendPercent_ = sendPercent;
}

// With pacing on, n = 10 and percent = 30, a draw of 30 to 99 gives 0; otherwise a second draw
// gives 1 to 10.
size_t Caller::Paced(size_t n, int percent) {
  if (!paced_ || n == 0) return n;
  if (int(random_() % 100) >= percent) return 0;
  return 1 + random_() % n;
}

size_t Caller::Receive(uint8_t* bytes, uint8_t* errors, size_t max) {
  size_t n = Paced(std::min(max, toPc_.size()), receivePercent_);
  for (size_t i = 0; i < n; ++i) {
    bytes[i] = toPc_.front().Value;
    errors[i] = toPc_.front().Errors;
    toPc_.pop_front();
  }
  return n;
}

size_t Caller::Send(const uint8_t* bytes, size_t n) {
  n = Paced(std::min(n, acceptLeft_), sendPercent_);
  // SIZE_MAX means no limit and is not counted down; any other allowance shrinks until, at 0,
  // nothing more is taken.
  if (acceptLeft_ != SIZE_MAX) acceptLeft_ -= n;
  fromPc_.append(reinterpret_cast<const char*>(bytes), n);
  return n;
}

void Caller::SetModemControl(bool dtr, bool rts) {
  // Counts changes only, so the comparison must precede storing the new levels.
  if (dtr != dtr_) ++(dtr ? dtrRaises_ : dtrDrops_);
  if (rts != rts_) ++(rts ? rtsRaises_ : rtsDrops_);
  dtr_ = dtr;
  rts_ = rts;
}

void Caller::SetFormat(uint32_t bitsPerSecond, uint8_t lineControl) {
  speed_ = bitsPerSecond;
  lineControl_ = lineControl;
}

void Caller::SetBreak(bool on) {
  if (on && !breakOn_) ++breaks_;
  breakOn_ = on;
}

void Caller::InitialFormat(uint32_t& bitsPerSecond, uint8_t& lineControl) {
  bitsPerSecond = initialSpeed_;
  lineControl = initialLineControl_;
}

}  // namespace sim
