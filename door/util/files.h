// Path and file helpers: the program's and the start directory, backslashes, whether a file
// exists, one numbered line of a text file, and a line appended to one. A failed file
// operation inside them ends the program with a run-time error.
#pragma once
#include <cstdint>
#include <string_view>

#include "door/util/text.h"
#include "pc/runtime/counted_string.h"

namespace door {

extern pc::CountedString<79> ProgramDirectory;  // empty until first asked for
extern pc::CountedString<79> StartDirectory;    // empty until first asked for

// The program file's directory in upper case, without a trailing backslash ("C:" for a
// program in a root directory).
pc::CountedString<79> GetProgramDirectory();
// The current directory of the current drive when first asked, in upper case ("C:\BBS",
// "C:\" for a root).
pc::CountedString<79> GetStartDirectory();
String255 AddBackslash(std::string_view path);    // unless empty or ending in ":" or "\"
String255 StripBackslash(std::string_view path);  // one trailing "\" removed
// An existing file, not a directory or volume label. Never fails.
bool FileExists(std::string_view name);
// Line n (from 1) of a text file; empty when the file has fewer lines or does not exist.
String255 ReadTextLine(std::string_view name, uint16_t n);
// Appends a line (and CR LF), creating the file when it does not exist.
void AppendTextLine(std::string_view name, std::string_view line);

}  // namespace door
