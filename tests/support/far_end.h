// The caller's end of a line to the built program, for the tests that run it: a terminal
// (libvterm, code page 437 or UTF-8) that shows what arrives and answers what it is asked (at
// once, late or never), the caller's keys, and telnet where the line speaks it.
#pragma once
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/caller.h"
#include "sim/caller_screen.h"
#include "tests/support/telnet_client.h"
#include "tests/support/wait_until.h"

namespace far_end {

using Clock = std::chrono::steady_clock;

// How the caller's terminal answers a cursor-position request: at once, never, or only after
// LateSeconds (when a line that asks has stopped waiting).
enum class Answers { AtOnce, Never, Late };
constexpr double LateSeconds = 2.0;

// The caller's end of the line: what arrives goes to the caller's terminal, its answers and
// the caller's keys go back; with telnet, through a telnet client.
class FarEnd {
 public:
  // rows: with telnet, the window's rows the client tells (0: it does not tell its size).
  explicit FarEnd(int fd, bool telnet = false, sim::Charset charset = sim::Charset::Cp437,
                  Answers answers = Answers::AtOnce, int rows = 0)
      : fd_(fd), screen_(sink_, charset), answers_(answers) {
    fcntl(fd_, F_SETFL, O_NONBLOCK);
    if (telnet) telnet_ = std::make_unique<lines_test::TelnetClient>(fd_, rows);
  }

  void Pump() {
    if (telnet_) {
      telnet_->Pump();
      if (!telnet_->Data.empty()) sink_.Send(telnet_->Data.data(), telnet_->Data.size());
      telnet_->Data.clear();
    } else {
      auto bytes = lines_test::ReadAvailable(fd_);
      if (!bytes.empty()) sink_.Send(bytes.data(), bytes.size());
    }
    screen_.Update();
    uint8_t reply[256], errors[256];
    if (size_t n = sink_.Receive(reply, errors, sizeof reply)) {
      if (!asked_) asked_ = Clock::now();
      if (answers_ == Answers::AtOnce) Type(std::string(reinterpret_cast<char*>(reply), n));
      if (answers_ == Answers::Late) late_.append(reinterpret_cast<char*>(reply), n);
    }
    if (!late_.empty() && Clock::now() - *asked_ >= std::chrono::duration<double>(LateSeconds)) {
      Type(late_);
      late_.clear();
      answeredLate_ = true;
    }
  }
  // When the terminal was first asked something (its first answer was made), if it was.
  std::optional<Clock::time_point> Asked() const { return asked_; }
  // A late terminal's answers have gone.
  bool AnsweredLate() const { return answeredLate_; }
  void Type(const std::string& keys) {
    std::vector<uint8_t> bytes(keys.begin(), keys.end());
    if (telnet_) telnet_->Send(bytes);
    else lines_test::WriteAll(fd_, bytes);
  }
  // Waits until the caller's screen shows the text.
  bool Sees(const std::string& text, double seconds = 10) {
    auto until = Clock::now() + std::chrono::duration<double>(seconds);
    do {
      Pump();
      if (screen_.Dump().find(text) != std::string::npos) return true;
      pollfd p{fd_, POLLIN, 0};
      poll(&p, 1, 5);
    } while (Clock::now() < until);
    return false;
  }
  // Shows bytes on the caller's screen as if they had come earlier (from the BBS).
  void Show(std::string_view bytes) { screen_.Feed(bytes); }
  // Waits until the bytes from the program since `from` hold the text, whatever the screen
  // made of them.
  bool Receives(const std::string& text, size_t from = 0, double seconds = 10) {
    auto until = Clock::now() + std::chrono::duration<double>(seconds);
    do {
      Pump();
      if (Fed().find(text, from) != std::string::npos) return true;
      pollfd p{fd_, POLLIN, 0};
      poll(&p, 1, 5);
    } while (Clock::now() < until);
    return false;
  }
  // Waits until the program has closed the line (what it sent before is taken first).
  bool Closed(double seconds = 10) {
    auto until = Clock::now() + std::chrono::duration<double>(seconds);
    do {
      Pump();
      char byte;
      if (recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0) return true;
      pollfd p{fd_, POLLIN, 0};
      poll(&p, 1, 5);
    } while (Clock::now() < until);
    return false;
  }
  std::string Screen() const { return screen_.Dump(); }
  std::string Row(int row) const { return screen_.Line(row); }
  const sim::CallerScreen& Terminal() const { return screen_; }
  // Every byte that came from the program (telnet commands taken out).
  const std::string& Fed() const { return screen_.Fed(); }

 private:
  int fd_;
  std::unique_ptr<lines_test::TelnetClient> telnet_;
  sim::Caller sink_;
  sim::CallerScreen screen_;
  Answers answers_;
  std::optional<Clock::time_point> asked_;
  std::string late_;  // answers held back
  bool answeredLate_ = false;
};

// A connection to the program's listening port on the loopback, tried until it is taken.
inline int ConnectLoopback(uint16_t port, double seconds) {
  int s = -1;
  auto connected = [&] {
    s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return true;
    close(s);
    s = -1;
    return false;
  };
  support::WaitUntil(connected, seconds, std::chrono::milliseconds(10));
  return s;
}

}  // namespace far_end
