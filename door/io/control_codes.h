// Control codes: formatting carried in-band in every text the door shows, as the byte 10h, a
// command letter and up to two argument characters (colours, cursor, clearing, pauses,
// routing). One recognizer takes every text written or measured one character at a time, so a
// code cut in two by the end of one text is completed by the next.
#pragma once
#include <cstdint>
#include <string_view>

#include "door/util/text.h"
#include "pc/runtime/counted_string.h"

namespace door {

constexpr char ControlLead = '\x10';

enum class ParserStates : uint8_t {
  Idle, LeadSeen, Done, BackDigit, ColourDigit1, ColourDigit2, ForeDigit, PauseArg,
  ColumnDigit1, ColumnDigit2, RowDigit1, RowDigit2, RightDigit1, RightDigit2,
};

enum ParseActions : uint8_t {
  ActNone, ActPlain, ActBackground, ActColours, ActForeground, ActPausePending, ActPause,
  ActClearScreen, ActColumn, ActRow, ActClearLine, ActRouteBoth, ActRouteLocal, ActRouteRemote,
  ActRight, ActInvalid,
};

struct ControlCodeParserRecord {
  pc::CountedString<45> Collected;  // the code so far from the lead byte on, in upper case
  ParserStates ParserState = ParserStates::Idle;
  ParseActions ParseAction = ActNone;
  char PauseArgument = ' ';
  uint8_t Argument1 = 0;
  uint8_t Argument2 = 0;
};
extern ControlCodeParserRecord ControlCodeParser;

// Applied to every character of a text before it is interpreted; the default gives the
// character back unchanged.
extern String255 (*OutputTranslation)(char c);
String255 UnchangedTranslation(char c);

// The parser's state at start: the first character starts afresh.
void ResetControlCodeParser();
void FeedParser(char ch);
// Performs the text when render is set; returns the characters it would show.
String255 RenderText(std::string_view text, bool render);
String255 VisibleText(std::string_view text);
// VisibleText of a text on its own, for texts measured in the middle of output (the status
// line, the log line): the parser starts afresh for it and is left as the output had it.
String255 VisibleTextApart(std::string_view text);
// Shows the prompt, waits for a key, erases the prompt and puts the colours back.
void WaitPrompt(bool centre, std::string_view prompt);
void PauseLine();

}  // namespace door
