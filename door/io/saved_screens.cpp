#include "door/io/saved_screens.h"

#include <cstring>
#include <new>

#include "door/io/routing.h"
#include "door/io/status_line.h"
#include "door/state/door_state.h"
#include "door/util/local_screen.h"
#include "pc/cpu/cpu.h"
#include "pc/cpu/memory.h"
#include "pc/machine/load.h"
#include "pc/runtime/console.h"
#include "pc/runtime/runtime.h"

namespace door {

SavedScreen* SavedScreens = nullptr;

namespace {
const pc::AtLoad reset(pc::PhaseProgram, [] { SavedScreens = nullptr; });

uint8_t* VideoMemory() { return &pc::Memory[pc::Linear(VideoSegment, 0)]; }

// Everything of a record except its id and its link.
void Capture(SavedScreen& s) {
  std::memcpy(s.Cells, VideoMemory(), sizeof s.Cells);
  SplitAttribute(pc::CurrentAttribute, s.SavedForeground, s.SavedBackground);
  GetBorderColour(s.SavedBorder);
  GetCursorShape(s.SavedCursorShape);
  s.SavedCursorVisible = CursorVisible;
  GetCursorXY(s.CursorColumn, s.CursorRow);
}

// The caller cannot be asked for its screen, so it gets the saved one sent again: every cell
// of the door's rows in its own colours. The status line is the sysop's and is not sent.
void RepaintCaller(const SavedScreen& s) {
  pc::Window(1, 1, pc::TextColumns, Door.ScreenRows);
  SetCursorVisible(false);
  MoveCursor(1, 1);
  for (int row = 1; row < pc::TextRows; ++row) {
    for (int column = 1; column <= pc::TextColumns; ++column) {
      const uint8_t* cell = &s.Cells[((row - 1) * pc::TextColumns + column - 1) * 2];
      uint8_t foreground, background;
      SplitAttribute(cell[1], foreground, background);
      SetColours(background, foreground);
      EmitChar(char(cell[0]));
    }
    MoveCursor(1, uint8_t(row + 1));
  }
}
}  // namespace

void SaveScreen(uint8_t id) {
  for (SavedScreen* s = SavedScreens; s; s = s->Next)
    if (s->ScreenId == id) {
      Capture(*s);
      return;
    }
  // Out of heap: the screen is simply not kept, and a later restore of it does nothing.
  void* block = pc::GetMem(sizeof(SavedScreen));
  if (!block) return;
  SavedScreen* s = new (block) SavedScreen{};
  s->ScreenId = id;
  Capture(*s);
  s->Next = SavedScreens;
  SavedScreens = s;
}

void RestoreScreen(uint8_t id) {
  for (SavedScreen* s = SavedScreens; s; s = s->Next) {
    if (s->ScreenId != id) continue;
    if (!Door.LocalMode) RepaintCaller(*s);
    std::memcpy(VideoMemory(), s->Cells, sizeof s->Cells);
    pc::NoteActivity();
    // While the door is open its text window ends above the status line. Once exit handling
    // has closed it the whole screen is the run time's again, so the cursor can go back to
    // any row, the last one included.
    pc::Window(1, 1, pc::TextColumns, Door.DoorOpen ? Door.ScreenRows - 1 : Door.ScreenRows);
    // The status line just copied back is the one of the moment of saving; a page chosen
    // since (a function key in the chat) is painted again over it.
    Door.StatusPage = 255;
    UpdateStatusLine();
    SetBorderColour(s->SavedBorder);
    SetCursorShape(s->SavedCursorShape);
    SetCursorVisible(s->SavedCursorVisible);
    SetColours(s->SavedBackground, s->SavedForeground);
    // The console may hold a colour the door's colour state does not know of (the fatal
    // exit writes its message in white directly): the saved attribute is put back as such.
    pc::CurrentAttribute = uint8_t(s->SavedBackground << 4 | s->SavedForeground);
    MoveCursor(s->CursorColumn, s->CursorRow);
  }
}

void EmptySavedScreens() { SavedScreens = nullptr; }

void FreeSavedScreens() {
  while (SavedScreens) {
    SavedScreen* next = SavedScreens->Next;
    pc::FreeMem(SavedScreens, sizeof(SavedScreen));
    SavedScreens = next;
  }
}

}  // namespace door
