// Door operations that output routing and key input call before their modules exist. Each is
// called by its final name and has a minimal definition in pending_wiring.cpp, to be replaced
// by the module named beside it. None of them is finished here.
#pragma once
#include <cstdint>
#include <string_view>

#include "door/serial/port_driver.h"

// Supervision and the fatal exit (door/state, time limit and carrier watch).
void CheckCarrier();
void CheckTimeLimit();
void FatalExit(std::string_view message, uint8_t pauseSeconds);

// Status line and sysop keys (door/state, status line).
void UpdateStatusLine();
void SysopKey(uint8_t key);

// Modules that have landed: port opening (the handle of the door's open port).
#include "door/state/port_open_remote.h"
