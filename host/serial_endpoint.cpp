#include "host/serial_endpoint.h"

#include <fcntl.h>
#include <signal.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "host/monotonic_clock.h"

namespace host {

namespace {
bool IsSocket(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// Makes fd non-blocking; returns its flags as found, or -1 when they were left as they were.
int MakeNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_NONBLOCK)) return -1;
  if (fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return -1;
  return flags;
}

// Writing to a pipe whose reader has gone raises SIGPIPE, which would end the program; the
// broken pipe is a lost carrier instead. (Sockets are written with MSG_NOSIGNAL.)
void KeepSigpipeAway(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
  struct sigaction now{};
  if (sigaction(SIGPIPE, nullptr, &now) == 0 && now.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);
}

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && cfgetispeed(&a) == cfgetispeed(&b) &&
         cfgetospeed(&a) == cfgetospeed(&b) && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}
}  // namespace

EndpointLine::EndpointLine(const LineSetup& setup)
    : inFd_(setup.InFd), outFd_(setup.OutFd), owns_(setup.OwnsFds) {
  if (outFd_ < 0) outFd_ = inFd_;
  inSocket_ = IsSocket(inFd_);
  outSocket_ = outFd_ == inFd_ ? inSocket_ : IsSocket(outFd_);
  // Sockets are read and written with MSG_DONTWAIT, so a socket shared with the program that
  // handed it over keeps its flags; everything else is made non-blocking until the end.
  if (!inSocket_) inFlags_ = MakeNonBlocking(inFd_);
  if (!outSocket_ && outFd_ != inFd_) outFlags_ = MakeNonBlocking(outFd_);
  if (!outSocket_) KeepSigpipeAway(outFd_);
  if (inSocket_ || outSocket_) {
    // We gather output ourselves: small writes (an echoed key) should leave at once.
    int one = 1;
    setsockopt(outFd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }

  if (!inSocket_ && isatty(inFd_) && tcgetattr(inFd_, &original_) == 0) {
    tty_ = true;
    current_ = original_;
    MakeRawLine(current_);
    tcsetattr(inFd_, TCSANOW, &current_);
    termios now;
    if (tcgetattr(inFd_, &now) == 0) current_ = now;
    marks_ = (current_.c_iflag & PARMRK) && !(current_.c_iflag & ISTRIP);
    parityOn_ = current_.c_cflag & PARENB;
    int status = 0;
    modemLines_ = ioctl(inFd_, TIOCMGET, &status) == 0;
    if (modemLines_) {
      dtr_ = status & TIOCM_DTR;
      rts_ = status & TIOCM_RTS;
    }
  }

  if (setup.Telnet) {
    scratch_.resize(4096);
    telnet_ = std::make_unique<TelnetSession>(&gathered_);
    telnet_->Negotiate();
    Flush();
  }
}

EndpointLine::~EndpointLine() {
  Flush();
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (Pending() > 0 && !outDown_) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{outFd_, POLLOUT, 0};
    int r = poll(&p, 1, int(left.count()));
    if (r < 0 && errno != EINTR) break;
    Flush();
  }
  telnet_.reset();
  RestoreNow();
  if (owns_) {
    close(inFd_);
    if (outFd_ != inFd_) close(outFd_);
  }
}

void EndpointLine::RestoreNow() const {
  if (tty_) tcsetattr(inFd_, TCSANOW, &original_);
  if (inFlags_ >= 0) fcntl(inFd_, F_SETFL, inFlags_);
  if (outFlags_ >= 0) fcntl(outFd_, F_SETFL, outFlags_);
}

void EndpointLine::HangUp() {
  InputEnded();
  OutputEnded();
}

void EndpointLine::InputEnded() {
  inDown_ = true;
  inEnded_ = true;
}

void EndpointLine::OutputEnded() {
  outDown_ = true;
  gathered_.clear();
  outStart_ = 0;
}

