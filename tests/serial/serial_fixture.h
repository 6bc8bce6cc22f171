// A simulated PC with the port layer started and a scripted caller on COM1, for the serial
// layer's tests.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "door/serial/port_driver.h"
#include "door/serial/uart_driver.h"
#include "door/serial/uart_probe.h"
#include "pc/cpu/cpu.h"
#include "pc/cpu/io.h"
#include "pc/cpu/memory.h"
#include "pc/cpu/pic.h"
#include "pc/devices/uart.h"
#include "pc/runtime/runtime.h"
#include "sim/caller.h"
#include "sim/machine.h"

// Time passes on the lines: bytes move and interrupts are taken, until nothing moves.
inline void SettleLines() {
  for (int i = 0; i < 1000000 && pc::PumpDevices(); ++i) pc::SafePoint();
  pc::SafePoint();
}

struct SerialTest : ::testing::Test {
  sim::Machine machine;
  sim::Caller caller;
  door::PortHandle port = nullptr;

  void SetUp() override {
    pc::HeapNonFatal = true;
    machine.Wire(1, &caller);
    door::InstallNullDriver();
    door::EmptyPortTable();
    door::PortLayerStartup();
  }

  // Ports still open are closed, so their memory goes back.
  void TearDown() override { door::CloseAllPorts(); }

  void Open(uint8_t index = 0, uint16_t size = 4096) {
    OpenPlain(port, index, size, size);
    ASSERT_EQ(door::PortError, 0);
    ASSERT_NE(port, nullptr);
  }

  void Settle() { SettleLines(); }

  std::string Drain() {
    std::string s;
    uint8_t b;
    while (ReceiveReady(port)) {
      ReceiveByte(port, b);
      s += char(b);
    }
    return s;
  }
};

// A port on a machine of the test's own (a machine per case, or a line of a kind of its own):
// the line on COM com, the port layer started and the port of index com - 1 opened.
inline door::PortHandle OpenOnOwnMachine(sim::Machine& machine, int com, pc::SerialLine* line,
                                   uint16_t size = 4096) {
  machine.Wire(com, line);
  pc::HeapNonFatal = true;
  door::PortLayerStartup();
  door::PortHandle port = nullptr;
  OpenPlain(port, uint8_t(com - 1), size, size);
  return port;
}

// Runs a body as the program on the simulated machine, so that its waits on the tick counter
// can let virtual time pass.
inline std::function<void()> ProgramBody;
inline void RunBody() { ProgramBody(); }
