// Texts with colours, clears and cursor moves written in a remote call: the caller's terminal
// (libvterm, as an ANSI-BBS terminal shows the bytes sent) and the sysop's screen show the same
// characters in the same colours, with the cursor in the same place, in rows 1 to 24. The
// texts keep to what both screens can show alike: moves inside the door's window, and no
// line feed or character that would scroll it (the caller's screen has a 25th row where the
// sysop's has the status line).
//
// Input: tokens; each byte picks a code (its arguments from the following bytes) or a
// character.
#include <cstddef>
#include <cstdint>
#include <string>

#include "door/io/control_codes.h"
#include "door/io/routing.h"
#include "door/serial/port_driver.h"
#include "door/startup.h"
#include "door/state/door_state.h"
#include "fuzz/fuzz_machine.h"
#include "pc/runtime/console.h"
#include "pc/runtime/runtime.h"
#include "sim/caller.h"
#include "sim/caller_screen.h"
#include "tests/support/door_test_port.h"

using door::Door;
using door::DoorStartup;
using door::PortLayerStartup;
using door::UtilityStartup;
using door::WriteText;

namespace {

const uint8_t* Data = nullptr;
size_t Size = 0;
std::string Failure;

char Hex(uint8_t v) { return "0123456789ABCDEF"[v & 15]; }
std::string Two(int n) { return std::string(1, char('0' + n / 10)) + char('0' + n % 10); }

void Entry() {
  UtilityStartup();
  PortLayerStartup();
  DoorStartup();
  testport::OpenRemoteCall();
  Door.StatusLineEnabled = false;
  pc::Window(1, 1, 80, 24);
  sim::Caller dummy;
  sim::CallerScreen caller(dummy);
  WriteText("\x10W");
  caller.Feed(testport::TakeSent());
  size_t at = 0;
  auto next = [&]() -> uint8_t { return at < Size ? Data[at++] : 0; };
  while (at < Size) {
    uint8_t t = next();
    std::string text;
    int x = pc::WhereX(), y = pc::WhereY();
    switch (t % 16) {
      case 0: text = std::string("\x10") + "C" + Hex(next()) + Hex(next()); break;
      case 1: text = std::string("\x10") + "F" + Hex(next()); break;
      case 2: text = std::string("\x10") + "B" + Hex(next()); break;
      case 3: text = "\x10Z"; break;
      case 4: text = "\x10W"; break;
      case 5: text = "\x10X" + Two(1 + next() % 80); break;
      case 6: text = "\x10Y" + Two(1 + next() % 24); break;
      case 7: text = "\x10+" + Two(next() % 100); break;
      case 8: text = "\r"; break;
      case 9: text = y < 24 ? "\n" : "\r"; break;
      case 10: text = x > 1 ? "\b" : ""; break;
      default: {
        // A run of characters, up to the end of the row (not past the last cell of row 24).
        uint8_t c = next();
        if (c < 32 || c == 127) c = uint8_t('a' + c % 26);
        int room = y < 24 ? 80 : 80 - x;
        int n = std::min<int>(1 + t / 16, room);
        text.assign(size_t(std::max(n, 0)), char(c));
        break;
      }
    }
    WriteText(text);
    caller.Feed(testport::TakeSent());
    std::string diff = sim::CompareScreens(caller, 1, 24, true, true);
    if (!diff.empty()) {
      Failure = "after " + std::to_string(at) + " bytes:\n" + diff;
      break;
    }
  }
  pc::Halt(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Machine m;
  Data = data;
  Size = size;
  Failure.clear();
  m.Run(Entry);
  if (!Failure.empty()) {
    std::fprintf(stderr, "%s\n", Failure.c_str());
    FUZZ_CHECK(Failure.empty());
  }
  return 0;
}
