// A bare machine for the interrupt 14h tests: the PC at its load-time state, with a host whose
// clock moves a tick each time the program waits, and test lines on the COM ports.
#pragma once
#include <gtest/gtest.h>

#include "door/serial/port_driver.h"
#include "pc/cpu/cpu.h"
#include "pc/machine/host.h"
#include "pc/machine/load.h"
#include "tests/int14/int14_spy.h"
#include "tests/int14/test_line.h"

struct TestHost : pc::Host {
  int64_t Now = 12LL * 3600 * 1000000;
  pc::SerialLine* Lines[9] = {};
  long Idles = 0;
  int64_t LocalMicros() override { return Now; }
  void Pump() override { pc::PumpDevices(); }
  void Idle() override {
    ++Idles;
    Now += 54926;  // one tick of the BIOS counter
    Pump();
  }
  pc::SerialLine* Line(int com) override { return com >= 1 && com <= 8 ? Lines[com] : nullptr; }
};

// One case of a SetLineParams table: the settings asked for, the PortError expected and the AL
// that the driver's interrupt 14h call carries (-1: no call).
struct LineParamsCase {
  int32_t speed;
  uint8_t parity, data, stop;
  uint16_t error;
  int al;
};

class Int14Test : public ::testing::Test {
 protected:
  Int14Test() {
    pc::ResetToLoadState();
    pc::CurrentHost = &host;
    host.Lines[1] = &com1;
    host.Lines[2] = &com2;
  }
  ~Int14Test() override {
    door::CloseAllPorts();
    pc::CurrentHost = nullptr;
  }
  // The machine at its load-time state again, the ports a test left open closed first.
  void Reload() {
    door::CloseAllPorts();
    pc::ResetToLoadState();
  }

  // OpenPlain through the installed driver; the sizes are ones no interrupt 14h driver uses.
  door::PortHandle Open(uint8_t index = 0) {
    door::PortHandle port = nullptr;
    OpenPlain(port, index, 4096, 4096);
    return port;
  }
  // Loads a service, then opens COM1 with the spy in front of it, its record starting after
  // the open.
  door::PortHandle OpenedOn(void (*load)()) {
    load();
    InstallSpy();
    door::PortHandle port = Open();
    EXPECT_NE(port, nullptr);
    Spy.Calls.clear();
    return port;
  }

  // Interrupt 14h with AH = function, AL and DX = port index, the rest from extra.
  pc::Registers Call(uint8_t ah, uint8_t al = 0, uint16_t dx = 0, pc::Registers extra = {}) {
    pc::Registers r = extra;
    r.AX = uint16_t(ah << 8 | al);
    r.DX = dx;
    pc::Intr(0x14, r);
    return r;
  }

  TestHost host;
  TestLine com1, com2;
};
