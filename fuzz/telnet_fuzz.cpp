// A telnet peer sending anything at all, in pieces of any size: the data handed to the door
// never overruns its buffer nor exceeds what came in; without commands in it the data is the
// input with CR NUL and CR LF read as CR; answers to the peer stay in proportion; and data
// the door sends, escaped, reaches a second session unchanged.
//
// Input: one byte choosing the piece sizes, then the peer's bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// Feeds the stream in pieces; returns the data.
std::vector<uint8_t> Feed(host::TelnetSession& s, const uint8_t* p, size_t n, uint8_t sizes) {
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
  }
  return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint8_t sizes = data[0];
  const uint8_t* p = data + 1;
  size_t n = size - 1;

  std::vector<uint8_t> toPeer;
  {
    host::TelnetSession s(&toPeer);
    s.Negotiate();
    size_t offered = toPeer.size();
    std::vector<uint8_t> got = Feed(s, p, n, sizes);
    FUZZ_CHECK(got.size() <= n);
    if (std::memchr(p, 0xFF, n) == nullptr) FUZZ_CHECK(got == Normalised(p, n));
    // Each command of at least 2 bytes is answered with at most one short reply.
    FUZZ_CHECK(toPeer.size() - offered <= 2 * n + 16);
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
    std::vector<uint8_t> got = Feed(receiver, wire.data(), wire.size(), sizes);
    FUZZ_CHECK(got == Normalised(p, n));
  }
  return 0;
}
