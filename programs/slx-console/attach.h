// slx-console DIR NODE: the sysop's terminal attached to the console of the call on NODE. The
// call's 80 x 25 local screen is drawn here as the call's own console draws it
// (host/terminal_screen.h), live; the keys typed go to the call as its local keyboard's do
// (F1-F10 the sysop's keys, typing in the chat). Ctrl-] detaches, and so do SIGINT (Ctrl-C),
// SIGTERM and SIGHUP: the call goes on untouched. The terminal is handed back as found on every
// way out.
#pragma once
#include <string>

#include "host/console_directory.h"
#include "programs/slx-console/connection.h"

namespace console {

// The detach key: Ctrl-], which the door does not use.
constexpr int DetachKey = 0x1D;

// Attaches and runs until the sysop detaches or the call ends; the exit code, with one line on
// stderr for what went wrong (the node busy, no call there, no terminal here).
int AttachToNode(const ConsoleDirectory& dir, const host::ConsoleNode& node);

}  // namespace console
