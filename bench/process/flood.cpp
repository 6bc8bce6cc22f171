#include "bench/process/flood.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace bench {

namespace {

uint16_t FreePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

int Connect(uint16_t port, double seconds) {
  auto until = Clock::now() + std::chrono::duration<double>(seconds);
  do {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return s;
    close(s);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (Clock::now() < until);
  return -1;
}

}  // namespace

Flood FloodingPeer(const Layout& l, double limitSeconds) {
  std::string report = l.Root + "/flood-time.txt";
  uint16_t port = FreePort();
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    setenv("SLX_COM1", ("listen:127.0.0.1:" + std::to_string(port) + ",telnet").c_str(), 1);
    setenv("SLX_CONSOLE", "none", 1);
    if (chdir(l.RemoteDir.c_str()) != 0) _exit(126);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    std::string exe = l.RemoteDir + "/slx";
    execl("/usr/bin/time", "time", "-v", "-o", report.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  Remember(pid);
  Call c;
  c.Pid = pid;
  c.Fd = Connect(port, 10);
  if (c.Fd < 0) throw std::runtime_error("the call never listened");
  fcntl(c.Fd, F_SETFL, O_NONBLOCK);
  if (!WaitFor(c, "Choice,", 10)) throw std::runtime_error("the grid menu never came");

  std::vector<uint8_t> requests;
  for (int i = 0; i < 1000; ++i) requests.insert(requests.end(), {0xff, 251, 200, 0xff, 253, 3, 0xff, 254, 3});
  Flood f;
  size_t at = 0;
  int status = 0;
  auto start = Clock::now();
  bool ended = false;
  while (!ended && Seconds(Clock::now() - start) < limitSeconds) {
    ssize_t w = send(c.Fd, requests.data() + at, requests.size() - at, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (w > 0) {
      f.Sent += w;
      at = (at + size_t(w)) % requests.size();
      continue;
    }
    pollfd p{c.Fd, POLLOUT, 0};
    poll(&p, 1, 10);
    ended = waitpid(pid, &status, WNOHANG) == pid;
  }
  f.EndedAfter = Seconds(Clock::now() - start);
  close(c.Fd);
  if (!ended) {
    StopAll();
    throw std::runtime_error("the call had not ended after " + std::to_string(int(limitSeconds)) + " s of flooding");
  }
  Forget(pid);
  std::ifstream in(report);
  std::string line;
  while (std::getline(in, line)) {
    size_t found = line.find("Maximum resident set size (kbytes): ");
    if (found != std::string::npos) f.PeakKiB = std::stod(line.substr(found + 36));
  }
  if (f.PeakKiB == 0) throw std::runtime_error("no report from /usr/bin/time");
  return f;
}

}  // namespace bench
