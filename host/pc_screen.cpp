/*
 * Gathers the emulated video state into one view at each call, keeping nothing between calls.
 */
#include "host/pc_screen.h"

#include "pc/cpu/memory.h"
#include "pc/bios/video.h"

namespace host {

ScreenView PcScreen() {
  ScreenView s;
  // A pointer into emulated memory, not a copy: later writes there show through the view.
  s.Cells = &pc::Memory[pc::Linear(pc::TextSegment(), 0)];
  s.CursorRow = pc::CursorRow();
  s.CursorColumn = pc::CursorColumn();
  s.CursorShown = pc::CursorShown();
  s.Blink = pc::BlinkEnabled();
  s.Mono = pc::VideoMode() == pc::ModeMono;
  return s;
}

}  // namespace host
