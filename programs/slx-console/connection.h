// slx-console's connection to a call's console (host/console_protocol.h), checked before it is
// used: the socket is one of the directory's owner's, in the private directory, and the process
// serving it runs as that user (this user's own, or, for root, another user's calls).
#pragma once
#include <sys/types.h>

#include <string>

#include "host/console_directory.h"
#include "host/console_protocol.h"

namespace console {

// A consoles' directory as checked (host::PrivateConsoleDirectory): its path and its owner, the
// user the calls there run as.
struct ConsoleDirectory {
  std::string Path;
  uid_t Owner = 0;
};

// The node's console connected: its descriptor, or -1 with error; -1 with error empty when no call
// runs on the node (a socket that a call which has ended left is removed on the way). Nothing is
// sent to a socket or a process that is not the owner's.
int ConnectToNode(const ConsoleDirectory& dir, const host::ConsoleNode& node, std::string& error);

// Sends all of text; false when the call has gone.
bool SendAll(int fd, const std::string& text);

// The next message from the call, waited for at most ms (-1: as long as it takes), read into in;
// false when the call closed the connection or nothing whole came in time (Timeout).
bool NextMessage(int fd, std::string& in, host::ShownScreen& shown, host::CallMessage& kind, int& exitCode,
                 std::string& text, int ms, bool* timedOut = nullptr);

}  // namespace console
