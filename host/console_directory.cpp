/*
 * Manages a directory of console nodes, where each node has a socket file and a lock file beside
 * it. PrivateConsoleDirectory checks the directory itself; the other functions take it as given.
 * The lock, not the presence of the files, tells whether a node is in use: LockConsoleNode takes
 * it for a console, and CleanUpEndedConsole removes the files only after taking it too.
 * ConsoleNodes goes by file names alone, so it can list ended nodes.
 */
#include "host/console_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/settings.h"

namespace host {

namespace {

std::string Join(const std::string& dir, const std::string& name) {
  std::string d = dir;
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  return d + "/" + name;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The lock file opened (made when missing, for the directory's owner only) and locked without
// waiting: its descriptor, or -1 with errno (EWOULDBLOCK: a running call holds it). In another
// user's directory only a plain file of that user's is a lock. A file removed between the
// opening and the locking by whoever held it before is not the node's lock any more: it is
// opened afresh.
int TakeLock(const std::string& path, uid_t owner) {
  const bool ours = owner == ::geteuid();
  for (int attempt = 0; attempt < 8; ++attempt) {
    // O_NONBLOCK keeps the opening of a pipe or device in another user's directory from waiting
    // before its type is checked. Nothing is created there, so a missing lock file fails with
    // ENOENT.
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (ours ? O_CREAT : O_NONBLOCK), 0600);
    if (fd < 0) return -1;
    struct stat file;
    if (!ours && (::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode) || file.st_uid != owner)) {
      ::close(fd);
      errno = EPERM;
      return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      // Closing may change errno, and LockConsoleNode needs EWOULDBLOCK intact.
      int e = errno;
      ::close(fd);
      errno = e;
      return -1;
    }
    // The lock belongs to the opened file, not to its name: once the name is gone, another process
    // could make and lock a new file under it.
    struct stat held, named;
    if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && SameFile(held, named)) return fd;
    ::close(fd);
  }
  // On Linux EAGAIN equals EWOULDBLOCK, so LockConsoleNode reports this as a node in use.
  errno = EAGAIN;
  return -1;
}

std::string FileName(const ConsoleNode& node) { return (node.Guest ? "guest" : "node") + std::to_string(node.Number); }

// The number at the start of text, up to 65535: its length, or 0.
size_t Number(std::string_view text, int& n) {
  size_t i = 0;
  long v = 0;
  while (i < text.size() && i < 5 && text[i] >= '0' && text[i] <= '9') v = v * 10 + (text[i++] - '0');
  // "65535" gives 5; "65536" and the six digits of "000001" give 0. "12a" gives 2, and the callers
  // refuse it because that is short of the whole text.
  if (i == 0 || v > 65535 || (i < text.size() && text[i] >= '0' && text[i] <= '9')) return 0;
  n = int(v);
  return i;
}

// "node<n>", "guest<n>" and their ".lock": the node.
bool NodeOfFile(std::string_view file, ConsoleNode& node) {
  if (file.ends_with(".lock")) file.remove_suffix(5);
  for (bool guest : {false, true}) {
    std::string_view prefix = guest ? "guest" : "node";
    if (!file.starts_with(prefix)) continue;
    std::string_view digits = file.substr(prefix.size());
    node.Guest = guest;
    // The bare prefix "node" would pass the comparison as 0 == 0, hence the second test.
    return Number(digits, node.Number) == digits.size() && !digits.empty();
  }
  return false;
}

}  // namespace

bool ParseConsoleNode(std::string_view text, ConsoleNode& node) {
  node.Guest = text.starts_with("guest");
  if (node.Guest) text.remove_prefix(5);
  return !text.empty() && Number(text, node.Number) == text.size();
}

std::string NodeText(const ConsoleNode& node) { return (node.Guest ? "guest" : "") + std::to_string(node.Number); }

