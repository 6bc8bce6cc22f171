// The caller's end of a line to the built program, for the tests of tests/remote_lines: what
// arrives is shown on the caller's terminal (libvterm), which answers the door's queries; the
// caller's keys go back, through a telnet client on a telnet line.
#pragma once
#include <fcntl.h>
#include <poll.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "sim/caller.h"
#include "sim/caller_screen.h"
#include "tests/host_lines/telnet_client.h"

namespace remote_lines {

// The caller's end of the line: what arrives goes to the caller's terminal, its answers and
// the caller's keys go back; with telnet, through a telnet client.
class FarEnd {
 public:
  explicit FarEnd(int fd, bool telnet = false) : fd_(fd) {
    fcntl(fd_, F_SETFL, O_NONBLOCK);
    if (telnet) telnet_ = std::make_unique<lines_test::TelnetClient>(fd_);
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
    if (size_t n = sink_.Receive(reply, errors, sizeof reply)) Type(std::string(reinterpret_cast<char*>(reply), n));
  }
  void Type(const std::string& keys) {
    std::vector<uint8_t> bytes(keys.begin(), keys.end());
    if (telnet_) telnet_->Send(bytes);
    else lines_test::WriteAll(fd_, bytes);
  }
  // Waits until the caller's screen shows the text.
  bool Sees(const std::string& text, double seconds = 10) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
      Pump();
      if (screen_.Dump().find(text) != std::string::npos) return true;
      pollfd p{fd_, POLLIN, 0};
      poll(&p, 1, 5);
    } while (std::chrono::steady_clock::now() < until);
    return false;
  }
  std::string Screen() const { return screen_.Dump(); }
  std::string Row(int row) const { return screen_.Line(row); }

 private:
  int fd_;
  std::unique_ptr<lines_test::TelnetClient> telnet_;
  sim::Caller sink_;
  sim::CallerScreen screen_{sink_};
};

}  // namespace remote_lines
