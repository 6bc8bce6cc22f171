// The layouts followed:
//
// DOOR32.SYS, as "DOOR32 Revision 1 Specifications" (updated Feb 23rd, 2001) gives it,
// gopher://vernunftzentrum.de/0/dheadshot/door32.txt, and the line list of the fsxNet wiki's
// "Door32.sys" page, http://wiki.fsxnet.nz/doors:dropfiles:door32sys:
//    1 comm type: 0 local, 1 serial, 2 telnet     7 the user's handle (alias)
//    2 comm or socket handle                      8 security level
//    3 baud rate                                  9 time left in minutes
//    4 BBS software and version                  10 emulation: 0 ASCII, 1 ANSI, 2 AVATAR,
//    5 user record position                         3 RIP, 4 MAX graphics
//    6 the user's real name                      11 the current node number
// (written in lower case, door32.sys, on systems whose file names have case).
//
// DOOR.SYS in its 52-line form, as the Synchronet wiki's "DOOR.SYS" reference page gives it,
// https://wiki.synchro.net/ref:door.sys, with the later lines as "BBS doors dropfiles" of the
// MBSE BBS manual gives them, http://bbs.bnbbbs.net/mbseman/misc/dropfile.html. The lines read:
//    1 comm port, "COM1:" ("COM0:" local)        19 minutes remaining this call
//    2 baud rate                                 20 graphics: "GR" graphics, "NG" none,
//    4 node number                                  "7E" a 7,E caller, "RIP" RIP
//    5 DTE rate (once "Y"/"N": locked at 19200)  35 the sysop's name
//   10 the user's full name                      36 the user's alias
// The original form ends at line 31; lines 35 and 36 are then missing.
#include "programs/slx-door/drop_file.h"

#include <charconv>
#include <vector>

#include "door/util/text.h"
#include "host/settings.h"

using door::UpperChar;

