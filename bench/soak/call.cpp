/*
 * Runs one simulated caller against one process of the program: sets up the line, writes the drop
 * file, forks, then plays a scripted list of steps while timing how long the process may live. The
 * owner's loop drives it without blocking: Wants gives the descriptors to poll, NextWake the
 * latest moment to wake, Ready handles what poll reported, and Advance does whatever depends on
 * time. All of them share the Call, whose Fd, Connecting and LineGone tell how far the line has
 * come. StartCall has to succeed first. Independently of the script, Earliest and Deadline set
 * when a process that lives on is stopped.
 */
#include "bench/soak/call.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/process/calls.h"
#include "bench/soak/caller_line.h"

namespace soak {

namespace {

using namespace std::chrono_literals;

constexpr double DetectWait = 1.5;     // the line's question for the terminal, at the most
constexpr double PeerGoneSeconds = 60;  // a telnet peer that takes nothing counts as gone

// Reads the flags first, so that adding O_NONBLOCK keeps the others.
void NonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(uint16_t(port));
  return a;
}

// A listener on the loopback, on a port of the system's choosing.
int Listen(int& port) {
  // Non-blocking, so that an accept on a caller that has gone again returns instead of holding up
  // the soak.
  int l = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in a = Loopback(0);
  socklen_t len = sizeof a;
  // Port 0 lets the system choose at bind; getsockname then overwrites the address with the real
  // port.
  if (l < 0 || bind(l, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(l, 1) != 0 ||
      getsockname(l, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (l >= 0) close(l);
    return -1;
  }
  port = ntohs(a.sin_port);
  return l;
}

// A port free a moment ago, for the program to listen on.
int FreePort() {
  int port = 0;
  int l = Listen(port);
  if (l < 0) return 0;
  close(l);
  return port;
}

// Each line gets its CR LF, the last one too, and an empty string still takes up a line: {"a", ""}
// gives "a\r\n\r\n". Drop files are read by position, so the empties must stay.
std::string DosLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

// A negative Player is a caller the door doesn't know; otherwise it is an index into Players.
std::string CallerName(const Plan& p, const DoorFacts& d) {
  return p.Player < 0 ? d.Stranger : d.Players[size_t(p.Player)].Name;
}
int Record(const Plan& p, const DoorFacts& d) { return p.Player < 0 ? 0 : d.Players[size_t(p.Player)].Record; }

// --- the line's connection ---

void Connected(Call& c, int fd, Time now) {
  // Every kind of line ends up here once it is up: from StartCall for a ready pair, from Ready
  // after an accept or a finished connect, from TryConnect when connect succeeds at once.
  // Restarting StepStart keeps the time spent connecting out of the first step's timeout.
  c.Fd = fd;
  NonBlocking(fd);
  int one = 1;
  if (c.P.Tcp) setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  c.StepStart = now;
  // A program on listen: starts its call once the caller is there, and its time with it.
  if (c.P.On == Line::TcpListen) c.TimeLimitAt = now + Secs(c.P.Minutes * 60.0 + (c.P.Detect ? DetectWait : 0));
  Trace(c, now, "connected");
}

// The program may not be listening yet, so a refusal only sets the next attempt 20 ms later. A
// connect still in progress keeps its socket in Fd with Connecting set, and Ready settles it when
// the socket turns writable.
void TryConnect(Call& c, Time now) {
  if (c.Connecting) return;
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in a = Loopback(c.Port);
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    Connected(c, s, now);
  } else if (errno == EINPROGRESS) {
    c.Fd = s;
    c.Connecting = true;
  } else {
    close(s);
    c.NextConnect = now + 20ms;
  }
}

// --- the steps ---

void NextStep(Call& c, Time now) {
  // StepStart is where the timeouts of Wait and Pause count from, and NextKey = now lets the first
  // key of a Type step go at once.
  ++c.At;
  c.StepStart = now;
  c.Typed = 0;
  c.NextKey = now;
}

// A key is one byte, or a terminal's arrow (ESC [ letter).
size_t KeyLength(const std::string& s, size_t at) {
  // "\x1b[C" at 0 gives 3, since 0 + 2 < 3; a bare "\x1b[" at the end gives 1, so the length never
  // runs past the string.
  return s.compare(at, 2, "\x1b[") == 0 && at + 2 < s.size() ? 3 : 1;
}

// Plays as many steps as can finish now and returns at the first that needs more output or time;
// the next pass resumes it from At, Typed and StepStart. A lost line skips the rest of the script.
void RunSteps(Call& c, Time now) {
  if ((c.Fd < 0 || c.Connecting) && !c.LineGone) return;  // not connected yet
  if (c.LineGone) c.At = c.P.Steps.size();
  while (c.At < c.P.Steps.size()) {
    const Step& s = c.P.Steps[c.At];
    switch (s.What) {
      case Op::Wait: {
        // Mark is the end of the last match, so a text already answered isn't found again;
        // SearchFrom only saves searching the same bytes twice.
        size_t from = std::max(c.Mark, c.SearchFrom);
        size_t at = c.Seen.find(s.Text, from);
        if (at != std::string::npos) {
          c.Mark = c.SearchFrom = at + s.Text.size();
          c.LastAnswered = now;
          c.KeysSinceAnswer = false;
          Trace(c, now, "sees " + s.Text);
          NextStep(c, now);
          continue;
        }
        // The text may arrive in two pieces, so its length less one stays in the search: with 100
        // bytes seen and a text of 11, the next search starts at 90. This can fall before Mark,
        // hence the max above.
        c.SearchFrom = c.Seen.size() >= s.Text.size() ? c.Seen.size() - s.Text.size() + 1 : 0;
        if (now - c.StepStart < Ms(s.Ms)) return;
        Trace(c, now, "never saw " + s.Text);
        // A text that may be absent just times out and the script goes on; only a Must counts as
        // missed.
        if (s.Must) c.Missed.push_back(s.Text);
        c.KeysSinceAnswer = true;  // what comes later may be answers to something else
        NextStep(c, now);
        continue;
      }
      case Op::Type:
        if (s.Ms == 0) {
          SendKeys(c, s.Text, now);
        } else {
          // As now doesn't move within a pass, a positive Ms lets one key go per pass. An arrow
          // goes out whole, so its three bytes are not spread over the pauses.
          while (c.Typed < s.Text.size() && now >= c.NextKey) {
            size_t n = KeyLength(s.Text, c.Typed);
            SendKeys(c, s.Text.substr(c.Typed, n), now);
            c.Typed += n;
            c.NextKey = now + Ms(s.Ms);
          }
          if (c.Typed < s.Text.size()) return;
        }
        break;
      case Op::Paste: {
        std::string bytes = PasteBytes(s);
        Trace(c, now, "pastes " + std::to_string(bytes.size()) + " bytes");
        SendKeys(c, bytes, now);
        break;
      }
      case Op::Command:
        Trace(c, now, "sends commands " + s.Text);
        SendRaw(c, s.Text, false);
        break;
      case Op::Pause:
        if (now - c.StepStart < Ms(s.Ms)) return;
        break;
      case Op::Hangup:
      case Op::Reset:
        Trace(c, now, s.What == Op::Hangup ? "hangs up" : "resets the connection");
        CloseLine(c, s.What == Op::Reset, now);
        break;
      case Op::ReadSlowly:
        // From here Wants no longer asks for input, and Advance reads SlowBytes every SlowMs
        // instead.
        c.Read = Call::Reading::Slowly;
        c.SlowBytes = s.Size;
        c.SlowMs = s.Ms;
        c.NextSlowRead = now;
        break;
      case Op::StopReading:
        Trace(c, now, "reads nothing more");
        c.Read = Call::Reading::Not;
        c.StoppedAt = now;
        break;
      case Op::Flood:
        Trace(c, now, "floods");
        // Flooding makes Wants ask for POLLOUT even with nothing queued; FloodFrom starts the
        // limit for a peer that takes nothing.
        c.Flooding = true;
        c.FloodFrom = now;
        break;
      case Op::OptionLoop:
        c.Loop = true;
        break;
      case Op::Quit:
        SendKeys(c, "0\r", now);
        c.QuitPending = true;
        break;
    }
    // Reached by the steps that break; Wait has already moved on by itself and continues.
    NextStep(c, now);
  }
  if (!c.Done) {
    c.Done = true;
    // The inactivity limit runs from the last answer seen, when no key has gone since.
    if (c.P.Then != Idle::No && !c.KeysSinceAnswer && !c.LineGone) c.IdleFrom = c.LastAnswered;
    Trace(c, now, "is done");
  }
}

}  // namespace

// Telnet is ended before the descriptors close. The process isn't reaped here; that is done in
// Ready.
Call::~Call() {
  EndTelnet(*this);
  for (int fd : {Fd, Listener, PidFd})
    if (fd >= 0) close(fd);
}

// Prepares the line and the drop file before the fork, as the child may use both at once. On
// false, error says why; the descriptors already stored in c are closed by its destructor.
bool StartCall(Call& c, const DoorFacts& d, const Settings& s, Time now, std::string& error) {
  const Plan& p = c.P;
  int theirs = -1;  // the program's end of its line, handed over as descriptor 3
  std::string setting = "fd:3";
  int pair[2];
  switch (p.On) {
    case Line::SocketPair:
    case Line::TcpFd:
    case Line::Door32:
    case Line::DoorSys:
    case Line::Guest:
      if (p.Tcp) {
        bench::TcpPair(c.Fd, theirs);
      } else if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0) {
        c.Fd = pair[0];
        theirs = pair[1];
      }
      if (c.Fd < 0 || theirs < 0) {
        error = std::string("no socket pair: ") + std::strerror(errno);
        return false;
      }
      break;
    case Line::TcpConnect:
      // Must listen before the fork, or the program could connect too early and be refused. Ready
      // accepts the connection.
      c.Listener = Listen(c.Port);
      if (c.Listener < 0) {
        error = std::string("no listener on the loopback: ") + std::strerror(errno);
        return false;
      }
      setting = "tcp:127.0.0.1:" + std::to_string(c.Port);
      break;
    case Line::TcpListen:
      c.Port = FreePort();
      setting = "listen:127.0.0.1:" + std::to_string(c.Port);
      c.NextConnect = now + 20ms;
      break;
  }
  if (p.Telnet) setting += ",telnet";
  if (p.Utf8) setting += ",utf8";
  if (p.Detect) setting += ",detect";

