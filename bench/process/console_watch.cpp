/*
 * Times a caller's digit from its sending to two places: the caller's own line and a console
 * attached over a Unix socket. KeysWatched starts a remote call with its console published,
 * attaches, lets the screen settle and notes the cursor's cell before it sends a key. One thread
 * then reads both lines in turn. Console gathers the socket's bytes and turns whole messages into
 * the screen that the cell is read from.
 */
#include "bench/process/console_watch.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <thread>

#include "host/console_protocol.h"

namespace bench {

namespace {

// The console's end: frames read into the screen it shows.
struct Console {
  int Fd = -1;
  std::string In;
  host::ShownScreen Shown;

  // Takes what has come, waiting at most ms for more; false when the call has gone.
  bool Read(int ms) {
    // With nothing to read by the time-out, the messages already in In are still worked through. A
    // message cut off at the end of a read stays there until later bytes complete it.
    pollfd p{Fd, POLLIN, 0};
    if (poll(&p, 1, ms) > 0) {
      char buf[16384];
      ssize_t n = recv(Fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n == 0) return false;
      if (n > 0) In.append(buf, size_t(n));
    }
    int code;
    std::string text;
    for (host::CallMessage m; (m = host::TakeCallMessage(In, Shown, code, text)) != host::CallMessage::Incomplete;)
      if (m == host::CallMessage::Ended || m == host::CallMessage::Bad) return false;
    return true;
  }
  // Cells holds two bytes a cell, 80 cells a row, both counted from 0: row 1, column 2 is at (80 +
  // 2) * 2 = 164.
  uint8_t CharacterAt(int row, int column) const { return Shown.Cells[(row * 80 + column) * 2]; }
};

int ConnectWhenThere(const std::string& path) {
  // The call may not be listening yet, so a fresh socket is tried every 10 ms, 500 times: about
  // five seconds.
  for (int i = 0; i < 500; ++i) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
    close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  throw std::runtime_error("the call's console never came: " + path);
}

}  // namespace

WatchFigures KeysWatched(const Layout& l, int keys) {
  const std::string dir = l.Root + "/consoles-watched";
  Call c = StartRemote(l.RemoteDir, {"SLX_CONSOLE=none", "SLX_CONSOLES=" + dir, "SLX_NODE=7"});
  if (!WaitFor(c, "Choice,", 10)) throw std::runtime_error("the grid menu never came");
  Console con;
  con.Fd = ConnectWhenThere(dir + "/node7");
  if (send(con.Fd, "A", 1, MSG_NOSIGNAL) != 1) throw std::runtime_error("the console was refused");
  // The whole screen first, with the cursor where the digit will go.
  for (int i = 0; i < 50; ++i)
    if (!con.Read(10)) throw std::runtime_error("the call ended");
  std::vector<Call*> drained{&c};
  DrainFor(drained, 0.5);  // the screen settles: the cursor waits at the menu's entry
  // Read once for all keys: each digit is erased again, so the next one lands in the same cell.
  const int row = con.Shown.CursorRow, column = con.Shown.CursorColumn;
  WatchFigures f;
  for (int k = 0; k < keys; ++k) {
    ReadAvailable(c);
    c.Mark = c.Output.size();
    Clock::time_point sent = Clock::now(), atCaller{}, atConsole{};
    Send(c, "1");
    // A zero time means not seen yet. The console's read may wait 1 ms before the caller's line is
    // looked at, which limits how finely the caller's echo is timed.
    while (atCaller == Clock::time_point{} || atConsole == Clock::time_point{}) {
      if (Seconds(Clock::now() - sent) > 5) throw std::runtime_error("a key's echo never came");
      if (!con.Read(1)) throw std::runtime_error("the call ended");
      if (atConsole == Clock::time_point{} && con.CharacterAt(row, column) == '1') atConsole = Clock::now();
      ReadAvailable(c);
      if (atCaller == Clock::time_point{} && c.Output.find('1', c.Mark) != std::string::npos) atCaller = Clock::now();
    }
    f.ConsoleMs.push_back(Millis(atConsole - sent));
    f.CallerMs.push_back(Millis(atCaller - sent));
    Send(c, "\b");
    // The next key must not start while the old digit is still shown, or it would count as an echo
    // at once.
    for (auto until = Clock::now() + std::chrono::seconds(5); con.CharacterAt(row, column) == '1';) {
      if (Clock::now() > until) throw std::runtime_error("the erased digit stayed on the console");
      if (!con.Read(1)) throw std::runtime_error("the call ended");
      ReadAvailable(c);
    }
  }
  close(con.Fd);
  Stop(c);
  return f;
}

}  // namespace bench
