/*
 * Turns a machine setting's text into an Endpoint, and an Endpoint into an EndpointLine over open
 * descriptors. ParseEndpoint only reads text; OpenEndpoint makes the system calls, through
 * ListenOn and AcceptCaller for a listening endpoint and ConnectTo for an outgoing one. Their
 * waits share WaitFor, so a deadline or StopWaitingForLine can end them. Failures travel as -1,
 * false or null, with a reason in error.
 */
#include "host/serial_endpoint_open.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <vector>

#include "host/monotonic_clock.h"
#include "host/settings.h"

namespace host {

bool (*StopWaitingForLine)() = nullptr;

namespace {
bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// A decimal number without sign or spaces, at most max.
bool ParseNumber(std::string_view s, long max, long& out) {
  if (s.empty() || s.size() > 10) return false;
  long v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars stops after the digits it finds and still succeeds, so the end test is what refuses
  // "23x"; "-5" parses as a number and is refused by v < 0.
  if (ec != std::errc() || end != s.data() + s.size() || v < 0 || v > max) return false;
  out = v;
  return true;
}

bool ParsePort(std::string_view s, uint16_t& port) {
  long v;
  if (!ParseNumber(s, 65535, v) || v == 0) return false;
  port = uint16_t(v);
  return true;
}

// "HOST:PORT" or "[V6ADDR]:PORT".
bool ParseHostPort(std::string_view s, std::string& host, uint16_t& port) {
  std::string_view h, p;
  if (StartsWith(s, "[")) {
    size_t close = s.find(']');
    // The size test must come before s[close + 1] is read. "[::1]:23" has its bracket at 4, so h
    // is the 3 characters from 1, "::1", and p starts at 6, "23".
    if (close == std::string_view::npos || close + 1 >= s.size() || s[close + 1] != ':') return false;
    h = s.substr(1, close - 1);
    p = s.substr(close + 2);
  } else {
    size_t colon = s.find(':');
    if (colon == std::string_view::npos || s.find(':', colon + 1) != std::string_view::npos) return false;
    h = s.substr(0, colon);
    p = s.substr(colon + 1);
  }
  if (h.empty() || !ParsePort(p, port)) return false;
  host.assign(h);
  return true;
}

// The deadline of a wait of timeoutMs (-1: none), and a wait for fd that a stop ends.
int64_t DeadlineIn(int timeoutMs) { return timeoutMs < 0 ? NoTimeLimit : MonotonicMicros() + int64_t(timeoutMs) * 1000; }
bool WaitFor(int fd, short events, int64_t deadline) {
  return WaitForDescriptor(fd, events, deadline, [] { return StopWaitingForLine && StopWaitingForLine(); });
}

// Frees the resolver's list on every way out of a function. Pass it by reference: a copy would
// free the same list again.
struct AddrInfoList {
  addrinfo* List = nullptr;
  ~AddrInfoList() {
    if (List) freeaddrinfo(List);
  }
};

// An empty host becomes a null node name: with AI_PASSIVE getaddrinfo then gives the wildcard
// addresses, without it the loopback ones. ConnectTo therefore turns an empty host away first.
bool Resolve(const std::string& host, uint16_t port, bool passive, AddrInfoList& out) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | (passive ? AI_PASSIVE : 0);
  std::string service = std::to_string(port);
  return getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &out.List) == 0;
}

// A failure, with its reason.
int Failed(std::string& error, const std::string& reason) {
  error = reason;
  return -1;
}
std::unique_ptr<EndpointLine> NoLine(std::string& error, const std::string& reason) {
  Failed(error, reason);
  return nullptr;
}

std::unique_ptr<EndpointLine> LineOn(int in, int out, bool owns, bool telnet) {
  LineSetup s;
  s.InFd = in;
  s.OutFd = out;
  s.OwnsFds = owns;
  s.Telnet = telnet;
  return std::make_unique<EndpointLine>(s);
}
}  // namespace

