// Text from outside (a caller's name, a line of a drop file, a status line a call reports) on
// its way to a terminal: what in it would act on the terminal rather than show. C0 controls and
// DEL, and the C1 controls U+0080-U+009F (CSI, U+009B, starts a command on many terminals):
// as UTF-8 (C2h 80h-9Fh), or as a raw byte 80h-9Fh that is no part of a UTF-8 character, which
// a terminal of an 8-bit character set takes as C1. Any other UTF-8 character shows as itself
// (its continuation bytes 80h-BFh are no controls), and so does a raw byte A0h-FFh.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace host {

// The piece of text at: one ASCII byte, one whole UTF-8 character, or one byte that is no
// part of one; and whether it is a control.
struct TextPiece {
  size_t Length = 1;
  bool Control = false;
};
TextPiece TextPieceAt(std::string_view text, size_t at);

// The text with each control a blank.
std::string ControlsBlanked(std::string_view text);

// Whether the text is UTF-8 throughout (plain ASCII is).
bool IsUtf8(std::string_view text);

}  // namespace host
