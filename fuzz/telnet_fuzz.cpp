// A telnet peer sending anything at all, in pieces of any size: the data handed to the door
// never overruns its buffer nor exceeds what came in; without commands in it the data is the
// input with CR NUL and CR LF read as CR; nothing inside a subnegotiation comes out as data,
// however long it is; the answers for the peer stay in proportion, and within the room the
// line gives them when the peer reads nothing; and data the door sends, escaped, reaches a
// second session unchanged.
//
// Input: one byte choosing the piece sizes and the line's room, then the peer's bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "fuzz/fuzz_machine.h"
#include "host/telnet_session.h"

namespace {

// The data of a stream without commands: CR NUL and CR LF read as CR.
std::vector<uint8_t> Normalised(const uint8_t* p, size_t n) {
  std::vector<uint8_t> out;
  bool afterCr = false;
  for (size_t i = 0; i < n; ++i) {
    bool follows = afterCr && (p[i] == 0 || p[i] == '\n');
    afterCr = p[i] == '\r';
    if (!follows) out.push_back(p[i]);
  }
  return out;
}

// Feeds the stream in pieces, calling after() after each; returns the data.
std::vector<uint8_t> Feed(host::TelnetSession& s, const uint8_t* p, size_t n, uint8_t sizes,
                          const std::function<void()>& after = [] {}) {
  std::vector<uint8_t> data;
  size_t at = 0, k = 0;
  while (at < n) {
    size_t piece = std::min(n - at, size_t(1 + (sizes >> (k++ % 4 * 2) & 3) * ((sizes & 15) + 1)));
    // Exactly the room the interface promises, so an overrun is caught.
    std::vector<uint8_t> room(piece);
    size_t got = s.Receive(p + at, piece, room.data());
    FUZZ_CHECK(got <= piece);
    data.insert(data.end(), room.begin(), room.begin() + long(got));
    at += piece;
    after();
  }
  return data;
}

// The stream with every byte inside a subnegotiation changed (its option byte and the bytes
// of its IAC pairs kept, so the framing stays as it was). Framing as the session reads it: a
// subnegotiation runs from IAC SB and its option byte to IAC SE, or to an IAC and a command.
std::vector<uint8_t> InsideChanged(const uint8_t* p, size_t n) {
  enum { Data, Iac, Option, SbOption, Sb, SbIac } f = Data;
  std::vector<uint8_t> v(p, p + n);
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = p[i];
    switch (f) {
      case Data: f = b == 0xFF ? Iac : Data; break;
      case Option: f = Data; break;
      case SbOption: f = Sb; break;
      case Sb:
        if (b == 0xFF) f = SbIac;
        else v[i] = b == 'x' ? 'y' : 'x';
        break;
      case SbIac:
        if (b == 0xF0) { f = Data; break; }
        if (b == 0xFF) { f = Sb; break; }
        [[fallthrough]];  // the command after the IAC, read as after any IAC
      case Iac: f = b == 0xFA ? SbOption : b >= 0xFB && b <= 0xFE ? Option : Data; break;
    }
  }
  return v;
}

// The peer's bytes as the content of one subnegotiation (FFh doubled) of at least len bytes,
// followed by one key.
std::vector<uint8_t> Wrapped(const uint8_t* p, size_t n, size_t len) {
  std::vector<uint8_t> v = {0xFF, 0xFA, 24};
  for (size_t i = 0; v.size() < len; ++i) {
    uint8_t b = n ? p[i % n] : 'x';
    v.push_back(b);
    if (b == 0xFF) v.push_back(b);
  }
  v.insert(v.end(), {0xFF, 0xF0, 'k'});
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint8_t sizes = data[0];
  const uint8_t* p = data + 1;
  size_t n = size - 1;

  // A line that takes everything at once.
  std::vector<uint8_t> toPeer, got;
  {
    host::TelnetSession s(&toPeer);
    s.Negotiate();
    s.TakeCommands(SIZE_MAX);
    size_t offered = toPeer.size();
    got = Feed(s, p, n, sizes, [&] { s.TakeCommands(SIZE_MAX); });
    FUZZ_CHECK(got.size() <= n);
    if (std::memchr(p, 0xFF, n) == nullptr) FUZZ_CHECK(got == Normalised(p, n));
    // Each command of at least 2 bytes is answered with at most one short reply.
    FUZZ_CHECK(toPeer.size() - offered <= 2 * n + 16);
  }

  // A line whose peer reads nothing, with a little room: what waits for it stays within that
  // room and the session's bound, and the data is the same.
  {
    std::vector<uint8_t> full;
    const size_t room = sizes >> 2;
    host::TelnetSession s(&full);
    s.Negotiate();
    auto take = [&] {
      s.TakeCommands(room - full.size());
      FUZZ_CHECK(full.size() <= room);
      FUZZ_CHECK(s.CommandsPending() <= host::TelnetSession::MostCommandsPending);
    };
    take();
    FUZZ_CHECK(Feed(s, p, n, sizes, take) == got);
  }

  // Nothing inside a subnegotiation is data: changing it changes no data. (A compression
  // announcement drops what follows in its piece, which is no subnegotiation's business.)
  static const uint8_t Compress[3] = {0xFF, 0xFA, 86};
  if (std::search(p, p + n, Compress, Compress + 3) == p + n) {
    std::vector<uint8_t> changed = InsideChanged(p, n), ignored;
    host::TelnetSession s(&ignored);
    FUZZ_CHECK(Feed(s, changed.data(), changed.size(), sizes) == got);
  }

  // The same bytes inside one subnegotiation, within the limit, just past it and past what
  // libtelnet buffers: only the key after it is data. (The long ones in two pieces, split
  // where the input says: piece by piece they would cost the fuzzer most of its time.)
  for (size_t len : {size_t(16), host::TelnetSession::SubnegotiationLimit + 1, size_t(16390)}) {
    std::vector<uint8_t> wrapped = Wrapped(p, n, len), ignored;
    host::TelnetSession s(&ignored);
    std::vector<uint8_t> key;
    if (len == 16) {
      key = Feed(s, wrapped.data(), wrapped.size(), sizes);
    } else {
      size_t split = (size_t(sizes) * 131 + n) % wrapped.size();
      std::vector<uint8_t> room(wrapped.size());
      size_t got = s.Receive(wrapped.data(), split, room.data());
      got += s.Receive(wrapped.data() + split, wrapped.size() - split, room.data() + got);
      key.assign(room.begin(), room.begin() + long(got));
    }
    FUZZ_CHECK(key == std::vector<uint8_t>{'k'});
  }

  // The same bytes as the door's data: escaped by one session, read back by another.
  std::vector<uint8_t> wire;
  {
    host::TelnetSession sender(&wire);
    sender.Send(p, n);
    size_t fits = host::TelnetSession::PrefixFitting(p, n, wire.size());
    FUZZ_CHECK(fits == n);
    if (n > 0) FUZZ_CHECK(host::TelnetSession::PrefixFitting(p, n, wire.size() - 1) < n);
  }
  std::vector<uint8_t> back;
  {
    host::TelnetSession receiver(&back);
    std::vector<uint8_t> data = Feed(receiver, wire.data(), wire.size(), sizes);
    FUZZ_CHECK(data == Normalised(p, n));
  }
  return 0;
}
