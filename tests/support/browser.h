// The web page in a real browser for tests: page_driver.mjs (puppeteer-core with the system's
// headless Chromium) run as a child process and told what to do one command a line, and the
// bridge (websockify) serving the page from build/web/www on a loopback port of its own in
// front of a TCP line. Both are ended with their process groups, so no browser outlives a test.
#pragma once
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/wait_until.h"

namespace web_test {

using Clock = std::chrono::steady_clock;

// A TCP socket of the system as /proc/net/tcp lists it (IPv4; a connection made to find out
// would be a caller of its own).
struct TcpSocket {
  uint16_t LocalPort = 0, RemotePort = 0;
  std::string State;  // "0A" listening, "01" established
  std::string Inode;  // /proc/PID/fd/N of its holder reads "socket:[Inode]"
};
inline std::vector<TcpSocket> TcpSockets() {
  std::vector<TcpSocket> all;
  std::ifstream tcp("/proc/net/tcp");
  std::string line;
  std::getline(tcp, line);
  while (std::getline(tcp, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, queues, timer, retransmits, uid, timeout;
    TcpSocket s;
    fields >> slot >> local >> remote >> s.State >> queues >> timer >> retransmits >> uid >> timeout >> s.Inode;
    if (local.size() <= 9 || remote.size() <= 9) continue;
    s.LocalPort = uint16_t(std::stoul(local.substr(9), nullptr, 16));
    s.RemotePort = uint16_t(std::stoul(remote.substr(9), nullptr, 16));
    all.push_back(s);
  }
  return all;
}
// True while something listens on the port.
inline bool ListeningOn(uint16_t port) {
  for (const TcpSocket& s : TcpSockets())
    if (s.State == "0A" && s.LocalPort == port) return true;
  return false;
}

inline bool HaveCommand(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Ends a child's process group: SIGTERM, then SIGKILL after the seconds given.
inline void EndGroup(pid_t pid, double seconds) {
  if (pid <= 0) return;
  kill(-pid, SIGTERM);
  if (support::WaitUntil([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, seconds, std::chrono::milliseconds(10)))
    return;
  kill(-pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// The answer to one command: its data lines, or what went wrong.
struct Reply {
  bool Ok = false;
  std::string Error;
  std::vector<std::string> Data;
};

class Browser {
 public:
  // Starts the driver; Start's message says why it could not.
  std::string Start() {
    if (!HaveCommand("node")) return "node is not installed (scripts/bootstrap installs it)";
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return "no pipe";
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      dup2(in[0], 0);
      dup2(out[1], 1);
      for (int fd = 3; fd < 1024; ++fd) close(fd);
      const std::string modules = std::string(SLX_BUILD_DIR) + "/web/npm";
      const std::string driver = std::string(SLX_SOURCE_DIR) + "/tests/support/page_driver.mjs";
      execlp("node", "node", driver.c_str(), modules.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    setpgid(pid_, pid_);
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
    return "";
  }
  ~Browser() {
    if (to_ >= 0) close(to_);  // the driver closes the browser at the end of its input
    if (from_ >= 0) close(from_);
    EndGroup(pid_, 20);
  }

  // Sends one command and reads its answer, for at most the seconds given.
  Reply Command(const std::string& line, double seconds = 60) {
    Reply r;
    const std::string text = line + "\n";
    if (write(to_, text.data(), text.size()) != ssize_t(text.size())) {
      r.Error = "the driver is gone";
      return r;
    }
    std::string head;
    if (!ReadLine(head, seconds)) {
      r.Error = "no answer to \"" + line + "\" within " + std::to_string(int(seconds)) + " s";
      return r;
    }
    if (head.rfind("fail ", 0) == 0) {
      r.Error = head.substr(5);
      return r;
    }
    int n = head.rfind("ok ", 0) == 0 ? std::atoi(head.c_str() + 3) : -1;
    if (n < 0) {
      r.Error = "unexpected answer: " + head;
      return r;
    }
    for (int i = 0; i < n; ++i) {
      std::string l;
      if (!ReadLine(l, seconds)) {
        r.Error = "the answer to \"" + line + "\" broke off";
        return r;
      }
      r.Data.push_back(l);
    }
    r.Ok = true;
    return r;
  }

 private:
  bool ReadLine(std::string& line, double seconds) {
    auto until = Clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      size_t end = pending_.find('\n');
      if (end != std::string::npos) {
        line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return true;
      }
      int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
      if (left <= 0) return false;
      pollfd p{from_, POLLIN, 0};
      if (poll(&p, 1, left) <= 0) continue;
      char buf[4096];
      ssize_t n = read(from_, buf, sizeof buf);
      if (n <= 0) return false;
      pending_.append(buf, size_t(n));
    }
  }

  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::string pending_;
};

// websockify serving the page and bridging each WebSocket to the target (HOST:PORT), on a
// loopback port it is handed already listening (its --inetd mode), so that it is ready at once.
class Bridge {
 public:
  // Starts the bridge; the message says why it could not, and "" when it runs.
  std::string Start(const std::string& target, const std::string& log) {
    if (!HaveCommand("websockify")) return "websockify is not installed (scripts/bootstrap installs it)";
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 16) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return "no listening socket for the bridge";
    port_ = ntohs(a.sin_port);
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      dup2(s, 0);
      int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(logFd, 1);
      dup2(logFd, 2);
      for (int fd = 3; fd < 1024; ++fd) close(fd);
      const std::string www = std::string(SLX_BUILD_DIR) + "/web/www";
      execlp("websockify", "websockify", "--inetd", "--web", www.c_str(), target.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    setpgid(pid_, pid_);
    close(s);
    return "";
  }
  ~Bridge() { EndGroup(pid_, 10); }

  // The page's address, with the page's settings after "?" when given.
  std::string Address(const std::string& settings = "") const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + (settings.empty() ? "" : "?" + settings);
  }

 private:
  pid_t pid_ = -1;
  uint16_t port_ = 0;
};

}  // namespace web_test