  const std::string node = NodeDir(d, p.Node), bbs = BbsDir(d, p.Node);
  const std::string name = CallerName(p, d), minutes = std::to_string(p.Minutes);
  std::vector<std::string> argv;
  // Direct calls run slx itself with its settings in the environment; the others go through the
  // launcher, slx-door.
  const bool direct = p.On != Line::Door32 && p.On != Line::DoorSys && p.On != Line::Guest;
  if (direct) {
    argv = {s.Build + "/slx"};
    WriteWhole(node + "/INFO.1", DosLines({"Soak Sysop", name, "1", "38400", "38400", minutes, std::to_string(p.Graphics),
                                           "Soak BBS", "", "", std::to_string(Record(p, d)), ""}));
  } else if (p.On == Line::Guest) {
    argv = {s.Build + "/slx-door", "--guest", std::to_string(d.Grids.size()), "--door", d.Door, "--line", setting,
            "--node", std::to_string(p.Node), "--minutes", minutes};
  } else if (p.On == Line::Door32) {
    argv = {s.Build + "/slx-door", "--door", d.Door};
    // This launcher call isn't given the setting string, so the same choices are passed as flags.
    if (!p.Telnet) argv.push_back("--no-telnet");
    if (p.Utf8) argv.push_back("--utf8");
    if (p.Detect) argv.push_back("--detect");
    argv.push_back(bbs + "/DOOR32.SYS");
    // The second line is the descriptor of the line, 3, where the child puts its end.
    WriteWhole(argv.back(), DosLines({"2", "3", "38400", "Soak BBS 1.0", "1", name, "Alias", "20", minutes,
                                      std::to_string(p.Graphics), std::to_string(p.Node)}));
  } else {
    // Indexes count from 0, so l[9] is the file's tenth line; whatever isn't set stays "0".
    std::vector<std::string> l(52, "0");
    l[0] = "COM1:";
    l[1] = l[4] = "38400";
    l[3] = std::to_string(p.Node);
    l[9] = name;
    l[18] = minutes;
    l[19] = p.Graphics == 0 ? "NG" : p.Graphics == 3 ? "RIP" : "GR";
    l[34] = "Soak Sysop";
    l[35] = "Alias";
    argv = {s.Build + "/slx-door", "--door", d.Door, bbs + "/DOOR.SYS"};
    WriteWhole(argv.back(), DosLines(l));
  }
  const std::string errors = bbs + "/stderr.txt";

