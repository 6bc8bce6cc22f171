// The system's console: the ttys the kernel writes its messages to and where a login may wait
// (/sys/class/tty/console/active, "tty0 ttyS0"). On many virtual machines the first serial
// port is one of them, so the PC's default for COM1 must never open it unasked.
#pragma once
#include <string>

namespace host {

// The device is one of the system's console ttys (by name or by device number).
bool IsSystemConsole(const std::string& devicePath);

}  // namespace host
