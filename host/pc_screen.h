// The emulated PC's text screen as the host shows it: its video memory, cursor, blink and
// adapter, for the sysop's console at this terminal (host/terminal.h) and for the console a
// call publishes (host/console_server.h).
#pragma once
#include "host/terminal_screen.h"

namespace host {

ScreenView PcScreen();

}  // namespace host