// The options are cut off first, so the tests on s see the endpoint alone, and a device path ends
// at its first comma. e is reset at the start but may be partly filled when false is returned.
bool ParseEndpoint(std::string_view setting, Endpoint& e, std::string& error) {
  e = Endpoint{};
  auto fail = [&](const std::string& reason) {
    error = reason;
    return false;
  };
  // Options follow the endpoint, each after a comma, in any order, each at most once.
  std::string_view s = setting;
  size_t comma = s.find(',');
  std::string_view options = comma == std::string_view::npos ? std::string_view() : s.substr(comma);
  s = s.substr(0, comma);
  // options starts with a comma at each pass. For "fd:7,telnet,utf8" it is ",telnet,utf8", then
  // ",utf8", then empty. A trailing comma leaves an empty option name, which is refused as
  // unknown.
  while (!options.empty()) {
    options.remove_prefix(1);
    std::string_view option = options.substr(0, options.find(','));
    options.remove_prefix(option.size());
    bool* flag = option == "telnet" ? &e.Telnet : option == "utf8" ? &e.Utf8 : option == "detect" ? &e.Detect : nullptr;
    if (!flag) return fail("unknown option " + Quoted(option) + " in " + Quoted(setting));
    if (*flag) return fail("option " + Quoted(option) + " given twice in " + Quoted(setting));
    *flag = true;
  }
  if (s == "stdio") {
    e.Kind = EndpointKind::Stdio;
    return true;
  }
  if (StartsWith(s, "fd:")) {
    long fd;
    if (!ParseNumber(s.substr(3), INT_MAX, fd)) return fail("no descriptor number in " + Quoted(setting));
    e.Kind = EndpointKind::Fd;
    e.Fd = int(fd);
    return true;
  }
  if (StartsWith(s, "tcp:")) {
    e.Kind = EndpointKind::Tcp;
    if (ParseHostPort(s.substr(4), e.Host, e.Port)) return true;
    return fail("not tcp:HOST:PORT with a port of 1 to 65535: " + Quoted(setting));
  }
  if (StartsWith(s, "listen:")) {
    e.Kind = EndpointKind::Listen;
    std::string_view rest = s.substr(7);
    // Without a colon the text is a port alone and Host stays empty, which ListenOn takes as every
    // address; "listen::23" has a colon and is refused for its empty host.
    bool portOnly = rest.find(':') == std::string_view::npos;
    if (portOnly ? ParsePort(rest, e.Port) : ParseHostPort(rest, e.Host, e.Port)) return true;
    return fail("not listen:[ADDR:]PORT with a port of 1 to 65535: " + Quoted(setting));
  }
  if (StartsWith(s, "/") && s.size() > 1) {
    e.Kind = EndpointKind::Device;
    e.Path.assign(s);
    return true;
  }
  return fail("unknown endpoint " + Quoted(setting));
}

int ListenOn(const std::string& host, uint16_t port, std::string& error) {
  AddrInfoList ai;
  if (!Resolve(host, port, true, ai)) return Failed(error, "no such address");
  std::vector<addrinfo*> candidates;
  for (addrinfo* a = ai.List; a; a = a->ai_next) candidates.push_back(a);
  // On every address: an IPv6 socket that also takes IPv4 callers, where the system has one.
  if (host.empty())
    std::stable_partition(candidates.begin(), candidates.end(), [](addrinfo* a) { return a->ai_family == AF_INET6; });
  int err = EADDRNOTAVAIL;
  for (addrinfo* a : candidates) {
    // Non-blocking, because a caller can vanish after the wake-up, and a blocking accept4 would
    // then hang past the deadline.
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) {
      err = errno;
      continue;
    }
    int one = 1, zero = 0;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Cleared explicitly, because the system's default may keep IPv6 sockets to IPv6 callers.
    if (a->ai_family == AF_INET6 && host.empty()) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
    if (bind(fd, a->ai_addr, a->ai_addrlen) == 0 && listen(fd, 1) == 0) return fd;
    // Saved before close, which may change errno.
    err = errno;
    close(fd);
  }
  return Failed(error, std::strerror(err));
}