long EndpointLine::ReadSome(uint8_t* buf, size_t n) {
  for (;;) {
    ssize_t r = inSocket_ ? recv(inFd_, buf, n, MSG_DONTWAIT) : read(inFd_, buf, n);
    if (r > 0) return r;
    if (r == 0) {
      // End of stream; for a tty, one that has been hung up.
      InputEnded();
      return 0;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    InputEnded();  // reset, I/O error of a hung-up tty, ...
    return 0;
  }
}

long EndpointLine::WriteSome(const uint8_t* buf, size_t n) {
  for (;;) {
    ssize_t w = outSocket_ ? send(outFd_, buf, n, MSG_DONTWAIT | MSG_NOSIGNAL) : write(outFd_, buf, n);
    if (w >= 0) return w;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    OutputEnded();  // broken pipe, reset, hung-up tty
    return 0;
  }
}

size_t EndpointLine::Receive(uint8_t* bytes, uint8_t* errors, size_t max) {
  size_t got = 0;
  while (got < max && !inEnded_) {
    uint8_t* dst = bytes + got;
    size_t want = max - got;
    size_t produced;
    long n;
    if (telnet_) {
      // Data is never longer than the raw bytes it came in, so it fits where it goes.
      want = std::min(want, scratch_.size());
      n = ReadSome(scratch_.data(), want);
      produced = n > 0 ? telnet_->Receive(scratch_.data(), size_t(n), dst) : 0;
      std::fill(errors + got, errors + got + produced, 0);
    } else if (marks_) {
      n = ReadSome(dst, want);
      produced = n > 0 ? decoder_.Decode(dst, size_t(n), parityOn_, dst, errors + got) : 0;
    } else {
      n = ReadSome(dst, want);
      produced = n > 0 ? size_t(n) : 0;
      std::fill(errors + got, errors + got + produced, 0);
    }
    got += produced;
    if (n <= 0 || size_t(n) < want) break;  // the kernel has no more now
  }
  hungry_ = got < max;
  return got;
}

void EndpointLine::Append(const uint8_t* bytes, size_t n) {
  if (Pending() == 0) gatheredSince_ = MonotonicMicros();
  if (outStart_ > 0 && outStart_ >= gathered_.size() / 2) {
    gathered_.erase(gathered_.begin(), gathered_.begin() + long(outStart_));
    outStart_ = 0;
  }
  if (telnet_)
    telnet_->Send(bytes, n);  // arrives escaped through the session's output
  else  // mostly one byte from the UART: push_back is cheaper than insert for so few
    for (size_t i = 0; i < n; ++i) gathered_.push_back(bytes[i]);
}

size_t EndpointLine::Send(const uint8_t* bytes, size_t n) {
  // Bytes for a far end that has gone are sent into the void, as a UART does.
  if (outDown_) return n;
  size_t taken = 0;
  bool flushed = false;
  while (taken < n) {
    size_t room = OutCapacity > Pending() ? OutCapacity - Pending() : 0;
    size_t k = telnet_ ? TelnetSession::PrefixFitting(bytes + taken, n - taken, room)
                       : std::min(room, n - taken);
    if (k == 0) {
      if (flushed) break;  // the kernel takes no more now: the sender keeps the rest
      Flush();
      flushed = true;
      if (outDown_) return n;
      continue;
    }
    Append(bytes + taken, k);
    taken += k;
    flushed = false;
  }
  return taken;
}

void EndpointLine::Flush() {
  if (outDown_) {
    OutputEnded();  // telnet answers gathered after the end go nowhere either
    return;
  }
  while (Pending() > 0 && !outDown_) {
    long w = WriteSome(gathered_.data() + outStart_, Pending());
    if (w <= 0) break;
    outStart_ += size_t(w);
  }
  if (Pending() == 0) {
    gathered_.clear();
    outStart_ = 0;
  }
}

void EndpointLine::FlushDue() {
  if (Pending() == 0) return;
  if (Pending() >= BatchBytes || MonotonicMicros() - gatheredSince_ >= BatchMicros) Flush();
}

uint8_t EndpointLine::ModemInputs() {
  if (!Connected()) return 0;
  if (modemLines_) {
    int status = 0;
    if (ioctl(inFd_, TIOCMGET, &status) != 0) {
      if (errno == EIO) InputEnded();
      return 0;
    }
    uint8_t m = 0;
    if (status & TIOCM_CTS) m |= pc::LineCts;
    if (status & TIOCM_DSR) m |= pc::LineDsr;
    if (status & TIOCM_RNG) m |= pc::LineRi;
    if (status & TIOCM_CAR) m |= pc::LineDcd;
    return m;
  }
  // A socket, pipe or pty has no modem lines: a modem that is connected.
  return pc::LineCts | pc::LineDsr | pc::LineDcd;
}

void EndpointLine::SetModemControl(bool dtr, bool rts) {
  if (dtr == dtr_ && rts == rts_) return;
  dtr_ = dtr;
  rts_ = rts;
  if (!modemLines_) return;
  int status = 0;
  if (ioctl(inFd_, TIOCMGET, &status) != 0) return;
  status = dtr ? status | TIOCM_DTR : status & ~TIOCM_DTR;
  status = rts ? status | TIOCM_RTS : status & ~TIOCM_RTS;
  ioctl(inFd_, TIOCMSET, &status);
}

void EndpointLine::SetFormat(uint32_t bitsPerSecond, uint8_t lineControl) {
  bool breakOn = lineControl & LcrBreak;
  if (breakOn != breakOn_) {
    breakOn_ = breakOn;
    Flush();
    if (tty_)
      ioctl(inFd_, breakOn ? TIOCSBRK : TIOCCBRK);
    else if (telnet_ && breakOn)
      telnet_->SendBreak();
  }
  if (!tty_) return;
  termios next = current_;
  ApplyFormat(next, bitsPerSecond, lineControl & LcrFormat);
  if (SameSettings(next, current_)) return;
  // What was sent before the change leaves in the old format as far as the kernel takes it.
  Flush();
  if (tcsetattr(inFd_, TCSANOW, &next) == 0) {
    current_ = next;
    parityOn_ = next.c_cflag & PARENB;
  }
}

void EndpointLine::InitialFormat(uint32_t& bitsPerSecond, uint8_t& lineControl) {
  if (!tty_) return;
  uint32_t bps;
  ReadFormat(original_, bps, lineControl);
  if (bps != 0) bitsPerSecond = bps;  // B0 or a speed without a divisor: the UART keeps its own
}

int EndpointLine::PollFds(pollfd* fds) const {
  short in = hungry_ && !inDown_ && !inEnded_ ? POLLIN : 0;
  short out = Pending() > 0 && !outDown_ ? POLLOUT : 0;
  int k = 0;
  if (inFd_ == outFd_) {
    if (in | out) fds[k++] = {inFd_, short(in | out), 0};
  } else {
    if (in) fds[k++] = {inFd_, in, 0};
    if (out) fds[k++] = {outFd_, out, 0};
  }
  return k;
}

void EndpointLine::Polled(const pollfd* fds, int n) {
  for (int i = 0; i < n; ++i) {
    if (!(fds[i].revents & (POLLHUP | POLLERR | POLLNVAL))) continue;
    // The carrier is gone; what the kernel still holds is read on the UART's next Receive,
    // which then finds the end. A shared descriptor is gone both ways.
    if (fds[i].fd == inFd_) inDown_ = true;
    if (fds[i].fd == outFd_ && (fds[i].revents & (POLLERR | POLLNVAL) || inFd_ == outFd_)) OutputEnded();
  }
}

}  // namespace host
