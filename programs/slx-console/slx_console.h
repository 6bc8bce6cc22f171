// slx-console: the sysop's view of the calls' consoles in a directory that the calls publish
// them in (SLX_CONSOLES, slx-door --consoles).
//
//   slx-console DIR        lists the running calls: node, caller, line, since when, status line
//   slx-console DIR NODE   attaches this terminal to the console of the call on NODE
//
// Exit code 0; 1 with one line on stderr when something is wrong (no such directory, not the
// owner, no such node, the node busy); 2 for a wrong command line.
#pragma once

namespace console {

int RunConsole(int argc, const char* const* argv);

}  // namespace console
