#include "host/console_server.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "host/console_directory.h"
#include "host/console_protocol.h"
#include "host/monotonic_clock.h"
#include "host/pc_screen.h"
#include "host/serial_endpoint_ports.h"
#include "host/settings.h"
#include "host/terminal.h"
#include "host/wait.h"

namespace host {

namespace {

// Connections that have not yet said what they want: at most this many at once, each for at
// most AskingMicros (a console says it at once).
constexpr int MaxAsking = ConsolePollMax - 2;
constexpr int64_t AskingMicros = 5 * 1000000LL;
// How long the end of the call waits for the attached console to take its last message.
constexpr int64_t EndingMicros = 200000;

struct Asking {
  int Fd = -1;
  int64_t Since = 0;
};

struct Watcher {
  int Fd = -1;
  std::string In, Out;  // messages from it, not yet whole; messages to it, not yet sent
  SentScreen Sent;
  PendingKeys Keys;
};

struct Console {
  bool Published = false;
  std::string Dir;
  ConsoleNode Node;
  std::string Caller;
  int64_t Since = 0;  // when the call started, in seconds since 1970
  int Listen = -1;
  int Lock = -1;
  std::vector<Asking> Waiting;
  Watcher W;
  int64_t LastServe = 0;
  // The files' paths where a signal handler can reach them without allocating.
  char SocketPath[sizeof(sockaddr_un::sun_path)] = "";
  char LockPath[sizeof(sockaddr_un::sun_path) + 8] = "";
};
Console Con;

void Say(const std::string& error) {
  SayBesideLines(std::string(ConsolesSettingName) + ": " + error + "; this call's console is not published");
}

// Sends what it can of out without waiting; false when the other end is gone.
bool SendSome(int fd, std::string& out) {
  while (!out.empty()) {
    ssize_t n = ::send(fd, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      out.erase(0, size_t(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
  return true;
}

// A short answer, whole or not at all, and the connection closed.
void AnswerAndClose(int fd, std::string text) {
  SendSome(fd, text);
  ::close(fd);
}

std::string InfoText() {
  ScreenView screen = PcScreen();
  std::string info(1, console_message::Info);
  auto field = [&](const char* key, const std::string& value) { info += std::string(key) + " " + InfoValue(value) + "\n"; };
  field("pid", std::to_string(::getpid()));
  field("node", NodeText(Con.Node));
  field("caller", CallerNameText(Con.Caller));
  field("line", ComLinesDescription());
  field("since", std::to_string(Con.Since));
  field("watched", Con.W.Fd >= 0 ? "yes" : "no");
  field("status", ScreenRowText(screen.Cells, pc::TextRows - 1));
  return info + "\n";
}

void Detach() {
  if (Con.W.Fd >= 0) ::close(Con.W.Fd);
  Con.W = Watcher{};
}

// The attached console's keys taken, what has changed sent; it is let go when it has gone or
// says what is not ours.
void ServeWatcher() {
  Watcher& w = Con.W;
  if (w.Fd < 0) return;
  StorePendingKeys(w.Keys);
  char buf[512];
  for (;;) {
    ssize_t n = ::recv(w.Fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      w.In.append(buf, size_t(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
      Detach();
      return;
    }
    break;
  }
  size_t at = 0;
  while (at < w.In.size()) {
    if (w.In[at] != console_message::Key) {
      Detach();
      return;
    }
    if (w.In.size() - at < 3) break;
    StoreOrKeepKey(w.Keys, uint8_t(w.In[at + 1]), uint8_t(w.In[at + 2]));
    at += 3;
  }
  w.In.erase(0, at);
  // A frame only once the last has gone: a console that reads slowly gets fewer frames, each
  // with all that changed, and what waits for it stays within one screen.
  if (w.Out.empty()) AppendScreenFrame(w.Out, PcScreen(), w.Sent);
  if (!SendSome(w.Fd, w.Out)) Detach();
}

void Attach(int fd) {
  if (Con.W.Fd >= 0) {
    AnswerAndClose(fd, std::string(1, console_message::Busy) + "another console is attached\n");
    return;
  }
  Con.W = Watcher{};
  Con.W.Fd = fd;
  ServeWatcher();
}

// The first byte of a connection: what it wants.
void ServeAsking(size_t i) {
  int fd = Con.Waiting[i].Fd;
  char request = 0;
  ssize_t n = ::recv(fd, &request, 1, MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  Con.Waiting.erase(Con.Waiting.begin() + long(i));
  if (n == 1 && request == console_message::List) AnswerAndClose(fd, InfoText());
  else if (n == 1 && request == console_message::Attach) Attach(fd);
  else ::close(fd);
}

// New connections, from processes of this user's, or root's (a sysop watching the calls of
// another user, such as the service units' dynamic one).
void AcceptAll() {
  for (;;) {
    int fd = ::accept4(Con.Listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;
    }
    ucred peer{};
    socklen_t len = sizeof peer;
    bool ours = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 && (peer.uid == ::geteuid() || peer.uid == 0);
    if (!ours || int(Con.Waiting.size()) >= MaxAsking) {
      ::close(fd);
      continue;
    }
    Con.Waiting.push_back({fd, MonotonicMicros()});
  }
}

void DropSilent() {
  if (Con.Waiting.empty()) return;
  int64_t now = MonotonicMicros();
  for (size_t i = Con.Waiting.size(); i-- > 0;)
    if (now - Con.Waiting[i].Since >= AskingMicros) {
      ::close(Con.Waiting[i].Fd);
      Con.Waiting.erase(Con.Waiting.begin() + long(i));
    }
}

bool MakeSocket() {
  const std::string path = ConsoleSocketPath(Con.Dir, Con.Node);
  ::unlink(path.c_str());  // what a call that has ended left (we hold the node's lock)
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    Say(std::string("cannot make a socket: ") + std::strerror(errno));
    return false;
  }
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
  mode_t mask = ::umask(077);  // the socket is the user's alone from the start
  int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  int e = errno;
  ::umask(mask);
  if (bound != 0 || ::listen(fd, MaxAsking) != 0) {
    if (bound != 0) errno = e;
    Say("cannot serve " + Quoted(path) + ": " + std::strerror(errno));
    ::close(fd);
    return false;
  }
  Con.Listen = fd;
  std::memcpy(Con.SocketPath, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

void PublishConsole() {
  if (Con.Published) return;
  const std::string dir = ConsolesSetting();
  if (dir.empty()) return;
  Con = Console{};
  Con.Dir = dir;
  const std::string node = NodeSetting();
  if (!node.empty() && !ParseConsoleNode(node, Con.Node)) {
    SettingError(NodeSettingName, "not a node (0 to 65535, or guest and the number): " + Quoted(node));
    Con.Node = ConsoleNode{};
  }
  Con.Caller = CallerSetting();
  Con.Since = int64_t(std::time(nullptr));
  std::string error;
  if (!PrivateConsoleDirectory(dir, ConsoleUse::Publish, error)) return Say(error);
  if (!ConsoleSocketPathFits(dir, Con.Node))
    return Say("the path " + Quoted(ConsoleSocketPath(dir, Con.Node)) + " is too long for a socket (at most " +
               std::to_string(sizeof(sockaddr_un::sun_path) - 1) + " bytes)");
  Con.Lock = LockConsoleNode(dir, Con.Node, error);
  if (Con.Lock < 0) {
    if (error.empty()) error = "node " + NodeText(Con.Node) + "'s console is published by a call that is still running";
    return Say(error);
  }
  const std::string lock = ConsoleLockPath(dir, Con.Node);
  std::memcpy(Con.LockPath, lock.c_str(), lock.size() + 1);
  if (!MakeSocket()) {
    ::unlink(Con.LockPath);
    ::close(Con.Lock);
    Con = Console{};
    return;
  }
  Con.Published = true;
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(UnpublishConsoleNow);  // an exit that does not come back through the program's entry
  }
}

bool ConsolePublished() { return Con.Published; }

void PumpConsole() {
  if (!Con.Published || (Con.W.Fd < 0 && Con.Waiting.empty())) return;
  int64_t now = MonotonicMicros();
  if (now - Con.LastServe < DrawMicros) return;
  Con.LastServe = now;
  DropSilent();
  ServeWatcher();
}

void DrawConsole() {
  if (!Con.Published || Con.W.Fd < 0) return;
  Con.LastServe = MonotonicMicros();
  ServeWatcher();
}

int ConsolePollFds(pollfd* fds, int max) {
  if (!Con.Published) return 0;
  DropSilent();
  int n = 0;
  auto add = [&](int fd, short events) {
    if (n < max) fds[n++] = {fd, events, 0};
  };
  add(Con.Listen, POLLIN);
  for (const Asking& a : Con.Waiting) add(a.Fd, POLLIN);
  if (Con.W.Fd >= 0) add(Con.W.Fd, short(POLLIN | (Con.W.Out.empty() ? 0 : POLLOUT)));
  return n;
}

void ConsolePolled(const pollfd* fds, int n) {
  if (!Con.Published) return;
  bool watcher = false, listen = false;
  std::vector<int> asking;
  for (int i = 0; i < n; ++i) {
    if (!fds[i].revents) continue;
    if (fds[i].fd == Con.Listen) listen = true;
    else if (fds[i].fd == Con.W.Fd) watcher = true;
    else asking.push_back(fds[i].fd);
  }
  if (watcher) ServeWatcher();
  for (int fd : asking)
    for (size_t i = 0; i < Con.Waiting.size(); ++i)
      if (Con.Waiting[i].Fd == fd) {
        ServeAsking(i);
        break;
      }
  if (listen) AcceptAll();
}

void ConsoleBeep() {
  if (Con.Published && Con.W.Fd >= 0 && Con.W.Out.size() < 65536) Con.W.Out += console_message::Bell;
}

void EndConsole(int exitCode) {
  if (!Con.Published) return;
  if (Con.W.Fd >= 0) {
    Con.W.Out += console_message::Ended;
    Con.W.Out += char(exitCode & 0xFF);
    int64_t until = MonotonicMicros() + EndingMicros;
    while (!Con.W.Out.empty() && SendSome(Con.W.Fd, Con.W.Out) && !Con.W.Out.empty()) {
      if (MonotonicMicros() >= until) break;
      WaitForDescriptor(Con.W.Fd, POLLOUT, until);
    }
    Detach();
  }
  for (const Asking& a : Con.Waiting) ::close(a.Fd);
  ::close(Con.Listen);
  RemoveConsoleFiles(Con.Dir, Con.Node);
  ::close(Con.Lock);
  Con = Console{};
}

void UnpublishConsoleNow() {
  if (!Con.Published) return;
  ::unlink(Con.SocketPath);
  ::unlink(Con.LockPath);
}

}  // namespace host
