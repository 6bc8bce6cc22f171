/*
 * Opens a stream socket to a call and moves whole messages over it. ConnectToNode checks the file
 * before connecting and the serving process afterwards, and hands back a descriptor the caller
 * must close. SendAll and NextMessage then work on that descriptor, with NextMessage collecting
 * bytes in a buffer the caller keeps between calls, since a read may end in the middle of a
 * message.
 */
#include "programs/slx-console/connection.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "host/console_directory.h"
#include "host/settings.h"
#include "host/signals.h"

namespace console {

using host::Quoted;

int ConnectToNode(const ConsoleDirectory& dir, const host::ConsoleNode& node, std::string& error) {
  error.clear();
  const std::string path = host::ConsoleSocketPath(dir.Path, node);
  struct stat st;
  // lstat looks at the entry itself, so a symbolic link fails the socket test below even if it
  // leads to a socket.
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) error = "cannot look at " + Quoted(path) + ": " + std::strerror(errno);
    return -1;
  }
  if (!S_ISSOCK(st.st_mode) || st.st_uid != dir.Owner) {
    error = Quoted(path) + " is not a console socket of the directory's owner";
    return -1;
  }
  // Must precede the copy into sun_path below, which has a fixed size and takes the path with its
  // closing null.
  if (!host::ConsoleSocketPathFits(dir.Path, node)) {
    error = "the path " + Quoted(path) + " is too long for a socket";
    return -1;
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::string("cannot make a socket: ") + std::strerror(errno);
    return -1;
  }
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    // Kept because close may overwrite errno.
    int e = errno;
    ::close(fd);
    // Nobody serves the socket: its call has ended without removing it.
    if (e == ECONNREFUSED || e == ENOENT) host::CleanUpEndedConsole(dir.Path, node);
    else error = "cannot connect to " + Quoted(path) + ": " + std::strerror(e);
    return -1;
  }
  ucred peer{};
  socklen_t len = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != dir.Owner) {
    ::close(fd);
    error = Quoted(path) + " is served by another user than the directory's owner";
    return -1;
  }
  return fd;
}

bool SendAll(int fd, const std::string& text) {
  size_t at = 0;
  while (at < text.size()) {
    // MSG_NOSIGNAL turns a closed connection into an error return; otherwise SIGPIPE would end the
    // process. A short send advances the offset and the loop sends the rest.
    ssize_t n = ::send(fd, text.data() + at, text.size() - at, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += size_t(n);
  }
  return true;
}

bool NextMessage(int fd, std::string& in, host::ShownScreen& shown, host::CallMessage& kind, int& exitCode,
                 std::string& text, int ms, bool* timedOut) {
  using Clock = std::chrono::steady_clock;
  // A fixed deadline, so interruptions and partial messages do not extend the wait: with 5000 ms
  // allowed and 1200 gone, the next poll gets at most 3800.
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  if (timedOut) *timedOut = false;
  for (;;) {
    // The buffer is tried before waiting, as an earlier read may already have brought the whole
    // message.
    kind = host::TakeCallMessage(in, shown, exitCode, text);
    if (kind != host::CallMessage::Incomplete) return true;
    int wait = -1;
    if (ms >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0) {
        if (timedOut) *timedOut = true;
        return false;
      }
      wait = int(left);
    }
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, wait);
    // Leaves timedOut false, so the caller has to ask about the stop signal itself.
    if (r < 0 && errno == EINTR && host::StopSignalPending()) return false;
    if (r <= 0) continue;
    char buf[8192];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    in.append(buf, size_t(n));
  }
}

}  // namespace console
