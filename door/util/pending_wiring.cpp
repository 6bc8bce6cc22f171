// Stand-ins for the modules named in pending_wiring.h: each does the least that keeps the
// program running. Not the real thing.
#include "door/util/pending_wiring.h"

#include "pc/load.h"

uint16_t VideoSegment = 0xB800;
uint16_t NormalCursorShape = 0x0607;
uint8_t CurrentAttribute = 0x07;
void (*AnsiBellHook)() = nullptr;
void (*AnsiClearHook)() = nullptr;

namespace {
bool DirectVideoSwitch = true;
uint16_t TextMode = 3;
const pc::AtLoad reset(pc::PhaseProgram, [] {
  VideoSegment = 0xB800;
  NormalCursorShape = 0x0607;
  CurrentAttribute = 0x07;
  AnsiBellHook = nullptr;
  AnsiClearHook = nullptr;
  DirectVideoSwitch = true;
  TextMode = 3;
});
}  // namespace

void EmptySavedScreens() {}
void SaveScreen(uint8_t) {}
void RestoreScreen(uint8_t) {}
void ResetControlCodeParser() {}
String255 GraphicsModeNameOf(uint8_t mode) { return mode == 0 ? "ASC" : mode == 1 ? "ANS" : "None"; }
uint16_t FindVideoSegment() { return 0xB800; }
void GetCursorShape(uint16_t& shape) { shape = 0x0607; }
void ClearWindow() {}
void Beep() {}
void SetTextWindow(uint8_t, uint8_t, uint8_t, uint8_t) {}
uint16_t ConsoleTextMode() { return TextMode; }
void SetConsoleTextMode(uint16_t mode) { TextMode = mode; }
bool ConsoleDirectVideo() { return DirectVideoSwitch; }
void SetConsoleDirectVideo(bool on) { DirectVideoSwitch = on; }
void AnsiReset() {}
void DetectMultitasker() {}
void HandPortBack() {}