namespace launcher {

namespace {

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A line of the drop file in an error: at most its first 80 characters, so that a line of
// 64 KiB does not become a line of 64 KiB on stderr.
constexpr size_t QuotedMax = 80;
std::string Quote(std::string_view text) {
  return host::Quoted(text.substr(0, QuotedMax)) + (text.size() > QuotedMax ? "..." : "");
}

// A drop file's lines, each without its CR LF or LF, with the reasons of what is wrong with
// them phrased alike.
class Lines {
 public:
  explicit Lines(std::string_view text) {
    while (!text.empty()) {
      size_t end = text.find('\n');
      std::string_view line = text.substr(0, end);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      lines_.push_back(line);
      text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
  }

  bool Has(int n) const { return n >= 1 && size_t(n) <= lines_.size(); }

  // Line n, or false with the reason "line 9 (the minutes left) is missing".
  bool Text(int n, const char* what, std::string& out, std::string& error) const {
    if (!Has(n)) return Fail(n, what, "is missing", error);
    out = CleanText(lines_[size_t(n) - 1]);
    return true;
  }
  // A text that may not be empty.
  bool Name(int n, const char* what, std::string& out, std::string& error) const {
    if (!Text(n, what, out, error)) return false;
    if (out.empty()) return Fail(n, what, "is empty", error);
    return true;
  }
  // A decimal number from 0 to max, blanks around it allowed.
  bool Number(int n, const char* what, uint32_t max, uint32_t& out, std::string& error) const {
    std::string text;
    if (!Text(n, what, text, error)) return false;
    std::string_view digits = Trimmed(text);
    uint64_t v = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
      return Fail(n, what, "is not a number: " + Quote(text), error);
    if (v > max) return Fail(n, what, "is out of range: " + text, error);
    out = uint32_t(v);
    return true;
  }

  static bool Fail(int n, const char* what, const std::string& how, std::string& error) {
    error = "line " + std::to_string(n) + " (" + what + ") " + how;
    return false;
  }

 private:
  std::vector<std::string_view> lines_;
};

constexpr uint32_t MaxSpeed = 4000000000u;
constexpr uint32_t MaxMinutes = 1000000;
constexpr uint32_t MaxNode = 65535;

bool ReadDoor32(const Lines& l, bool withAlias, DropFile& d, std::string& e) {
  uint32_t type, handle, emulation, node;
  if (!l.Number(1, "the comm type", 2, type, e) || !l.Number(2, "the comm or socket handle", 2147483647u, handle, e) ||
      !l.Number(3, "the baud rate", MaxSpeed, d.ConnectSpeed, e) || !l.Name(6, "the caller's real name", d.RealName, e) ||
      (withAlias && !l.Name(7, "the caller's alias", d.Alias, e)) ||
      !l.Number(9, "the minutes left", MaxMinutes, d.MinutesLeft, e) ||
      !l.Number(10, "the emulation", 4, emulation, e) || !l.Number(11, "the node number", MaxNode, node, e))
    return false;
  if (node == 0) return Lines::Fail(11, "the node number", "is 0", e);
  d.Line = type == 0 ? DropLine::Local : type == 1 ? DropLine::Serial : DropLine::Telnet;
  d.Handle = int(handle);
  d.PortSpeed = d.ConnectSpeed;
  // The door sends ANSI to every caller with graphics: an AVATAR terminal is given ANSI.
  static constexpr int Graphics[] = {0, 1, 1, 3, 4};
  d.Graphics = Graphics[emulation];
  d.Node = int(node);
  return true;
}

bool ReadDoorSys(const Lines& l, bool withAlias, DropFile& d, std::string& e) {
  std::string port, dte, graphics;
  uint32_t node;
  if (!l.Text(1, "the comm port", port, e) || !l.Number(2, "the baud rate", MaxSpeed, d.ConnectSpeed, e) ||
      !l.Number(4, "the node number", MaxNode, node, e) || !l.Text(5, "the DTE rate", dte, e) ||
      !l.Name(10, "the caller's full name", d.RealName, e) ||
      !l.Number(19, "the minutes left", MaxMinutes, d.MinutesLeft, e) || !l.Text(20, "the graphics mode", graphics, e) ||
      (withAlias && !l.Name(36, "the caller's alias", d.Alias, e)))
    return false;
  if (node == 0) return Lines::Fail(4, "the node number", "is 0", e);
  d.Node = int(node);

  // "COM1:" .. "COM8:", the colon optional; "COM0:" is a local call.
  std::string_view p = Trimmed(port);
  if (p.size() >= 4 && p.back() == ':') p.remove_suffix(1);
  if (p.size() != 4 || !SameIgnoringCase(p.substr(0, 3), "com") || p[3] < '0' || p[3] > '8')
    return Lines::Fail(1, "the comm port", "is not COM0: to COM8: " + Quote(port), e);
  d.ComPort = p[3] - '0';
  d.Line = d.ComPort == 0 ? DropLine::Local : DropLine::ComPort;

  std::string_view rate = Trimmed(dte);
  if (SameIgnoringCase(rate, "Y")) d.PortSpeed = 19200;
  else if (SameIgnoringCase(rate, "N")) d.PortSpeed = d.ConnectSpeed;
  else if (!l.Number(5, "the DTE rate", MaxSpeed, d.PortSpeed, e)) return false;

  std::string_view g = Trimmed(graphics);
  if (SameIgnoringCase(g, "GR")) d.Graphics = 1;
  else if (SameIgnoringCase(g, "NG") || SameIgnoringCase(g, "7E")) d.Graphics = 0;
  else if (SameIgnoringCase(g, "RIP")) d.Graphics = 3;
  else return Lines::Fail(20, "the graphics mode", "is not GR, NG, 7E or RIP: " + Quote(graphics), e);

  if (l.Has(35)) l.Text(35, "the sysop's name", d.SysopName, e);
  return true;
}

}  // namespace

bool DropFormatOf(std::string_view fileName, DropFormat& format) {
  if (SameIgnoringCase(fileName, "door32.sys")) format = DropFormat::Door32;
  else if (SameIgnoringCase(fileName, "door.sys")) format = DropFormat::DoorSys;
  else return false;
  return true;
}

bool ReadDropFile(DropFormat format, std::string_view text, bool withAlias, DropFile& out, std::string& error) {
  out = DropFile{};
  out.Format = format;
  // A file saved by an editor that marks UTF-8 starts with a byte-order mark.
  constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";
  if (text.substr(0, Utf8Mark.size()) == Utf8Mark) text.remove_prefix(Utf8Mark.size());
  Lines lines(text);
  return format == DropFormat::Door32 ? ReadDoor32(lines, withAlias, out, error)
                                      : ReadDoorSys(lines, withAlias, out, error);
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperChar(a[i]) != UpperChar(b[i])) return false;
  return true;
}

std::string CleanText(std::string_view text) {
  std::string clean;
  for (unsigned char c : text)
    if (c >= 0x20 && c != 0x7F) clean += char(c);
  return std::string(Trimmed(clean));
}

}  // namespace launcher
