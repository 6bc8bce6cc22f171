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
#include <cstring>

#include "host/monotonic_clock.h"
#include "host/wait.h"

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
    scratch_.resize(TelnetReadPerReceive);
    telnet_ = std::make_unique<TelnetSession>(&gathered_);
    telnet_->Negotiate();
    Flush();
  }
}

EndpointLine::~EndpointLine() {
  // The caller's screen scrolls whole again (lines/scroll_region.h); not for a far end gone.
  std::string_view back = region_.GiveBack();
  if (!back.empty() && !outDown_) Append(reinterpret_cast<const uint8_t*>(back.data()), back.size());
  Flush();
  int64_t until = MonotonicMicros() + 1000000;
  while (Pending() > 0 && !outDown_ && MonotonicMicros() < until) {
    WaitForDescriptor(outFd_, POLLOUT, until, [] { return false; });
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

void EndpointLine::GiveBackScreenNow() const {
  // Gathered output is not looked at (the main line may be changing it, or may have written it
  // just now, the signal coming as its write returned): what it has not written is lost with
  // the process in any case. These bytes go after what has gone; should a partial write have
  // cut a telnet command, they end it instead (an ESC sequence they would simply break off).
  std::string_view back = region_.GiveBack();
  if (back.empty() || outDown_) return;
  if (outSocket_) send(outFd_, back.data(), back.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  else (void)!write(outFd_, back.data(), back.size());  // not blocking: set so at the start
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
  ttyBreakDue_ = false;
}

bool EndpointLine::FarEndGone() const {
  pollfd p{inFd_, POLLRDHUP, 0};
  int r = WaitForEvents(&p, 1, 0, [] { return false; });  // a look, no wait
  return r > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL));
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
  // The far end gone while what it sent still waits in the kernel (a paste, then a hang-up):
  // the carrier drops now, and those bytes with it.
  if (backlog_ && !inEnded_ && FarEndGone()) InputEnded();
  if (telnet_ && TelnetHeld()) {
    hungry_ = false;  // not woken for input: the room the answers wait for wakes the host
    return 0;
  }
  // The kernel had nothing a moment ago, and no poll() has said otherwise since.
  if (inputQuietUntil_ != 0) {
    if (MonotonicMicros() < inputQuietUntil_) {
      hungry_ = max > 0;
      return 0;
    }
    inputQuietUntil_ = 0;
  }
  size_t got = 0;
  size_t rawLeft = TelnetReadPerReceive;
  while (got < max && !inEnded_) {
    uint8_t* dst = bytes + got;
    size_t want = max - got;
    size_t produced;
    long n;
    if (telnet_) {
      // Data is never longer than the raw bytes it came in, so it fits where it goes.
      want = std::min({want, scratch_.size(), rawLeft});
      n = ReadSome(scratch_.data(), want);
      produced = n > 0 ? telnet_->Receive(scratch_.data(), size_t(n), dst) : 0;
      std::fill(errors + got, errors + got + produced, 0);
      if (int rows; telnet_->TakeWindowRows(rows)) region_.ScreenRows(rows);
      if (n > 0) rawLeft -= size_t(n);
      TakeTelnetCommands();  // each answer as it comes while the line has room
    } else if (marks_) {
      n = ReadSome(dst, want);
      produced = n > 0 ? decoder_.Decode(dst, size_t(n), parityOn_, dst, errors + got) : 0;
    } else {
      n = ReadSome(dst, want);
      produced = n > 0 ? size_t(n) : 0;
      std::fill(errors + got, errors + got + produced, 0);
    }
    got += produced;
    backlog_ = n > 0 && size_t(n) == want;
    // On while the kernel may have more: not past the raw budget, nor while answers wait.
    if (!backlog_ || rawLeft == 0 || (telnet_ && telnet_->CommandsPending() > 0)) break;
  }
  hungry_ = got < max;
  return got;
}

void EndpointLine::StartGathering() {
  if (Pending() == 0) gatheredSince_ = MonotonicMicros();
  if (outStart_ > 0 && outStart_ >= gathered_.size() / 2) {
    gathered_.erase(gathered_.begin(), gathered_.begin() + long(outStart_));
    outStart_ = 0;
  }
}

void EndpointLine::TakeTelnetCommands() {
  if (!telnet_ || outDown_) return;
  if (telnet_->CommandsPending() > 0 && Room() > 0) {
    StartGathering();
    telnet_->TakeCommands(Room());
  }
  if (telnet_->CommandsPending() == 0)
    answersStuckSince_ = 0;
  else if (answersStuckSince_ == 0)
    answersStuckSince_ = MonotonicMicros();
}

bool EndpointLine::TelnetHeld() {
  TakeTelnetCommands();
  if (outDown_ || telnet_->CommandsPending() == 0) return false;
  // The peer asks and does not read. Its requests are left in the kernel until the answers
  // have room; a minute without the far end taking a byte, and it counts as gone.
  if (MonotonicMicros() - answersStuckSince_ >= TelnetStallMicros) HangUp();
  return true;
}

void EndpointLine::Append(const uint8_t* bytes, size_t n) {
  StartGathering();
  if (telnet_)
    telnet_->Send(bytes, n);  // arrives escaped through the session's output
  else  // mostly one byte from the UART: push_back is cheaper than insert for so few
    for (size_t i = 0; i < n; ++i) gathered_.push_back(bytes[i]);
}

size_t EndpointLine::SendChecked(const uint8_t* bytes, size_t n) {
  // Bytes for a far end that has gone are sent into the void, as a UART does.
  if (outDown_) return n;
  // A plain line with room and no scroll region to change, the UART's byte at a time: gathered
  // at once.
  if (!telnet_ && n <= Room() && !region_.Active()) {
    if (Pending() == 0 || outStart_ >= gathered_.size() / 2) StartGathering();
    if (n == 1)
      gathered_.push_back(*bytes);
    else
      gathered_.insert(gathered_.end(), bytes, bytes + n);
    return n;
  }
  TakeTelnetCommands();  // what is due goes before what comes now
  // The door's bytes are looked at only while the caller's scroll region is to change.
  if (!region_.Active()) return Gather(bytes, n);
  size_t taken = 0;
  while (taken < n) {
    std::string_view region = region_.Due();
    if (!region.empty()) {  // after a clear screen, whole (its bytes need no escaping)
      if (Room() < region.size()) Flush();
      if (outDown_) return n;
      if (Room() < region.size()) break;
      Append(reinterpret_cast<const uint8_t*>(region.data()), region.size());
      region_.Sent();
    }
    size_t k = region_.Before(bytes + taken, n - taken);
    size_t took = Gather(bytes + taken, k);
    region_.Took(bytes + taken, took);
    taken += took;
    if (took < k || outDown_) break;
  }
  return outDown_ ? n : taken;
}

size_t EndpointLine::Gather(const uint8_t* bytes, size_t n) {
  size_t taken = 0;
  bool flushed = false;
  while (taken < n) {
    size_t room = Room();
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
  for (;;) {
    TakeTelnetCommands();
    size_t now = ttyBreakDue_ ? beforeBreak_ : Pending();  // what may be written now
    size_t written = 0;
    while (written < now) {
      long w = WriteSome(gathered_.data() + outStart_, now - written);
      if (w <= 0) break;
      outStart_ += size_t(w);
      written += size_t(w);
    }
    if (written > 0 && answersStuckSince_ != 0) answersStuckSince_ = MonotonicMicros();  // the far end reads
    if (outDown_) return;
    if (ttyBreakDue_) {
      beforeBreak_ -= written;
      // The break goes once the kernel has sent what came before it; until then the host's
      // pumps look again, and nothing after it is written.
      int queued = 0;
      if (beforeBreak_ > 0 || (ioctl(outFd_, TIOCOUTQ, &queued) == 0 && queued > 0)) break;
      tcsendbreak(outFd_, 0);
      ttyBreakDue_ = false;
      continue;
    }
    // The kernel took everything: telnet commands still waiting for room may follow.
    if (written == now && now > 0 && telnet_ && telnet_->CommandsPending() > 0) continue;
    break;
  }
  if (Pending() == 0) {
    gathered_.clear();
    outStart_ = 0;
  }
}

void EndpointLine::FlushDue() {
  if (ttyBreakDue_) {
    Flush();
    return;
  }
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

void EndpointLine::SetBreak(bool on) {
  if (on == breakOn_) return;
  breakOn_ = on;
  if (!on || outDown_) return;
  if (telnet_) {
    telnet_->SendBreak();
  } else if (tty_ && !ttyBreakDue_) {
    // tcsendbreak would wait in the kernel for the output before it, without a limit on a
    // line held by flow control: the break waits here instead, and what follows waits for it.
    ttyBreakDue_ = true;
    beforeBreak_ = Pending();
  }
  Flush();
}

void EndpointLine::SetFormat(uint32_t bitsPerSecond, uint8_t lineControl) {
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

int64_t EndpointLine::WakeBy() const {
  int64_t at = NoTimeLimit;
  if (answersStuckSince_ != 0 && !outDown_) at = answersStuckSince_ + TelnetStallMicros;
  if (ttyBreakDue_) at = std::min(at, MonotonicMicros() + BreakLookMicros);
  return at;
}

int EndpointLine::PollFds(pollfd* fds) const {
  short in = hungry_ && !inDown_ && !inEnded_ ? POLLIN | POLLRDHUP : 0;
  bool writable = Pending() > 0 && !(ttyBreakDue_ && beforeBreak_ == 0);  // not while a break waits for the kernel
  short out = writable && !outDown_ ? POLLOUT : 0;
  int k = 0;
  if (inFd_ == outFd_) {
    if (out && !inEnded_) in |= POLLRDHUP;  // a far end that closes while output waits
    if (in | out) fds[k++] = {inFd_, short(in | out), 0};
  } else {
    if (in) fds[k++] = {inFd_, in, 0};
    if (out) fds[k++] = {outFd_, out, 0};
  }
  return k;
}

void EndpointLine::Polled(const pollfd* fds, int n, bool answered) {
  for (int i = 0; answered && i < n; ++i) {
    short ev = fds[i].revents;
    if (fds[i].fd == inFd_ && (fds[i].events & POLLIN)) {
      // Input reported is read at the next pump; none reported means the kernel has none now.
      if (ev & (POLLIN | POLLHUP | POLLRDHUP | POLLERR | POLLNVAL))
        inputQuietUntil_ = 0;
      else
        inputQuietUntil_ = MonotonicMicros() + InputQuietMicros;
    }
    if (!(ev & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL))) continue;
    // The carrier is gone, and what the kernel still holds goes with it. A shared descriptor
    // that is hung up is gone both ways; a far end that only closed its side may still read.
    if (fds[i].fd == inFd_) InputEnded();
    if (fds[i].fd == outFd_ && (ev & (POLLERR | POLLNVAL) || (inFd_ == outFd_ && (ev & POLLHUP)))) OutputEnded();
  }
}

}  // namespace host
