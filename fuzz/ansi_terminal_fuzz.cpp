// The local terminal interpreter fed any bytes, in any text window: nothing outside the window
// changes, the cursor stays inside it, cursor reports are well formed, and one more character
// after the input always brings the interpreter back to plain text. Writing through the video
// BIOS and straight into video memory gives the same screen.
//
// Input: the window (four bytes: left, top, right, bottom, each taken into range), the start
// attribute, then the bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "door/io/ansi_terminal.h"
#include "door/serial/port_driver.h"
#include "fuzz/fuzz_machine.h"
#include "pc/cpu/memory.h"
#include "pc/runtime/console.h"
#include "pc/runtime/runtime.h"

using door::AnsiInSequence;
using door::AnsiPutChar;
using door::AnsiTerminal;
using door::AnsiTerminalRecord;
using door::PortHandle;
using door::PortRecord;
using door::ReplyByteHook;

namespace {

constexpr size_t ScreenBytes = 80 * 25 * 2;
constexpr uint32_t Video = 0xB8000;

const uint8_t* Bytes = nullptr;
size_t Count = 0;
int Left = 1, Top = 1, Right = 80, Bottom = 24;
uint8_t Attribute = 7;
bool Direct = true;

uint8_t Before[ScreenBytes];
uint8_t After[2][ScreenBytes];
int CursorAfter[2][2];
std::string Replies;
PortRecord Port{};

void Reply(PortHandle port, uint8_t b) {
  FUZZ_CHECK(port == &Port);
  Replies += char(b);
}

// A report is ESC [ row ; column R with the position inside the window.
void CheckReplies() {
  size_t at = 0;
  while (at < Replies.size()) {
    FUZZ_CHECK(Replies.compare(at, 2, "\x1b[") == 0);
    size_t semi = Replies.find(';', at);
    size_t r = Replies.find('R', at);
    FUZZ_CHECK(semi != std::string::npos && r != std::string::npos && semi < r && r - at <= 8);
    int row = std::stoi(Replies.substr(at + 2, semi - at - 2));
    int column = std::stoi(Replies.substr(semi + 1, r - semi - 1));
    FUZZ_CHECK(row >= 1 && row <= Bottom - Top + 1 && column >= 1 && column <= Right - Left + 1);
    at = r + 1;
  }
}

bool InWindow(int offset) {
  int cell = offset / 2, row = cell / 80 + 1, column = cell % 80 + 1;
  return row >= Top && row <= Bottom && column >= Left && column <= Right;
}

void Entry() {
  pc::DirectVideo = Direct;
  pc::Window(Left, Top, Right, Bottom);
  pc::CurrentAttribute = Attribute;
  std::memcpy(Before, &pc::Memory[Video], ScreenBytes);
  AnsiTerminal.ReportPort = &Port;
  ReplyByteHook = Reply;
  for (size_t i = 0; i < Count; ++i) {
    AnsiPutChar(char(Bytes[i]));
    const AnsiTerminalRecord& t = AnsiTerminal;
    FUZZ_CHECK(t.AnsiState <= 4 && t.AnsiParamIndex >= 1 && t.AnsiParamIndex <= 5);
    int x = pc::WhereX(), y = pc::WhereY();
    FUZZ_CHECK(x >= 1 && x <= Right - Left + 1 && y >= 1 && y <= Bottom - Top + 1);
  }
  // Any character but "[", a digit, ";", "=" or "?" ends a sequence in progress.
  AnsiPutChar('Z');
  FUZZ_CHECK(!AnsiInSequence());
  CheckReplies();
  for (size_t k = 0; k < ScreenBytes; ++k)
    if (!InWindow(int(k))) FUZZ_CHECK(pc::Memory[Video + k] == Before[k]);
  std::memcpy(After[Direct], &pc::Memory[Video], ScreenBytes);
  CursorAfter[Direct][0] = pc::WhereX();
  CursorAfter[Direct][1] = pc::WhereY();
  pc::Halt(0);
}

void RunOnce(bool direct) {
  fuzz::Machine m;
  // Something on the screen to keep: every cell its own character and colour.
  for (size_t k = 0; k < ScreenBytes; ++k) pc::Memory[Video + k] = uint8_t(k * 7 + 1);
  AnsiTerminal.AnsiBellHook = nullptr;  // no speaker here
  Direct = direct;
  Replies.clear();
  m.Run(Entry);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  Left = 1 + data[0] % 80;
  Right = Left + data[2] % (81 - Left);
  Top = 1 + data[1] % 25;
  Bottom = Top + data[3] % (26 - Top);
  Attribute = data[4];
  Bytes = data + 5;
  Count = size - 5;
  RunOnce(true);
  RunOnce(false);
  FUZZ_CHECK(std::memcmp(After[0], After[1], ScreenBytes) == 0);
  FUZZ_CHECK(CursorAfter[0][0] == CursorAfter[1][0] && CursorAfter[0][1] == CursorAfter[1][1]);
  return 0;
}
