// Whole calls of the real program with a caller on COM1: any grid record, any keys from both
// keyboards in any order, ANSI or plain text, any kind of UART. When the keys are used up the
// caller hangs up. However the call goes, it ends with exit code 0 and at most one log line,
// runs each exit step once, and leaves COM1 (registers, vector, interrupt mask) as the BBS
// left it, with DTR never dropped.
//
// Input: flags (bit 0: plain text, bits 1-2: the UART's kind), the grid record (139 bytes),
// then the keys (two bytes each, see fuzz::Machine::SetTyped).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "door/serial/port_driver.h"
#include "door/state/door_state.h"
#include "fuzz/fuzz_machine.h"
#include "game/grid.h"
#include "game/program.h"
#include "pc/cpu/cpu.h"
#include "pc/cpu/io.h"
#include "pc/cpu/pic.h"
#include "pc/devices/uart.h"
#include "pc/runtime/runtime.h"
#include "sim/caller.h"

using door::DoorPort;
using game::GridRecord;
using game::ProgramEntry;

namespace {

struct LineState {
  uint8_t Ier, Lcr, Mcr, Dll, Dlm;
  bool FifoOn;
  uint8_t Trigger;
  pc::FarPtr Vector;
  bool Masked;
  bool operator==(const LineState&) const = default;
};

LineState Com1() {
  const pc::Uart& u = pc::UartAt(1);
  return {u.Ier, u.Lcr, u.Mcr, u.Dll, u.Dlm, u.FifoOn, u.Trigger, pc::GetIntVec(0x0C), (pc::Pics[0].Imr & 0x10) != 0};
}

void BbsHandler(pc::Registers&) {}

sim::Caller* Line = nullptr;
std::vector<pc::ExitProcedure> Steps;

// The caller hangs up once every key has been typed and taken.
void HangUp() { Line->SetCarrier(false); }

void File(const char* name, const std::string& bytes) {
  fuzz::WriteScratch(name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 + sizeof(GridRecord)) return 0;
  uint8_t flags = data[0];
  fuzz::Machine m;
  sim::Caller caller;
  Line = &caller;
  const pc::UartKind kinds[4] = {pc::UartKind::Uart16550A, pc::UartKind::Uart16550, pc::UartKind::Uart16450,
                                 pc::UartKind::Uart8250B};
  pc::ConfigureUart(1, 0x3F8, 4, kinds[(flags >> 1) & 3]);
  m.Wire(1, &caller);
  // The caller's keys are taken once the door has read them from the port, not only the UART.
  m.SetCaller({[](uint8_t b) { Line->WriteByte(b); },
               [] { return Line->Pending() == 0 && (!DoorPort || !ReceiveReady(DoorPort)); }});
  m.SetTyped(std::string_view(reinterpret_cast<const char*>(data + 1 + sizeof(GridRecord)), size - 1 - sizeof(GridRecord)));
  m.SetEnd(fuzz::EndOfInput::Hook, 8);
  m.SetEndHook(HangUp);

  const char* info[12] = {"Joe Sysop", "Mary Smith", "1", "28800", "38400", "60", (flags & 1) ? "0" : "1",
                          "Test BBS", "", "", "0", ""};
  std::string text;
  for (const char* l : info) text += std::string(l) + "\r\n";
  File("INFO.1", text);
  std::string grids(sizeof(GridRecord), '\0');
  grids.append(reinterpret_cast<const char*>(data + 1), sizeof(GridRecord));
  File("GRID.DAT", grids);
  std::string player(60, '\0');
  player[0] = 4;
  player.replace(1, 4, "Mary");
  player[45] = 1;
  player[46] = 2;  // grid 1 completed
  File("PLAYER.DAT", player);
  fuzz::RemoveScratch("SLX.LOG");

  pc::SetIntVec(0x0C, BbsHandler);
  pc::PortOut(0x3F9, 0x01);  // the BBS had its receive interrupt on
  LineState found = Com1();
  Steps.clear();
  pc::ExitStepObserver = [](pc::ExitProcedure p) { Steps.push_back(p); };

  int code = m.Run(ProgramEntry);
  FUZZ_CHECK(code == 0);
  FUZZ_CHECK(m.Messages().empty());
  FUZZ_CHECK(Com1() == found);
  FUZZ_CHECK(caller.DtrDrops() == 0);
  std::vector<pc::ExitProcedure> unique = Steps;
  std::sort(unique.begin(), unique.end());
  FUZZ_CHECK(!Steps.empty() && std::adjacent_find(unique.begin(), unique.end()) == unique.end());
  std::string log;
  {
    std::string path = fuzz::ScratchDir() + "/SLX.LOG";
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      char buf[512];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) log.append(buf, n);
      std::fclose(f);
    }
  }
  FUZZ_CHECK(std::count(log.begin(), log.end(), '\n') <= 1);
  return 0;
}
