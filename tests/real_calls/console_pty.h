// The sysop's console of a real call on a pty of the test's: an 80 x 25 terminal (libvterm as an
// xterm in UTF-8, TERM=xterm-256color) that shows what the program draws there, and the sysop's
// keys typed into it. A thread reads the pty all the time, so that the program never waits for
// the test to look; Update shows what came since the last look.
#pragma once
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>
#include <thread>

#include "sim/caller.h"
#include "sim/caller_screen.h"

namespace console_pty {

constexpr const char* Term = "xterm-256color";

class Console {
 public:
  // False when no pty could be had.
  bool Open() {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return false;
    reader_ = std::thread([this] { Read(); });
    return true;
  }
  ~Console() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }

  // The program's end of the pty, for its stdin, stdout and stderr.
  int Slave() const { return slave_; }
  // Closes the test's copy of the program's end once the program has its own.
  void Started() {
    close(slave_);
    slave_ = -1;
  }

  void Update() {
    std::string bytes;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      bytes.swap(arrived_);
    }
    screen_.Feed(bytes);
  }
  const sim::CallerScreen& Screen() const { return screen_; }
  // Everything the program wrote there.
  const std::string& Fed() const { return screen_.Fed(); }
  void Keys(const std::string& keys) {
    if (write(master_, keys.data(), keys.size()) != ssize_t(keys.size())) return;
  }

 private:
  void Read() {
    char buf[4096];
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      ssize_t n = read(master_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // nobody has the program's end any more
      std::lock_guard<std::mutex> lock(mutex_);
      arrived_.append(buf, size_t(n));
    }
  }

  int master_ = -1, slave_ = -1;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string arrived_;
  sim::Caller sink_;  // the terminal's answers, which nobody reads
  sim::CallerScreen screen_{sink_, sim::Charset::Utf8, sim::Terminal::Xterm};
};

}  // namespace console_pty
