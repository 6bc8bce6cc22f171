// Calls of the start-up and exit steps into modules that are still being written. Each
// declaration names the module that will provide it; pending_wiring.cpp holds a stand-in
// so that the program links and runs meanwhile. Remove a stand-in when its module lands.
#pragma once
#include <cstdint>

#include "door/util/text.h"

// Modules that have landed: their own headers declare what the start-up calls.
// (Control codes, graphics mode names, local screen and console, local terminal interpreter,
// multitasker, port layer, saved screens.)
#include "door/output/control_codes.h"
#include "door/output/routing.h"
#include "door/serial/port_driver.h"
#include "door/state/saved_screens.h"
#include "door/util/ansi_terminal.h"
#include "door/util/local_screen.h"
#include "door/util/multitasker.h"

