#include "host/telnet_session.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
// libtelnet uses size_t without including its header.
#include <libtelnet.h>

namespace host {

namespace {
// What we answer when the peer asks: we do echo, SGA and binary; the peer may do SGA and
// binary but not echo (the door echoes what it wants to be seen).
const telnet_telopt_t Options[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};
}  // namespace

void TelnetEvent(telnet_t*, telnet_event_t* ev, void* user) {
  auto* self = static_cast<TelnetSession*>(user);
  switch (ev->type) {
    case TELNET_EV_DATA:
      // A lone FFh arrives in a buffer on libtelnet's stack: Deliver copies at once.
      if (!self->broken_) self->Deliver(reinterpret_cast<const uint8_t*>(ev->data.buffer), ev->data.size);
      break;
    case TELNET_EV_SEND: {
      if (self->broken_) break;
      auto* p = reinterpret_cast<const uint8_t*>(ev->data.buffer);
      self->toPeer_->insert(self->toPeer_->end(), p, p + ev->data.size);
      break;
    }
    case TELNET_EV_COMPRESS:
      // The peer announced that what it sends next is compressed (IAC SB COMPRESS2 IAC SE).
      // We never agree to that, yet libtelnet would inflate everything that follows, into
      // far more data than came in (and commands we would answer). The rest of these bytes
      // is dropped and the session starts afresh, uncompressed.
      if (ev->compress.state) self->broken_ = true;
      break;
    default:
      // Commands, negotiation results, sub-negotiations, warnings and protocol errors: none
      // reaches the door; libtelnet goes on parsing after an error.
      break;
  }
}

TelnetSession::TelnetSession(std::vector<uint8_t>* toPeer) : toPeer_(toPeer) {
  telnet_ = telnet_init(Options, TelnetEvent, 0, this);
}

TelnetSession::~TelnetSession() {
  if (telnet_) telnet_free(telnet_);
}

void TelnetSession::Negotiate() {
  if (!telnet_) return;
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
}

size_t TelnetSession::Receive(const uint8_t* raw, size_t n, uint8_t* data) {
  if (!telnet_) return 0;
  sink_ = data;
  sinkCount_ = 0;
  sinkRoom_ = n;
  raw_ = raw;
  rawCount_ = n;
  broken_ = false;
  telnet_recv(telnet_, reinterpret_cast<const char*>(raw), n);
  sink_ = nullptr;
  raw_ = nullptr;
  if (broken_) {
    telnet_free(telnet_);
    telnet_ = telnet_init(Options, TelnetEvent, 0, this);
    afterCr_ = false;
  }
  return sinkCount_;
}

void TelnetSession::Deliver(const uint8_t* bytes, size_t n) {
  if (!sink_) return;
  // Data lies in the bytes just received, except an escaped FFh, which libtelnet hands over
  // as one byte of its own. Anything else is not the peer's data and is not read; nor is more
  // data taken than came in.
  const uintptr_t at = reinterpret_cast<uintptr_t>(bytes), from = reinterpret_cast<uintptr_t>(raw_);
  const bool received = at >= from && at <= from + rawCount_ && n <= from + rawCount_ - at;
  static const uint8_t EscapedIac = 0xFF;
  if (!received) {
    if (n != 1) return;
    bytes = &EscapedIac;
  }
  for (size_t i = 0; i < n && sinkCount_ < sinkRoom_; ++i) {
    uint8_t b = bytes[i];
    bool follows = afterCr_ && (b == 0 || b == '\n');
    afterCr_ = b == '\r';
    if (follows) continue;
    sink_[sinkCount_++] = b;
  }
}

void TelnetSession::Send(const uint8_t* data, size_t n) {
  if (telnet_ && n > 0) telnet_send(telnet_, reinterpret_cast<const char*>(data), n);
}

void TelnetSession::SendBreak() {
  if (telnet_) telnet_iac(telnet_, TELNET_BREAK);
}

size_t TelnetSession::PrefixFitting(const uint8_t* data, size_t n, size_t room) {
  size_t used = 0;
  size_t i = 0;
  for (; i < n; ++i) {
    size_t need = data[i] == 0xFF ? 2 : 1;
    if (used + need > room) break;
    used += need;
  }
  return i;
}

}  // namespace host
