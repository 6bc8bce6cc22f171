// The emulated PC on Linux around a program, as every program of ours that runs on a real
// terminal starts it: the machine at its load state with the Linux host, the machine settings
// applied, the stop signals caught, the sysop's terminal taken (not when the caller is on
// stdin and stdout); at the end the lines' last output written and their ttys and descriptors
// handed back as found, the terminal handed back, and only then the run time's messages shown.
#pragma once

namespace host {

// Runs the program entry on it and returns the exit code. invokedAs is the path the program
// was started by (argv[0]): the program's directory is the one it names.
int RunOnLinux(void (*entry)(), const char* invokedAs);

}  // namespace host
