/*
 * Sends telnet requests to a running call without reading its answers until the program exits,
 * then reports how long that took, the bytes sent and the peak memory.
 */
#include "bench/process/flood.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

Flood FloodingPeer(const Layout& l, double limitSeconds) {
  std::string report = l.Root + "/flood-time.txt";
  int ours, theirs;
  TcpPair(ours, theirs);
  Call c = StartRemote(l.RemoteDir, {"SLX_CONSOLE=none", "SLX_COM1=fd:3,telnet"}, theirs, TimeReport(report));
  c.Fd = ours;
  const pid_t pid = c.Pid;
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
    // A send may take part of the buffer; the next goes on from that byte, wrapping at 9000, so no
    // request is broken. When nothing is taken, because the line is full or gone, the loop waits
    // up to 10 ms and checks for the program's end.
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
  // waitpid has already collected the process, so StopAll must no longer act on its pid.
  Forget(pid);
  f.PeakKiB = PeakResidentKiB(report);
  return f;
}

}  // namespace bench