bool PrivateConsoleDirectory(const std::string& dir, ConsoleUse use, std::string& error, uid_t* owner) {
  if (dir.empty()) {
    error = "no directory given";
    return false;
  }
  struct stat st;
  if (::lstat(dir.c_str(), &st) != 0 && errno == ENOENT && use == ConsoleUse::Publish) {
    // EEXIST means another process made it in the meantime; the checks below judge it like any
    // other.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
      error = "cannot make " + Quoted(dir) + ": " + std::strerror(errno);
      return false;
    }
  }
  if (::lstat(dir.c_str(), &st) != 0) {
    error = errno == ENOENT ? "no directory " + Quoted(dir) : "cannot look at " + Quoted(dir) + ": " + std::strerror(errno);
    return false;
  }
  if (S_ISLNK(st.st_mode)) {
    error = Quoted(dir) + " is a symbolic link, not the directory itself";
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    error = Quoted(dir) + " is not a directory";
    return false;
  }
  if (st.st_uid != ::geteuid() && !(use == ConsoleUse::Watch && ::geteuid() == 0)) {
    error = "not the owner of " + Quoted(dir) + " (it belongs to uid " + std::to_string(st.st_uid) + ")";
    return false;
  }
  // Mode 0750 leaves 050 here and is refused.
  if (st.st_mode & 077) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
    error = Quoted(dir) + " is open to other users (mode " + mode + "; chmod 700 makes it private)";
    return false;
  }
  if (owner) *owner = st.st_uid;
  return true;
}

std::string ConsoleSocketPath(const std::string& dir, const ConsoleNode& node) { return Join(dir, FileName(node)); }

std::string ConsoleLockPath(const std::string& dir, const ConsoleNode& node) { return ConsoleSocketPath(dir, node) + ".lock"; }

bool ConsoleSocketPathFits(const std::string& dir, const ConsoleNode& node) {
  // Strictly less, to leave room for the closing zero.
  return ConsoleSocketPath(dir, node).size() < sizeof(sockaddr_un::sun_path);
}

// Returns the descriptor, which holds the lock until the caller closes it. With -1, an empty error
// means the node is in use.
int LockConsoleNode(const std::string& dir, const ConsoleNode& node, std::string& error) {
  error.clear();
  const std::string path = ConsoleLockPath(dir, node);
  int fd = TakeLock(path, ::geteuid());
  if (fd < 0 && errno != EWOULDBLOCK) error = "cannot lock " + Quoted(path) + ": " + std::strerror(errno);
  return fd;
}

// The lock file goes last: with its name gone first, a new console could start and have its socket
// removed here.
void RemoveConsoleFiles(const std::string& dir, const ConsoleNode& node) {
  ::unlink(ConsoleSocketPath(dir, node).c_str());
  ::unlink(ConsoleLockPath(dir, node).c_str());
}

bool CleanUpEndedConsole(const std::string& dir, const ConsoleNode& node, bool* socketRemoved) {
  if (socketRemoved) *socketRemoved = false;
  struct stat d;
  if (::lstat(dir.c_str(), &d) != 0) return false;
  // In the user's own directory a missing lock file is made here, so a socket left without one is
  // still removed.
  int fd = TakeLock(ConsoleLockPath(dir, node), d.st_uid);
  if (fd < 0) return false;
  struct stat st;
  if (socketRemoved) *socketRemoved = ::lstat(ConsoleSocketPath(dir, node).c_str(), &st) == 0;
  RemoveConsoleFiles(dir, node);
  ::close(fd);
  return true;
}

std::vector<ConsoleNode> ConsoleNodes(const std::string& dir) {
  std::vector<ConsoleNode> nodes;
  if (DIR* d = ::opendir(dir.c_str())) {
    ConsoleNode node;
    while (dirent* e = ::readdir(d))
      if (NodeOfFile(e->d_name, node)) nodes.push_back(node);
    ::closedir(d);
  }
  // A node's socket and lock file both yield the node; unique drops only neighbouring duplicates,
  // hence the sort first.
  std::sort(nodes.begin(), nodes.end());
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
  return nodes;
}

}  // namespace host
