/*
 * Reads a line key by key, echoing as it goes, and builds a number field on top. LineInput uses
 * its text argument as default, edit buffer and result; NumberInput passes it the same string
 * again until the entry is in range or does not convert.
 */
#include "door/call/line_input.h"

#include <string>

#include "door/io/key_input.h"
#include "door/io/routing.h"
#include "door/state/door_state.h"
#include "door/util/local_screen.h"
#include "door/util/text.h"

namespace door {

namespace {
constexpr uint8_t Backspace = 8;
constexpr uint8_t Enter = 13;
constexpr int MaxKept = 200;

// Typed keys are echoed as plain characters, past the control-code parser: a typed 10h shows
// as itself and cannot recolour, clear, pause or reroute the output.
void Echo(std::string_view typed) {
  for (char c : typed) EmitChar(c);
}
}  // namespace

uint8_t ReadEditKey() {
  uint8_t k = GetKey();
  // Passes 0, Backspace, Tab, Enter and 32 to 126; a byte such as 200 is replaced.
  if (Door.KeyFilter && !(k == 0 || k == 8 || k == 9 || k == 13 || (k >= 32 && k <= 126)))
    k = uint8_t(Door.FilterSubstitute);
  return k;
}

void LineInput(pc::CountedString<255>& text, uint8_t max, bool field) {
  // Copied because text is emptied below to hold the entry.
  const pc::CountedString<255> defaultText = text;
  const uint8_t fore = Door.Foreground, back = Door.Background;
  // The literal is split so that C07 is not read as more digits of the \x escape.
  WriteText("\x10" "C07");
  bool first = true;
  uint8_t x, y;
  GetCursorXY(x, y);
  if (field) SetColours(Door.FieldBackground, Door.FieldForeground);
  WriteText(std::string(max, Door.FieldFillChar));
  MoveCursor(x, y);
  WriteText(defaultText);
  MoveCursor(x, y);
  text = "";
  uint8_t k;
  do {
    k = ReadEditKey();
    // A full field ignores further characters until Backspace or Enter.
    if (k != Backspace && k != Enter && text.Length() < max) {
      if (first) {
        // The default goes when the first character is typed.
        WriteText(std::string(max, ' '));
        WriteText(std::string(max, '\b'));
        MoveCursor(x, y);
        first = false;
      }
      text += char(k);
      Echo(std::string_view(reinterpret_cast<const char*>(&k), 1));
    }
    // Takes effect only with max above 200: the 201st character pushes out the first.
    if (text.Length() > MaxKept) text = text.View().substr(1);
    if (k == Backspace && !text.Empty()) {
      text.SetLength(text.Length() - 1);
      WriteText("\b \b");
    }
  } while (k != Enter);
  MoveCursor(x, y);
  if (field) {
    SetColours(back, Door.FieldDoneColour);
    if (text.Empty()) {
      WriteText(defaultText);
      text = defaultText;
    } else {
      Echo(text);
    }
    // Wipes leftover fill: 3 characters in a field of 10 get 7 spaces. The test keeps a default
    // longer than max from giving a negative count.
    if (text.Length() < max) WriteText(std::string(max - text.Length(), ' '));
    SetForeground(fore);
  }
  WriteLine("");
}

bool ConvertNumber(std::string_view text, int32_t& n) { return ReadNumber(text, n) == 0; }

int32_t NumberInput(int32_t defaultValue, uint8_t column, uint8_t row, int32_t lowest, int32_t highest) {
  uint8_t x, y;
  GetCursorXY(x, y);
  if (column == 0) column = x;
  if (row == 0) row = y;
  const uint8_t width = uint8_t(std::to_string(highest).size());
  std::string padded = std::to_string(defaultValue);
  // With highest 500 the width is 3, and a default of 7 shows as 007.
  if (padded.size() < width) padded.insert(0, width - padded.size(), '0');
  pc::CountedString<255> shown{std::string_view(padded)};
  const int32_t result = defaultValue;
  for (;;) {
    MoveCursor(column, row);
    LineInput(shown, width, true);
    int32_t n;
    if (shown.Empty() || !ConvertNumber(shown, n)) return result;
    if (n >= lowest && n <= highest) return n;
    // Out of range: the same field again, showing the refused entry.
  }
}

}  // namespace door
