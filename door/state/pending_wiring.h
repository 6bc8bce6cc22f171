// Door operations that output routing and key input call before their modules exist. Each is
// called by its final name and has a minimal definition in pending_wiring.cpp, to be replaced
// by the module named beside it. None of them is finished here.
#pragma once
#include <cstdint>
#include <string_view>

#include "door/serial/port_driver.h"

// Modules that have landed: supervision and the fatal exit, the status line and sysop keys.
#include "door/state/fatal_exit.h"
#include "door/state/status_line.h"
#include "door/state/sysop_keys.h"
#include "door/state/time_limit.h"

// Modules that have landed: port opening (the handle of the door's open port).
#include "door/state/port_open_remote.h"
