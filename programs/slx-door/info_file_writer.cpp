/*
 * Turns a call's values into twelve CR LF lines, the texts cleaned and cut.
 */
#include "programs/slx-door/info_file_writer.h"

#include "programs/slx-door/drop_file.h"

namespace launcher {

namespace {
// What the program keeps: every line's first 80 characters, of the BBS's name 50.
constexpr size_t LineKept = 80;
constexpr size_t BbsNameKept = 50;

// Cleaning first keeps dropped characters from counting toward the limit; cleaning again trims a
// blank the cut left at the end.
std::string Text(const std::string& s, size_t kept) { return CleanText(CleanText(s).substr(0, kept)); }
}  // namespace

std::string InfoFileText(const InfoFile& info) {
  const std::string lines[12] = {
      Text(info.SysopName, LineKept),
      Text(info.CallerName, LineKept),
      std::to_string(info.Port),
      std::to_string(info.ConnectSpeed),
      std::to_string(info.PortSpeed),
      std::to_string(info.MinutesLeft),
      std::to_string(info.Graphics),
      Text(info.BbsName, BbsNameKept),
      "",
      "",
      std::to_string(info.PlayerRecord),
      "",
  };
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

}  // namespace launcher