// Needed after ListenOn with port 0, where the system picks the number. Returns 0 when the
// descriptor has no IPv4 or IPv6 address.
uint16_t ListeningPort(int listenFd) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (getsockname(listenFd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return 0;
  if (ss.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
  if (ss.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port);
  return 0;
}

int AcceptCaller(int listenFd, int timeoutMs, std::string& error) {
  // Taken once, outside the loop, so that callers who vanish do not lengthen the wait.
  int64_t until = DeadlineIn(timeoutMs);
  for (;;) {
    if (!WaitFor(listenFd, POLLIN, until))
      return Failed(error, timeoutMs >= 0 ? "no caller came in time" : "the wait for a caller was given up");
    int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) return fd;
    // A caller who gave up between the wake-up and the accept: wait for the next.
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ECONNABORTED && errno != EINTR)
      return Failed(error, std::strerror(errno));
  }
}

// Tries the addresses in the resolver's order. Each gets the whole of timeoutMs, so three silent
// ones at 30000 can take 90 seconds.
int ConnectTo(const std::string& host, uint16_t port, int timeoutMs, std::string& error) {
  AddrInfoList ai;
  if (host.empty() || !Resolve(host, port, false, ai)) return Failed(error, "no such host");
  int err = EADDRNOTAVAIL;
  for (addrinfo* a = ai.List; a; a = a->ai_next) {
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) {
      err = errno;
      continue;
    }
    if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) return fd;
    err = errno;
    if (err == EINPROGRESS) {
      // Stands as the reason if the wait ends without the socket becoming ready.
      err = ETIMEDOUT;
      if (WaitFor(fd, POLLOUT, DeadlineIn(timeoutMs))) {
        socklen_t len = sizeof err;
        // Writable means only that the attempt has ended. SO_ERROR holds its outcome: 0 for a
        // connection, or an error such as ECONNREFUSED, after which the next address is tried.
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
        if (err == 0) return fd;
      }
    }
    close(fd);
  }
  return Failed(error, std::strerror(err));
}

// Of the options only Telnet reaches the line here; Utf8 and Detect are left to the caller, which
// puts the code page layer in front.
std::unique_ptr<EndpointLine> OpenEndpoint(const Endpoint& e, std::string& error, void (*listening)(const Endpoint&)) {
  switch (e.Kind) {
    case EndpointKind::Device: {
      // O_NOCTTY keeps the tty from becoming the program's controlling terminal, and O_NONBLOCK
      // keeps open from waiting for carrier on a serial port.
      int fd = open(e.Path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) return NoLine(error, std::strerror(errno));
      if (!isatty(fd)) {
        close(fd);
        return NoLine(error, "not a terminal");
      }
      return LineOn(fd, fd, true, e.Telnet);
    }
    case EndpointKind::Fd:
      if (e.Fd < 0 || fcntl(e.Fd, F_GETFD) < 0)
        return NoLine(error, "descriptor " + std::to_string(e.Fd) + " is not open");
      return LineOn(e.Fd, e.Fd, true, e.Telnet);
    case EndpointKind::Stdio:
      if (fcntl(0, F_GETFD) < 0 || fcntl(1, F_GETFD) < 0) return NoLine(error, "stdin or stdout is not open");
      return LineOn(0, 1, false, e.Telnet);
    case EndpointKind::Tcp: {
      int fd = ConnectTo(e.Host, e.Port, 30000, error);
      if (fd < 0) return nullptr;
      return LineOn(fd, fd, true, e.Telnet);
    }
    case EndpointKind::Listen: {
      int lfd = ListenOn(e.Host, e.Port, error);
      if (lfd < 0) return nullptr;
      // Told after the socket listens and before the wait, so someone who acts on the message can
      // already connect.
      if (listening) listening(e);
      int fd = AcceptCaller(lfd, -1, error);
      close(lfd);  // one caller only: later ones are refused
      if (fd < 0) return nullptr;
      return LineOn(fd, fd, true, e.Telnet);
    }
  }
  return nullptr;
}

std::unique_ptr<EndpointLine> OpenEndpoint(std::string_view setting, std::string& error) {
  Endpoint e;
  if (!ParseEndpoint(setting, e, error)) return nullptr;
  return OpenEndpoint(e, error);
}

}  // namespace host
