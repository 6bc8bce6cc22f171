// The sysop's chat with keys from both keyboards in any order: while it runs, the cursor is
// always inside the window of the side that typed last and the name bars and the help line
// stay as drawn; when either side presses ESC, the sysop's screen, cursor, colour and border
// are exactly what they were before the chat. Chats follow one another until the keys run out.
//
// Input: keys, two bytes each (see fuzz::Machine::SetTyped).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "door/io/ansi_terminal.h"
#include "door/io/chat.h"
#include "door/io/status_line.h"
#include "door/serial/port_driver.h"
#include "door/startup.h"
#include "door/state/door_state.h"
#include "door/util/local_screen.h"
#include "fuzz/fuzz_machine.h"
#include "pc/cpu/memory.h"
#include "pc/runtime/console.h"
#include "pc/runtime/runtime.h"
#include "tests/support/door_test_port.h"

using door::AnsiInSequence;
using door::Chat;
using door::DoorStartup;
using door::GetBorderColour;
using door::PortLayerStartup;
using door::StatusLine;
using door::UtilityStartup;

namespace {

constexpr uint32_t Video = 0xB8000;
constexpr size_t RowBytes = 160;
constexpr size_t DoorRowsBytes = 24 * RowBytes;  // row 25 is the status line's

uint8_t Bars[2][RowBytes];  // rows 1 and 23 as the chat drew them
bool BarsTaken = false;
bool Chatting = false;

const uint8_t* Row(int y) { return &pc::Memory[Video + (y - 1) * RowBytes]; }

void AtWait() {
  if (!Chatting) return;
  if (!BarsTaken) {
    std::memcpy(Bars[0], Row(1), RowBytes);
    std::memcpy(Bars[1], Row(23), RowBytes);
    BarsTaken = true;
  }
  FUZZ_CHECK(std::memcmp(Bars[0], Row(1), RowBytes) == 0);
  FUZZ_CHECK(std::memcmp(Bars[1], Row(23), RowBytes) == 0);
  // The cursor in one of the two text windows: columns 2 to 79, rows 3-10 or 14-21.
  int x = pc::WhereX(), y = pc::WhereY();
  FUZZ_CHECK(x >= 2 && x <= 79 && ((y >= 3 && y <= 10) || (y >= 14 && y <= 21)));
}

void Entry() {
  UtilityStartup();
  PortLayerStartup();
  DoorStartup();
  testport::OpenRemoteCall();
  pc::Window(1, 1, 80, 24);
  for (int round = 0;; ++round) {
    // Something of the door's on the screen, different each time: every character code, in
    // a colour a row.
    for (size_t k = 0; k < DoorRowsBytes; k += 2) {
      pc::Memory[Video + k] = uint8_t(k / 2 * 13 + round);
      pc::Memory[Video + k + 1] = uint8_t(k / RowBytes * 5 + round);
    }
    pc::GotoXY(1 + round * 7 % 80, 1 + round % 24);
    pc::CurrentAttribute = uint8_t(0x1E + round);
    uint8_t before[DoorRowsBytes];
    std::memcpy(before, &pc::Memory[Video], DoorRowsBytes);
    int x = pc::WhereX(), y = pc::WhereY();
    uint8_t attribute = pc::CurrentAttribute, border;
    GetBorderColour(border);

    BarsTaken = false;
    Chatting = StatusLine.InChat = true;
    Chat();
    Chatting = StatusLine.InChat = false;

    FUZZ_CHECK(std::memcmp(before, &pc::Memory[Video], DoorRowsBytes) == 0);
    FUZZ_CHECK(pc::WhereX() == x && pc::WhereY() == y);
    FUZZ_CHECK(pc::CurrentAttribute == attribute);
    uint8_t after;
    GetBorderColour(after);
    FUZZ_CHECK(after == border);
    // The repaint of the caller's screen leaves the local interpreter at rest.
    FUZZ_CHECK(!AnsiInSequence());
    testport::Sent.clear();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Machine m;
  m.SetCaller({[](uint8_t b) { testport::Incoming.push_back(b); }, [] { return testport::Incoming.empty(); }});
  m.SetTyped(std::string_view(reinterpret_cast<const char*>(data), size));
  m.SetOnKeyCheck(AtWait);
  Chatting = false;
  m.Run(Entry);
  return 0;
}
