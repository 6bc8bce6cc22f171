// Text files of the run time. Lines read end at CR LF, LF or CR alike; a Ctrl+Z ends the
// text as on DOS. Lines written end in CR LF. Errors follow the I/O checking of file_io.h.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/runtime/counted_string.h"

namespace pc {

struct TextFile {
  enum : uint8_t { Unassigned, Closed, Input, Output } Mode = Unassigned;
  std::string Name;
  uint16_t Handle = 0;
  uint16_t Pos = 0, End = 0;  // the unread part of Buffer (input) or the bytes to write (output)
  bool AtEnd = false;         // input: the file has no more bytes
  char Buffer[128] = {};
};

void Assign(TextFile& f, std::string_view name);
void Reset(TextFile& f);    // open for reading
void Rewrite(TextFile& f);  // create (or empty) and open for writing
// Creates the file empty unless it exists by now (another process may have made it and
// written to it since the caller looked); leaves it closed.
void CreateIfMissing(TextFile& f);
void Append(TextFile& f);   // open for writing at the end (at a Ctrl+Z that ends the text),
                            // through DosOpenAppend
void Close(TextFile& f);

// True at the end of the file or at a Ctrl+Z.
bool Eof(TextFile& f);
// Reads the rest of the line and its line end: up to capacity characters are stored, the
// rest of a longer line is skipped. Returns how many were stored.
int ReadLn(TextFile& f, char* dest, int capacity);
template <int N>
void ReadLn(TextFile& f, CountedString<N>& line) {
  line.SetLength(ReadLn(f, line.Chars, N));
}

// A text is written in one piece: it is never split between two writes of the file (a line
// appended to a file opened with Append is one write at its end).
void Write(TextFile& f, std::string_view text);
// The text and its line end, in one piece.
void WriteLn(TextFile& f, std::string_view text = {});

}  // namespace pc