  c.Pid = fork();
  if (c.Pid < 0) {
    error = std::string("fork: ") + std::strerror(errno);
    return false;
  }
  if (c.Pid == 0) {
    // A soak that is itself ended leaves no call behind.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // dup2 onto the same number does nothing and would leave close-on-exec set, so the flag is
    // cleared by hand; a real dup2 makes a copy without it.
    if (theirs == 3) fcntl(3, F_SETFD, 0);
    else if (theirs >= 0) dup2(theirs, 3);
    // Opened after descriptor 3 is in place, so that dup2 can't overwrite them. The originals
    // close at exec, the copies on 0 to 2 stay.
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    dup2(null, 0);
    dup2(null, 1);
    dup2(err, 2);
    setenv("SLX_CONSOLE", "none", 1);
    // Every COM port is set: no default device is ever opened.
    for (int n = 2; n <= 8; ++n) setenv(("SLX_COM" + std::to_string(n)).c_str(), "", 1);
    // The launcher sets COM1 itself for DOOR32.SYS and --line; DOOR.SYS's COM1 is the machine's.
    setenv("SLX_COM1", direct || p.On == Line::DoorSys ? setting.c_str() : "", 1);
    if (direct) {
      setenv("SLX_DRIVE_D", d.Root.c_str(), 1);
      setenv("SLX_PROGRAM_DIR", node.c_str(), 1);
    }
    // _exit skips the exit handlers and buffered output inherited from the soak. The trace shows
    // the raw wait status: 126 appears as 32256, a failed exec's 127 as 32512.
    if (chdir(direct ? node.c_str() : bbs.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  // With a copy left open here, the caller's end would never see the program close the line.
  if (theirs >= 0) close(theirs);
  // A pidfd turns readable when the process ends, so one poll covers both the line and the
  // process.
  c.PidFd = int(syscall(SYS_pidfd_open, c.Pid, 0));
  if (c.PidFd < 0) {
    error = std::string("pidfd_open: ") + std::strerror(errno);
    kill(c.Pid, SIGKILL);
    waitpid(c.Pid, nullptr, 0);
    return false;
  }
  c.Start = c.StepStart = c.LastKey = c.LastAnswered = now;
  // One minute with Detect gives 61.5 s. For a program on listen, Connected sets this anew when
  // the caller arrives.
  c.TimeLimitAt = now + Secs(p.Minutes * 60.0 + (p.Detect ? DetectWait : 0));
  Trace(c, now, "starts " + Describe(p) + " as process " + std::to_string(c.Pid) + " (" + setting + ")");
  if (c.Fd >= 0) Connected(c, c.Fd, now);
  StartTelnet(c);
  if (p.What == Kind::SlowReader && c.Fd >= 0) {
    // A small buffer on a TCP line fills early, so the program soon feels that its caller reads
    // slowly.
    int small = 2048;
    setsockopt(c.Fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  }
  return true;
}

// Asks for POLLOUT only when there is something to send and for POLLIN only in normal reading;
// otherwise poll would return at once, over and over. With no events the socket is left out
// altogether, since poll reports a hang-up even unasked.
void Wants(const Call& c, std::vector<pollfd>& fds) {
  if (!c.Ended && c.PidFd >= 0) fds.push_back({c.PidFd, POLLIN, 0});
  if (c.Listener >= 0) fds.push_back({c.Listener, POLLIN, 0});
  if (c.Fd < 0 || c.LineGone) return;
  short events = 0;
  if (c.Connecting) events = POLLOUT;
  else {
    if (c.Read == Call::Reading::Normal) events |= POLLIN;
    if (!c.Out.empty() || c.Flooding) events |= POLLOUT;
  }
  if (events) fds.push_back({c.Fd, events, 0});
}

// Compares with the descriptors as they are now, so an entry for one closed earlier in the round
// matches nothing and is dropped.
void Ready(Call& c, const pollfd& p, Time now) {
  if (p.fd == c.PidFd) {
    if (c.Ended) return;
    int status = 0;
    // Reaps the process and takes its resource usage in the same call; Ended keeps this from
    // happening twice.
    if (wait4(c.Pid, &status, WNOHANG, &c.Usage) == c.Pid) {
      c.Ended = true;
      c.End = now;
      c.Status = status;
      // What the program said last is still read, so that the caller's screen is complete.
      if (c.Read == Call::Reading::Normal) ReadIn(c, SIZE_MAX, now);
      Trace(c, now, "ended with status " + std::to_string(status));
    }
    return;
  }
  if (p.fd == c.Listener) {
    int fd = accept4(c.Listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    // A call has one caller, so the listener goes after the first accept.
    close(c.Listener);
    c.Listener = -1;
    Connected(c, fd, now);
    return;
  }
  if (p.fd != c.Fd) return;
  if (c.Connecting) {
    // A socket turns writable whether the connect worked or failed; SO_ERROR tells which. After a
    // failure Fd is -1 again, which lets Advance retry.
    int error = 0;
    socklen_t len = sizeof error;
    getsockopt(c.Fd, SOL_SOCKET, SO_ERROR, &error, &len);
    c.Connecting = false;
    if (error == 0) {
      Connected(c, c.Fd, now);
    } else {
      close(c.Fd);
      c.Fd = -1;
      c.NextConnect = now + 20ms;
    }
    return;
  }
  if (p.revents & (POLLIN | POLLHUP | POLLERR)) ReadIn(c, SIZE_MAX, now);
  if (p.revents & POLLOUT) Flush(c, now);
}

// Does what falls due by the clock, and is harmless to call early, as each part checks its own
// time.
void Advance(Call& c, const Settings& s, Time now) {
  if (c.Ended) return;
  if (c.P.On == Line::TcpListen && c.Fd < 0 && !c.LineGone && now >= c.NextConnect) {
    TryConnect(c, now);
  }
  if (c.Read == Call::Reading::Slowly && now >= c.NextSlowRead) {
    ReadIn(c, c.SlowBytes, now);
    c.NextSlowRead = now + Ms(c.SlowMs);
  }
  for (size_t i = 0; i < c.Later.size();) {
    if (c.Later[i].first <= now) {
      Trace(c, now, "answers " + c.Later[i].second);
      SendReply(c, c.Later[i].second);
      // The index stays, because the next reply slides into this place.
      c.Later.erase(c.Later.begin() + long(i));
    } else {
      ++i;
    }
  }
  if (!c.LoopOut.empty() && now >= c.LoopNext) {
    SendRaw(c, c.LoopOut, false);
    c.LoopOut.clear();
    c.LoopNext = now + 50ms;  // the loop goes on, but a peer of the soak stays light
  }
  RunSteps(c, now);
  Flush(c, now);

  // SIGTERM goes once, SIGKILL two seconds later and then every ten until Ready sees the end.
  if (!c.Overdue && now > Deadline(c, s)) {
    c.Overdue = true;
    c.KillAt = now + 2s;
    Trace(c, now, std::string("outlived ") + Earliest(c).What + ": stopped with SIGTERM");
    kill(c.Pid, SIGTERM);
  } else if (c.Overdue && now >= c.KillAt) {
    kill(c.Pid, SIGKILL);
    c.KillAt = now + 10s;
  }
}

Time NextWake(const Call& c, const Settings& s) {
  if (c.Ended) return Time::max();
  // The extra millisecond is needed because Advance tests for strictly later than the deadline.
  Time t = c.Overdue ? c.KillAt : Deadline(c, s) + 1ms;
  auto sooner = [&](Time x) { t = std::min(t, x); };
  if (c.P.On == Line::TcpListen && c.Fd < 0 && !c.LineGone) sooner(c.NextConnect);
  if (c.Read == Call::Reading::Slowly) sooner(c.NextSlowRead);
  for (const auto& l : c.Later) sooner(l.first);
  if (!c.LoopOut.empty()) sooner(c.LoopNext);
  if ((c.Fd >= 0 || c.LineGone) && c.At < c.P.Steps.size()) {
    const Step& st = c.P.Steps[c.At];
    if (st.What == Op::Wait || st.What == Op::Pause) sooner(c.StepStart + Ms(st.Ms));
    else if (st.What == Op::Type) sooner(c.NextKey);
    else sooner(c.StepStart);
  }
  return t;
}

// Picks the limit whose time plus pause comes first, not the one that starts first: a hang-up at
// 100 s with pause 5 gives 105, so a menu 0 at 103 with pause 0 wins. Events that haven't happened
// are skipped.
Limit Earliest(const Call& c) {
  Limit best{c.TimeLimitAt, "the time limit", 3};
  auto consider = [&](const std::optional<Time>& at, double plus, const char* what, double pause) {
    if (!at) return;
    Time t = *at + Secs(plus);
    if (t + Secs(pause) < best.At + Secs(best.Pause)) best = {t, what, pause};
  };
  consider(c.HangupAt, 0, c.RunOver ? "the hang-up at the run's end" : "the hang-up", 5);
  consider(c.QuitAt, 0, "the menu's 0", 0);
  consider(c.IdleFrom, c.P.IdleSeconds, "the inactivity limit", 1);
  consider(c.FloodFrom, PeerGoneSeconds, "a peer taking nothing for a minute", 5);
  // A stranger is owed no session, so the limit is the start itself and only the slack is left for
  // the answer.
  if (c.P.What == Kind::Stranger) consider(c.Start, 0, "the launcher's answer", 0);
  return best;
}

// One minute with Detect: 61.5 s, plus the pause of 3, the slack and another 1.5, so 66 s plus
// slack after the start.
Time Deadline(const Call& c, const Settings& s) {
  Limit l = Earliest(c);
  return l.At + Secs(l.Pause + s.Slack + (c.P.Detect ? DetectWait : 0));
}

void HangUp(Call& c, Time now) {
  if (c.Ended) return;
  if (c.Fd < 0 && !c.LineGone) {
    // Still waiting for its caller: a program at listen: is stopped as its sysop would.
    c.StoppedBySoak = true;
    if (c.P.On == Line::TcpListen) kill(c.Pid, SIGTERM);
  }
  Trace(c, now, "hangs up at the end of the run");
  // Checked before CloseLine, so a caller who had already hung up keeps that as the reason rather
  // than the run's end.
  if (!c.HangupAt) c.RunOver = true;
  CloseLine(c, false, now);
}

}  // namespace soak
