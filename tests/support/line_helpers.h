// Helpers for the line tests: the far end of a line as a test holds it.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/serial_endpoint.h"

namespace lines_test {

inline std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

inline std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = uint8_t(gen());
  return v;
}

// Everything readable on fd now (fd non-blocking or polled first).
inline std::vector<uint8_t> ReadAvailable(int fd) {
  std::vector<uint8_t> got;
  uint8_t buf[65536];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) break;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.insert(got.end(), buf, buf + n);
  }
  return got;
}
// The same as text (a pipe's, once its writer has ended).
inline std::string ReadAvailableText(int fd) {
  std::vector<uint8_t> got = ReadAvailable(fd);
  return std::string(got.begin(), got.end());
}

// Reads from fd until n bytes have come (waiting for them), or the stream ends.
inline std::vector<uint8_t> ReadExactly(int fd, size_t n) {
  std::vector<uint8_t> got;
  uint8_t buf[65536];
  while (got.size() < n) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) break;
    ssize_t r = read(fd, buf, std::min(sizeof buf, n - got.size()));
    if (r <= 0) break;
    got.insert(got.end(), buf, buf + r);
  }
  return got;
}

inline void WriteAll(int fd, const std::vector<uint8_t>& v) {
  size_t at = 0;
  while (at < v.size()) {
    ssize_t w = write(fd, v.data() + at, v.size() - at);
    if (w <= 0) return;
    at += size_t(w);
  }
}

// Receives from the line until n bytes came or nothing more arrives (waiting in poll on the
// line's own descriptors, as the host does).
inline std::vector<uint8_t> ReceiveFromLine(host::EndpointLine& line, size_t n, size_t chunk = 4096) {
  std::vector<uint8_t> got;
  std::vector<uint8_t> buf(chunk), err(chunk);
  while (got.size() < n) {
    size_t k = line.Receive(buf.data(), err.data(), std::min(chunk, n - got.size()));
    got.insert(got.end(), buf.begin(), buf.begin() + long(k));
    if (k > 0) continue;
    pollfd fds[2];
    int m = line.PollFds(fds);
    if (m == 0 || poll(fds, nfds_t(m), 5000) <= 0) break;
    line.Polled(fds, m);
  }
  return got;
}

// What the line has for the UART now, without waiting (bytes written into a socketpair or a
// pty are there at once), taken chunk bytes at a time.
inline std::vector<uint8_t> ReceiveNow(host::EndpointLine& line, size_t chunk = 4096) {
  std::vector<uint8_t> got;
  std::vector<uint8_t> buf(chunk), err(chunk);
  while (size_t k = line.Receive(buf.data(), err.data(), chunk)) got.insert(got.end(), buf.begin(), buf.begin() + long(k));
  return got;
}

struct SocketPair {
  int Line = -1;  // the end the line takes
  int Peer = -1;  // the far end the test holds
  SocketPair() {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) == 0) {
      Line = sv[0];
      Peer = sv[1];
    }
  }
  ~SocketPair() { ClosePeer(); }
  void ClosePeer() {
    if (Peer >= 0) close(Peer);
    Peer = -1;
  }
};

inline std::unique_ptr<host::EndpointLine> LineOn(int fd, bool telnet = false, bool owns = true) {
  host::LineSetup s;
  s.InFd = fd;
  s.OutFd = fd;
  s.OwnsFds = owns;
  s.Telnet = telnet;
  return std::make_unique<host::EndpointLine>(s);
}

}  // namespace lines_test
