// The directory of the calls' consoles (SLX_CONSOLES, slx-door --consoles), private to the user
// who runs the calls: only that user (and root, who may watch another user's calls, such as
// the service units' dynamic user's) may enter it, list it or connect to its sockets. A call on
// BBS node n serves its console on the Unix socket "node<n>" there ("guest<n>" for a call on a
// node of the launcher's own) and holds the lock file "node<n>.lock" locked while it runs, so
// that what a call that has ended left behind (a crash, SIGKILL) is told from a running call's
// by anyone who can take the lock, and removed safely.
#pragma once
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace host {

// A node as the consoles name it: a BBS's node n, or the launcher's own guest node n.
struct ConsoleNode {
  bool Guest = false;
  int Number = 1;
  auto operator<=>(const ConsoleNode&) const = default;
};
// "2" or "guest3" (0 to 65535), as the sysop types it and the listing shows it; false for
// anything else.
bool ParseConsoleNode(std::string_view text, ConsoleNode& node);
std::string NodeText(const ConsoleNode& node);

// What a directory is checked for: a call publishes only in a directory of its own user's, and
// makes it (mode 0700) when it is missing; a console watches in one of its own user's, or, run
// as root, in anyone's.
enum class ConsoleUse { Publish, Watch };

// Checks that dir is a directory (not a symbolic link) that no one but its owner may read, write
// or enter, and whose owner the use allows (owner, when given, is set to it). False with error,
// which names the directory.
bool PrivateConsoleDirectory(const std::string& dir, ConsoleUse use, std::string& error, uid_t* owner = nullptr);

std::string ConsoleSocketPath(const std::string& dir, const ConsoleNode& node);
std::string ConsoleLockPath(const std::string& dir, const ConsoleNode& node);
// Whether a socket of the node fits the path length a Unix socket address allows.
bool ConsoleSocketPathFits(const std::string& dir, const ConsoleNode& node);

// Takes the node's lock for a call that publishes its console: the lock file's descriptor, held
// for as long as the call runs. -1 when a running call holds it (error empty) or when the file
// cannot be made (error).
int LockConsoleNode(const std::string& dir, const ConsoleNode& node, std::string& error);
// Removes the node's socket, then its lock file, by the call holding the lock.
void RemoveConsoleFiles(const std::string& dir, const ConsoleNode& node);

// When no running call holds the node's lock, removes the node's socket and lock file (what a
// call that ended without doing so left) and returns true; socketRemoved tells whether a socket
// was among them. A running call's files are left alone (false). In a directory of another
// user's (root watching), nothing is made: only a lock file of the owner's is taken.
bool CleanUpEndedConsole(const std::string& dir, const ConsoleNode& node, bool* socketRemoved = nullptr);

// The nodes that have a socket or a lock file in dir, in order (the BBS's, then the guests').
std::vector<ConsoleNode> ConsoleNodes(const std::string& dir);

}  // namespace host
