/*
 * Interprets text carrying in-band codes, either performing it on the routed outputs or working
 * out which characters would show. RenderText feeds each character to FeedParser, which advances
 * the one shared ControlCodeParser and leaves in it an action that RenderText carries out before
 * feeding the next. Measuring runs through the same parser as output, so a measurement made in the
 * middle of output has to save and restore that state. Pauses make the path recursive: RenderText
 * calls WaitPrompt, which renders its prompt through RenderText again.
 */
#include "door/io/control_codes.h"

#include <cstring>

#include "door/io/key_input.h"
#include "door/io/routing.h"
#include "door/state/door_state.h"
#include "door/util/local_screen.h"
#include "pc/machine/load.h"

namespace door {

ControlCodeParserRecord ControlCodeParser;
String255 (*OutputTranslation)(char c) = UnchangedTranslation;

namespace {
const pc::AtLoad reset(pc::PhaseProgram, [] {
  ControlCodeParser = {};
  OutputTranslation = UnchangedTranslation;
});

constexpr char PausePrompt[] = "\x10" "C0F<PAUSE>";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F'); }  // c already upper case

// Value of a one-character decimal text (a letter reads as 0).
uint8_t DigitValue(char c) { return uint8_t(TextToInt(std::string_view(&c, 1))); }

// Done makes the next FeedParser call start afresh, while ParseAction stays set for the caller to
// act on.
void Complete(ParseActions action) {
  ControlCodeParser.ParseAction = action;
  ControlCodeParser.ParserState = ParserStates::Done;
}

// Second argument of a two-character code: the first is always taken from the third
// collected character (after "-" or "Q" that is a letter).
void CompleteTwo(ParseActions action, char c, bool hex) {
  // For 10h, C, 1, B the collected text holds 1 at index 3 and c is B, giving arguments 1 and 11:
  // background 1, foreground 11.
  char third = ControlCodeParser.Collected[3];
  ControlCodeParser.Argument1 = hex ? HexDigitValue(third) : DigitValue(third);
  ControlCodeParser.Argument2 = hex ? HexDigitValue(c) : DigitValue(c);
  Complete(action);
}

// The number of a two-digit code (column, row, move right).
int TwoDigits(const ControlCodeParserRecord& p) { return p.Argument1 * 10 + p.Argument2; }

// MoveCursor sends both coordinates, so a code that sets only one axis takes the other from the
// local screen's cursor.
uint8_t CurrentColumn() {
  uint8_t x, y;
  GetCursorXY(x, y);
  return x;
}
uint8_t CurrentRow() {
  uint8_t x, y;
  GetCursorXY(x, y);
  return y;
}
}  // namespace

String255 UnchangedTranslation(char c) { return std::string_view(&c, 1); }

void ResetControlCodeParser() {
  ControlCodeParser = {};
  ControlCodeParser.ParseAction = ActInvalid;
}

// The arguments are cleared on every call, so they hold good only until the next character is fed.
// Matching is done in upper case, which lets "x01" and "X01" both set the column.
void FeedParser(char ch) {
  ControlCodeParserRecord& p = ControlCodeParser;
  char c = UpperChar(ch);
  p.PauseArgument = ' ';
  p.Argument1 = 0;
  p.Argument2 = 0;
  // ActInvalid has to be tested as well as the state, because a broken code leaves ParserState at
  // the step where it failed.
  if (p.ParseAction == ActInvalid || p.ParseAction == ActPlain || p.ParserState == ParserStates::Done ||
      p.ParserState == ParserStates::Idle) {
    // Nothing pending, as for nearly every character: it is plain text or opens a code.
    p.Collected.SetLength(1);
    p.Collected[1] = c;
    bool lead = c == ControlLead;
    p.ParserState = lead ? ParserStates::LeadSeen : ParserStates::Idle;
    p.ParseAction = lead ? ActNone : ActPlain;
    return;
  }
  // Appended before it is judged, so a broken code keeps the character that broke it: 10h, C, 1, G
  // shows as "C1G". A lead byte arriving here opens no new code; it fails like any other wrong
  // character.
  p.Collected += c;
  p.ParseAction = ActNone;
  auto invalid = [&] { p.ParseAction = ActInvalid; };
  switch (p.ParserState) {
    case ParserStates::LeadSeen:
      switch (c) {
        case 'B': p.ParserState = ParserStates::BackDigit; break;
        case 'C': p.ParserState = ParserStates::ColourDigit1; break;
        case 'F': p.ParserState = ParserStates::ForeDigit; break;
        case 'P':
          p.ParseAction = ActPausePending;
          p.ParserState = ParserStates::PauseArg;
          break;
        case 'W': Complete(ActClearScreen); break;
        case 'X': p.ParserState = ParserStates::ColumnDigit1; break;
        case 'Y': p.ParserState = ParserStates::RowDigit1; break;
        case 'Z': Complete(ActClearLine); break;
        case '!': Complete(ActRouteBoth); break;
        case '#': Complete(ActRouteLocal); break;
        case '"': Complete(ActRouteRemote); break;
        case '+': p.ParserState = ParserStates::RightDigit1; break;
        case '-':
        case 'Q': break;  // accepted; still waiting for a command letter
        default: invalid(); break;
      }
      break;
    case ParserStates::BackDigit:
    case ParserStates::ForeDigit:
      if (!IsHex(c)) {
        invalid();
        break;
      }
      p.Argument1 = HexDigitValue(c);
      // The state still tells the two codes apart here, since Complete sets it to Done only after
      // the action has been chosen.
      Complete(p.ParserState == ParserStates::BackDigit ? ActBackground : ActForeground);
      break;
    case ParserStates::ColourDigit1:
      // The digit is only checked at this step; CompleteTwo reads its value back from Collected.
      if (IsHex(c)) p.ParserState = ParserStates::ColourDigit2;
      else invalid();
      break;
    case ParserStates::ColourDigit2:
      if (IsHex(c)) CompleteTwo(ActColours, c, true);
      else invalid();
      break;
    case ParserStates::PauseArg:
      // Any other character breaks the code, so 10h, P, A shows "PA" and does not pause.
      if (IsDigit(c) || c == '+' || c == '\0' || c == ' ') {
        p.PauseArgument = c;
        Complete(ActPause);
      } else {
        invalid();
      }
      break;
    case ParserStates::ColumnDigit1:
    case ParserStates::RowDigit1:
    case ParserStates::RightDigit1:
      if (!IsDigit(c)) {
        invalid();
        break;
      }
      p.ParserState = p.ParserState == ParserStates::ColumnDigit1 ? ParserStates::ColumnDigit2
                      : p.ParserState == ParserStates::RowDigit1  ? ParserStates::RowDigit2
                                                                  : ParserStates::RightDigit2;
      break;
    case ParserStates::ColumnDigit2:
    case ParserStates::RowDigit2:
    case ParserStates::RightDigit2:
      if (!IsDigit(c)) {
        invalid();
        break;
      }
      CompleteTwo(p.ParserState == ParserStates::ColumnDigit2 ? ActColumn
                  : p.ParserState == ParserStates::RowDigit2  ? ActRow
                                                              : ActRight,
                  c, false);
      break;
    case ParserStates::Idle:
    case ParserStates::Done:
      break;  // not reached: nothing pending starts afresh in the first step
  }
}

// Both modes take the same path through the parser. With render set the result stays empty,
// because the characters go to EmitChar instead.
String255 RenderText(std::string_view input, bool render) {
  String255 text = input;
  // A text ending in a pause code without its argument takes the standard pause.
  if (text.Length() >= 2 && text[text.Length() - 1] == ControlLead && UpperChar(text[text.Length()]) == 'P')
    text += ' ';
  // Translation comes before any code is recognised, so a replacement also receives lead bytes,
  // command letters and digits, and must return them unchanged for the codes to keep working.
  if (OutputTranslation != UnchangedTranslation) {
    String255 translated;
    for (int i = 1; i <= text.Length(); ++i) translated += OutputTranslation(text[i]).View();
    text = translated;
  }
  String255 visible;
  for (char ch : text.View()) {
    FeedParser(ch);
    const ControlCodeParserRecord& p = ControlCodeParser;
    switch (p.ParseAction) {
      case ActPlain:
        // Emits ch and not the parser's upper-case copy, so plain text keeps its case.
        if (render) EmitChar(ch);
        else visible += ch;
        break;
      case ActInvalid: {
        // A broken code shows as its characters after the lead byte, in upper case. A copy:
        // EmitChar may repaint the status line, whose texts go through this same parser.
        const pc::CountedString<45> broken = p.Collected;
        for (int k = 2; k <= broken.Length(); ++k) {
          if (render) EmitChar(broken[k]);
          else visible += broken[k];
        }
        break;
      }
      case ActBackground:
        if (render) SetBackground(p.Argument1);
        break;
      case ActColours:
        if (render) SetColours(p.Argument1, p.Argument2);
        break;
      case ActForeground:
        if (render) SetForeground(p.Argument1);
        break;
      case ActPause:
        // Argument 1 waits at the cursor and 2 centres first; any other accepted argument shows
        // PausePrompt at the cursor. When measuring nothing waits, and only that last kind adds to
        // the result.
        if (p.PauseArgument == '1') {
          if (render) WaitPrompt(false, "");
        } else if (p.PauseArgument == '2') {
          if (render) WaitPrompt(true, "");
        } else if (render) {
          // The finished pause code has left the parser at Done, so the nested prompt starts
          // afresh; its last character is plain, which leaves nothing pending for the rest of this
          // text.
          WaitPrompt(false, PausePrompt);
        } else {
          visible += "<PAUSE>";
        }
        break;
      case ActClearScreen:
        if (render) ClearScreen();
        break;
      case ActColumn:
        if (render) MoveCursor(uint8_t(TwoDigits(p)), CurrentRow());
        break;
      case ActRow:
        if (render) MoveCursor(CurrentColumn(), uint8_t(TwoDigits(p)));
        break;
      case ActClearLine:
        if (render) ClearToLineEnd();
        break;
      case ActRouteBoth:
        // The routing outlives the text: later output follows it until it is set again.
        if (render) Door.OutputRouting = Both;
        break;
      case ActRouteLocal:
        if (render) Door.OutputRouting = LocalOnly;
        break;
      case ActRouteRemote:
        if (render) Door.OutputRouting = RemoteOnly;
        break;
      case ActRight:
        if (render) {
          uint8_t x = CurrentColumn();
          int n = TwoDigits(p);
          // Stops at column 80: from column 70 a move of 15 would give 85 and ends at 80. The sum
          // is tested as an int before it is narrowed.
          MoveCursor(x + n <= 80 ? uint8_t(x + n) : uint8_t(80), CurrentRow());
        }
        break;
      case ActNone:
      case ActPausePending:
        break;
    }
  }
  return visible;
}

// Advances the shared parser like real output, so it suits only moments when no code is pending.
String255 VisibleText(std::string_view text) { return RenderText(text, false); }

String255 VisibleTextApart(std::string_view text) {
  // If output had sent 10h and C, the measured text's first character would otherwise be taken as
  // the colour digit, and the output's own digits would later appear as text.
  const ControlCodeParserRecord output = ControlCodeParser;
  ResetControlCodeParser();
  String255 visible = VisibleText(text);
  ControlCodeParser = output;
  return visible;
}

void WaitPrompt(bool centre, std::string_view prompt) {
  // Taken before the prompt is rendered, since colour codes in it change both values.
  uint8_t background = Door.Background, foreground = Door.Foreground;
  if (centre) CentreCursor(40, prompt);
  RenderText(prompt, true);
  GetKey();
  // Counts visible characters, not bytes: PausePrompt has four code bytes and seven visible
  // characters, so seven backspaces return to its start. The clear then also removes whatever
  // stood to the right of the prompt.
  int length = VisibleText(prompt).Length();
  for (int i = 0; i < length; ++i) WriteText("\b");
  ClearToLineEnd();
  SetColours(background, foreground);
}

void PauseLine() {
  // Seven visible characters centred on column 40 start at 40 - 3 = 37.
  WaitPrompt(true, PausePrompt);
  MoveCursor(1, CurrentRow());
}

}  // namespace door
