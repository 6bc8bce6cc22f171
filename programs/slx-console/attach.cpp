/*
 * Connects a terminal to one running call in two phases. AttachToNode first asks to attach and
 * waits for the first answer while the terminal is still in its ordinary state, so a refusal is
 * plain text on stderr. Only after a first frame does it take the screen and enter Run, which
 * waits on keyboard and socket together and reports as an End value why it stopped. The receive
 * buffer and the shown screen pass from the first phase to the second, and that value picks the
 * closing line and exit code once the terminal is handed back.
 */
#include "programs/slx-console/attach.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "host/console_protocol.h"
#include "host/settings.h"
#include "host/signals.h"
#include "host/terminal_screen.h"
#include "programs/slx-console/connection.h"

namespace console {

namespace {

// How long the call has to answer the attachment (it answers when it next waits).
constexpr int AnswerMs = 5000;

int Fail(const std::string& text) {
  std::fprintf(stderr, "slx-console: %s\n", text.c_str());
  return 1;
}

enum class End { Detached, Stopped, CallEnded, CallGone, Bad };

// The attached console: keys out, frames in, until it ends.
End Run(int fd, std::string& in, host::ShownScreen& shown, int& exitCode) {
  // The frame that answered the attachment is already in shown; without this the screen would stay
  // undrawn until the call sent another.
  host::DrawScreen(shown.View());
  for (;;) {
    pollfd fds[2] = {{host::ScreenTerminalFd(), POLLIN, 0}, {fd, POLLIN, 0}};
    int r = ::poll(fds, 2, -1);
    if (host::StopSignalPending()) return End::Stopped;
    if (r < 0) {
      // A signal that is not a stop signal merely interrupts the wait.
      if (errno == EINTR) continue;
      return End::Bad;
    }
    // The sysop's terminal gone (a hang-up without SIGHUP): nothing more can be shown or typed.
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return End::Detached;
    if (fds[0].revents) {
      std::string keys;
      int key;
      bool isKeyCode;
      while (host::NextTerminalKey(key, isKeyCode)) {
        if (!isKeyCode && key == DetachKey) {
          // Keys typed ahead of Ctrl-] in the same batch still reach the call; the result does not
          // matter, as the console is leaving either way.
          SendAll(fd, keys);
          return End::Detached;
        }
        unsigned char ch, scan;
        // A key with no PC equivalent is dropped; each other one adds three bytes, so two keys
        // make a six-byte batch.
        if (!host::PcKeyFor(key, isKeyCode, ch, scan)) continue;
        keys += host::console_message::Key;
        keys += char(ch);
        keys += char(scan);
      }
      if (!keys.empty() && !SendAll(fd, keys)) return End::CallGone;
    }
    if (fds[1].revents) {
      char buf[16384];
      // Must not block here, or the keyboard would go unread while the socket is silent.
      ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) return End::CallGone;
      in.append(buf, size_t(n));
      bool drawn = false;
      // One read may hold several messages or part of one. Whole ones are taken in turn, a partial
      // one stays in the buffer for the next read, and three frames in one read cost a single
      // redraw.
      for (;;) {
        std::string text;
        host::CallMessage kind = host::TakeCallMessage(in, shown, exitCode, text);
        if (kind == host::CallMessage::Incomplete) break;
        if (kind == host::CallMessage::Frame) drawn = true;
        else if (kind == host::CallMessage::Bell) host::ScreenTerminalBeep();
        else if (kind == host::CallMessage::Ended) return End::CallEnded;
        else return End::Bad;
      }
      if (drawn) host::DrawScreen(shown.View());
    }
  }
}

}  // namespace

int AttachToNode(const ConsoleDirectory& dir, const host::ConsoleNode& node) {
  const std::string name = "node " + host::NodeText(node);
  std::string error;
  int fd = ConnectToNode(dir, node, error);
  if (fd < 0) return Fail(error.empty() ? "no call on " + name + " in " + host::Quoted(dir.Path) : error);
  host::CatchSignals();  // before the terminal is taken, so that ncurses leaves the stop signals to us
  std::string in, text;
  host::ShownScreen shown;
  host::CallMessage kind;
  int exitCode = 0;
  bool timedOut = false;
  if (!SendAll(fd, std::string(1, host::console_message::Attach)) ||
      !NextMessage(fd, in, shown, kind, exitCode, text, AnswerMs, &timedOut)) {
    ::close(fd);
    // A stop signal also makes the wait fail, so it is looked for before the failure is put down
    // to the call. The exit code follows the shell's custom: SIGINT, 2, gives 130.
    if (host::StopSignalPending()) return 128 + host::TakeStopSignal();
    return Fail(timedOut ? name + " does not answer" : "the call on " + name + " has ended");
  }
  if (kind == host::CallMessage::Busy) {
    ::close(fd);
    return Fail(name + " is busy: " + text);
  }
  if (kind == host::CallMessage::Ended) {
    ::close(fd);
    return Fail("the call on " + name + " has ended");
  }
  if (kind != host::CallMessage::Frame) {
    ::close(fd);
    return Fail(name + " answered with something that is not a console's");
  }
  if (!host::TakeScreenTerminal(error)) {
    ::close(fd);
    return Fail(error.empty() ? "attaching needs a terminal on stdin and stdout" : "cannot show the console here: " + error);
  }
  End end = Run(fd, in, shown, exitCode);
  ::close(fd);
  // Comes before any of the closing lines, which belong on the sysop's ordinary screen.
  host::HandBackScreenTerminal();
  switch (end) {
    case End::Detached:
      std::printf("Detached from %s; its call goes on.\n", name.c_str());
      return 0;
    case End::Stopped:
      std::printf("Detached from %s; its call goes on.\n", name.c_str());
      return 128 + host::TakeStopSignal();
    case End::CallEnded:
      std::printf("The call on %s has ended (exit code %d).\n", name.c_str(), exitCode);
      return 0;
    case End::CallGone:
      std::printf("The call on %s has ended.\n", name.c_str());
      return 0;
    case End::Bad:
      break;
  }
  return Fail(name + " sent something that is not a console's");
}

}  // namespace console
