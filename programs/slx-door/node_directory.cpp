/*
 * Makes, opens, checks and locks a node's directory, then writes files into it through the
 * descriptor that holds the lock. TakeNodeDirectory has to return Taken before WriteNodeFile is
 * called, since the latter creates and renames relative to node.Fd and uses node.Path only in its
 * message.
 */
#include "programs/slx-door/node_directory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/settings.h"

namespace launcher {

using host::Quoted;

NodeTaken TakeNodeDirectory(const std::string& path, NodeDirectory& node, std::string& error) {
  node = NodeDirectory{};
  error.clear();
  // EEXIST is no failure, since the directory may be left from an earlier call; what stands there
  // is judged once it is open.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    error = "cannot make " + Quoted(path) + ": " + std::strerror(errno);
    return NodeTaken::Refused;
  }
  // Not close-on-exec: the program holds the lock from here to the end of the call.
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) {
    struct stat st;
    // The open fails on a link because of O_NOFOLLOW, but its errno may be the one for a
    // non-directory, so lstat finds out which message fits.
    const bool link = ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    error = Quoted(path) + (link ? " is a symbolic link, not the node's own directory"
                                 : errno == ENOTDIR ? " is not a directory"
                                                    : std::string(": ") + std::strerror(errno));
    return NodeTaken::Refused;
  }
  struct stat st;
  // Asked of the descriptor, not the path, so the answers hold for the very directory that is
  // locked below.
  if (::fstat(fd, &st) != 0) error = "cannot look at " + Quoted(path) + ": " + std::strerror(errno);
  else if (st.st_uid != ::geteuid())
    error = Quoted(path) + " belongs to another user (uid " + std::to_string(st.st_uid) + ") than slx-door's";
  else if (st.st_mode & S_IWOTH) error = Quoted(path) + " is writable by others";
  if (!error.empty()) {
    ::close(fd);
    return NodeTaken::Refused;
  }
  // LOCK_NB returns at once instead of waiting for the other call to end; error stays empty for
  // Busy.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int e = errno;
    ::close(fd);
    if (e == EWOULDBLOCK) return NodeTaken::Busy;
    error = "cannot lock " + Quoted(path) + ": " + std::strerror(e);
    return NodeTaken::Refused;
  }
  node.Path = path;
  node.Fd = fd;
  return NodeTaken::Taken;
}

bool WriteNodeFile(const NodeDirectory& node, const std::string& name, std::string_view bytes, std::string& error) {
  const std::string path = node.Path + "/" + name;
  std::string fresh;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    unsigned char random[6];
    if (::getrandom(random, sizeof random, 0) != ssize_t(sizeof random)) break;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%02x%02x%02x%02x%02x%02x", random[0], random[1], random[2], random[3],
                  random[4], random[5]);
    fresh = name + suffix;
    fd = ::openat(node.Fd, fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Only a name already in use is worth another random suffix.
    if (fd < 0 && errno != EEXIST) break;
  }
  bool written = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
  if (fd >= 0 && ::close(fd) != 0) written = false;
  // The rename replaces an older file in one step, so a reader finds either the old contents or
  // the new, not a part.
  if (!written || ::renameat(node.Fd, fresh.c_str(), node.Fd, name.c_str()) != 0) {
    error = "cannot write " + Quoted(path) + ": " + std::strerror(errno);
    if (fd >= 0) ::unlinkat(node.Fd, fresh.c_str(), 0);
    return false;
  }
  return true;
}

}  // namespace launcher
