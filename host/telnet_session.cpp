#include "host/telnet_session.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
// libtelnet uses size_t without including its header.
#include <libtelnet.h>

namespace host {

namespace {
// What we answer when the peer asks: we do echo, SGA and binary; the peer may do SGA and
// binary but not echo (the door echoes what it wants to be seen), and may tell its window's
// size (NAWS).
const telnet_telopt_t Options[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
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
      // Negotiation comes as one command of three bytes (escaped data never starts so): it
      // waits in the session, so that a peer repeating requests cannot make it pile up.
      if (ev->data.size == 3 && p[0] == TELNET_IAC && p[1] >= TELNET_WILL && p[1] <= TELNET_DONT)
        self->Due(p[1], p[2]);
      else
        self->toPeer_->insert(self->toPeer_->end(), p, p + ev->data.size);
      break;
    }
    case TELNET_EV_SUBNEGOTIATION:
      // The window's size: columns and rows, two bytes each (IAC doubling already undone).
      if (!self->broken_ && ev->sub.telopt == TELNET_TELOPT_NAWS && ev->sub.size == 4) {
        self->windowRows_ = uint8_t(ev->sub.buffer[2]) << 8 | uint8_t(ev->sub.buffer[3]);
        self->windowTold_ = true;
      }
      break;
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
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_NAWS);
}

bool TelnetSession::TakeWindowRows(int& rows) {
  if (!windowTold_) return false;
  windowTold_ = false;
  rows = windowRows_;
  return true;
}

size_t TelnetSession::Receive(const uint8_t* raw, size_t n, uint8_t* data) {
  if (!telnet_) return 0;
  sink_ = data;
  sinkCount_ = 0;
  sinkRoom_ = n;
  raw_ = raw;
  rawCount_ = n;
  broken_ = false;
  // Everything outside subnegotiations goes to libtelnet in runs as it came; a subnegotiation
  // is held back from its SB byte (libtelnet has had the IAC before it) to its IAC SE.
  size_t run = 0;
  for (size_t i = 0; i < n && !broken_; ++i) {
    uint8_t b = raw[i];
    switch (frame_) {
      case Frame::Data:
        if (b == TELNET_IAC) {
          frame_ = Frame::Iac;
        } else {  // on to the next IAC
          const void* iac = std::memchr(raw + i, TELNET_IAC, n - i);
          i = iac ? size_t(static_cast<const uint8_t*>(iac) - raw) - 1 : n - 1;
        }
        break;
      case Frame::Iac:
        AfterIac(raw, i, run);
        break;
      case Frame::Option:
        frame_ = Frame::Data;
        break;
      case Frame::SbOption:  // any byte, IAC too, is the option
        Keep(b);
        frame_ = Frame::Sb;
        break;
      case Frame::Sb:
        Keep(b);
        if (b == TELNET_IAC) frame_ = Frame::SbIac;
        break;
      case Frame::SbIac:
        if (b == TELNET_SE) {
          Keep(b);
          run = i + 1;
          frame_ = Frame::Data;
          EndSubnegotiation();
        } else if (b == TELNET_IAC) {  // a doubled IAC inside
          Keep(b);
          frame_ = Frame::Sb;
        } else {
          // IAC and a command ends it unfinished, as libtelnet and BSD telnetd take it: the
          // subnegotiation is dropped, the command is read as one (libtelnet still stands
          // after the IAC before SB).
          sb_.clear();
          run = i;
          AfterIac(raw, i, run);
        }
        break;
    }
  }
  bool inSubnegotiation = frame_ == Frame::SbOption || frame_ == Frame::Sb || frame_ == Frame::SbIac;
  if (!broken_ && !inSubnegotiation) Feed(raw + run, n - run);
  sink_ = nullptr;
  raw_ = nullptr;
  if (broken_) {
    telnet_free(telnet_);
    telnet_ = telnet_init(Options, TelnetEvent, 0, this);
    afterCr_ = false;
    frame_ = Frame::Data;
  }
  return sinkCount_;
}

void TelnetSession::AfterIac(const uint8_t* raw, size_t i, size_t& run) {
  uint8_t b = raw[i];
  if (b == TELNET_SB) {
    Feed(raw + run, i - run);
    run = i + 1;
    sb_.assign(1, b);
    sbDropped_ = false;
    frame_ = Frame::SbOption;
  } else {
    frame_ = b >= TELNET_WILL && b <= TELNET_DONT ? Frame::Option : Frame::Data;
  }
}

void TelnetSession::Feed(const uint8_t* bytes, size_t n) {
  if (n > 0 && telnet_ && !broken_) telnet_recv(telnet_, reinterpret_cast<const char*>(bytes), n);
}

void TelnetSession::Keep(uint8_t b) {
  if (sb_.size() < SubnegotiationLimit)
    sb_.push_back(b);
  else
    sbDropped_ = true;
}

void TelnetSession::EndSubnegotiation() {
  if (!sbDropped_) {
    Feed(sb_.data(), sb_.size());
  } else {
    // libtelnet stands after an IAC: a NOP brings it back to data, the subnegotiation unseen.
    static const uint8_t Nop = TELNET_NOP;
    Feed(&Nop, 1);
  }
  sb_.clear();
}

void TelnetSession::Due(uint8_t verb, uint8_t option) {
  int side = verb == TELNET_WILL || verb == TELNET_WONT ? 0 : 1;
  uint8_t& slot = dueVerb_[side][option];
  if (slot == 0) {
    dueOrder_[(dueHead_ + dueCount_) % std::size(dueOrder_)] = uint16_t(side << 8 | option);
    ++dueCount_;
  }
  slot = verb;  // a later answer for the same option and side replaces the one still waiting
}

size_t TelnetSession::TakeCommands(size_t room) {
  size_t used = 0;
  if (breakDue_) {
    if (room < 2) return 0;
    const uint8_t brk[2] = {TELNET_IAC, TELNET_BREAK};
    toPeer_->insert(toPeer_->end(), brk, brk + 2);
    used = 2;
    breakDue_ = false;
  }
  while (dueCount_ > 0 && room - used >= 3) {
    uint16_t entry = dueOrder_[dueHead_];
    dueHead_ = (dueHead_ + 1) % std::size(dueOrder_);
    --dueCount_;
    uint8_t& slot = dueVerb_[entry >> 8][entry & 0xFF];
    const uint8_t command[3] = {TELNET_IAC, slot, uint8_t(entry & 0xFF)};
    toPeer_->insert(toPeer_->end(), command, command + 3);
    slot = 0;
    used += 3;
  }
  return used;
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

void TelnetSession::SendBreak() { breakDue_ = true; }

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
