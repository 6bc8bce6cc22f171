// A whole remote call on the simulated machine: the parent door's directory with its grid and
// player files, the program beside its info file naming COM1, a scripted caller on COM1 with
// its terminal (libvterm), and the sysop's screen to compare it with.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/program.h"
#include "pc/cpu/cpu.h"
#include "pc/devices/uart.h"
#include "sim/caller.h"
#include "sim/caller_screen.h"
#include "sim/dos_setup.h"
#include "sim/machine.h"
#include "sim/screen.h"
#include "tests/support/grid_fixtures.h"

namespace remote {

// The UART of COM1 and its interrupt vector (IRQ 4) as a test compares them.
struct UartState {
  uint8_t Ier, Lcr, Mcr, Dll, Dlm;
  bool FifoOn;
  uint8_t Trigger;
  pc::FarPtr Vector;
  bool operator==(const UartState&) const = default;
};

inline UartState Com1State() {
  const pc::Uart& u = pc::UartAt(1);
  return {u.Ier, u.Lcr, u.Mcr, u.Dll, u.Dlm, u.FifoOn, u.Trigger, pc::GetIntVec(0x0C)};
}

inline std::ostream& operator<<(std::ostream& o, const UartState& s) {
  char text[128];
  std::snprintf(text, sizeof text, "IER %02X LCR %02X MCR %02X DLL %02X DLM %02X FIFO %d/%d vector %08X", s.Ier,
                s.Lcr, s.Mcr, s.Dll, s.Dlm, s.FifoOn, s.Trigger, s.Vector);
  return o << text;
}

// A handler that stands for the BBS's own serial interrupt handler, left in the vector.
inline void BbsSerialHandler(pc::Registers&) {}

struct RemoteCall : ::testing::Test {
  sim::Machine m;
  sim::TempDir d;
  sim::Caller caller;
  sim::CallerScreen screen;
  UartState found{};  // COM1 as the BBS left it, before the program starts

  explicit RemoteCall(sim::Charset charset = sim::Charset::Cp437) : screen(caller, charset) {
    sim::MountDrive('D', d);
    sim::PutProgram("D:\\PUZ\\SLX\\SLX");
    m.Wire(1, &caller);
  }

  // The info file: port, speeds, minutes and graphics level as the parent door writes them.
  void Info(const std::string& port = "1", const std::string& graphics = "1", const std::string& minutes = "60",
            const std::string& portSpeed = "38400") {
    const std::string lines[12] = {"Joe Sysop", "Mary Smith", port, "28800", portSpeed, minutes,
                                   graphics,    "Test BBS",   "",   "",      "0",       ""};
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    d.Write("PUZ/SLX/INFO.1", text);
  }
  // Two grids, the caller has completed both; the info file names COM1.
  void Prepare(const std::string& graphics = "1") {
    d.Write("PUZ/GRID.DAT", fixture::GridFile({fixture::ThreeMoveGrid(1), fixture::ThreeMoveGrid(2)}));
    d.Write("PUZ/PLAYER.DAT", fixture::PlayerRecord("Mary", 1, 3));
    Info("1", graphics);
  }

  // The BBS leaves its handler in the vector before the program starts.
  void LeaveBbsHandler() { pc::SetIntVec(0x0C, BbsSerialHandler); }

  void Begin(void (*entry)() = game::ProgramEntry) {
    found = Com1State();
    m.Start(entry);
    screen.Update();
  }
  // The caller types; the program runs until it waits again.
  void Send(const std::string& bytes) {
    caller.Write(bytes);
    m.RunUntilIdle();
    screen.Update();
  }
  void Advance(double seconds) {
    m.Advance(seconds);
    screen.Update();
  }
  // Lets time pass in small steps until the sysop's screen shows the text; false if it never
  // does within the seconds given (or the program ends first).
  bool AdvanceUntilSysopSees(const std::string& text, double maxSeconds) {
    for (double t = 0; t < maxSeconds && !m.Ended(); t += 0.05) {
      if (SysopSees(text)) return true;
      m.Advance(0.05);
    }
    return SysopSees(text) && !m.Ended();
  }
  // The caller's screen against the sysop's, rows 1-24.
  std::string Compare(bool colours = true) {
    screen.Update();
    return sim::CompareScreens(screen, 1, 24, true, colours);
  }

  std::string Log() const { return d.Read("PUZ/SLX.LOG"); }
  static bool SysopSees(const std::string& text) { return sim::ScreenDump().find(text) != std::string::npos; }
  bool CallerSees(const std::string& text) {
    screen.Update();
    return screen.Dump().find(text) != std::string::npos;
  }
};

}  // namespace remote
