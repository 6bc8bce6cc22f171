// Runs a piece of the game inside the program on a simulated machine, after the start-ups that
// the program entry runs before its main routine, so output and files work as in a call.
#pragma once
#include "door/serial/port_driver.h"
#include "door/startup.h"
#include "door/state/door_state.h"
#include "pc/runtime/runtime.h"
#include "sim/dos_setup.h"
#include "sim/machine.h"

namespace in_door {

inline void (*Body)() = nullptr;

inline void Entry() {
  door::UtilityStartup();
  door::PortLayerStartup();
  door::DoorStartup();
  Body();
  pc::Halt(0);
}

// A machine with the program at D:\PUZ\SLX\SLX, its current directory at start.
struct Machine {
  sim::Machine m;
  sim::TempDir d;
  Machine() {
    sim::MountDrive('D', d);
    sim::PutProgram("D:\\PUZ\\SLX\\SLX");
  }
  // Starts the body; it runs until it first waits for a key, or to its end.
  void Start(void (*body)()) {
    Body = body;
    m.Start(Entry);
  }
};

}  // namespace in_door
