/*
 * Turns screen changes into frames and takes the call's messages apart again at the console's end.
 * AppendScreenFrame compares the screen with a SentScreen copy and appends the runs that differ;
 * TakeCallMessage applies them to a ShownScreen. The two copies agree only while the frames arrive
 * whole and in order, since a frame builds on those before it. The remaining functions make
 * single-line text of names, listing values and screen rows.
 */
#include "host/console_protocol.h"

#include <cstring>

#include "host/terminal_text.h"
#include "pc/bios/cp437.h"

namespace host {

namespace {

// Cells that differ less than this far apart go into one run: a run's header costs four bytes.
constexpr int RunGap = 8;

void PutU16(std::string& out, int v) {
  out += char(v & 0xFF);
  out += char((v >> 8) & 0xFF);
}

// The caller makes sure that at + 1 is inside in. The casts keep a byte above 7Fh from being
// sign-extended where char is signed.
int GetU16(const std::string& in, size_t at) { return uint8_t(in[at]) | uint8_t(in[at + 1]) << 8; }

uint8_t FlagsOf(const ScreenView& s) { return uint8_t((s.CursorShown ? 1 : 0) | (s.Blink ? 2 : 0) | (s.Mono ? 4 : 0)); }

}  // namespace

bool AppendScreenFrame(std::string& out, const ScreenView& now, SentScreen& sent) {
  const uint8_t flags = FlagsOf(now);
  const bool all = !sent.Valid;
  if (!all && flags == sent.Flags && now.CursorRow == sent.CursorRow && now.CursorColumn == sent.CursorColumn &&
      std::memcmp(now.Cells, sent.Cells, pc::TextBytes) == 0)
    return false;
  out += console_message::Frame;
  out += char(now.CursorRow);
  out += char(now.CursorColumn);
  out += char(flags);
  // The number of runs is known only after the loop, so two bytes are held here and filled in
  // below.
  size_t countAt = out.size();
  PutU16(out, 0);
  int runs = 0;
  for (int i = 0; i < pc::TextBytes;) {
    if (!all && now.Cells[i] == sent.Cells[i]) {
      ++i;
      continue;
    }
    int end = i + 1;  // one past the last differing byte of the run
    // The limit moves along with end. If only bytes 10 and 18 differ, they make one run at offset
    // 10 of length 9; with 10 and 19 there are two. For a first frame the run grows to the whole
    // screen.
    for (int j = end; j < pc::TextBytes && j < end + RunGap; ++j)
      if (all || now.Cells[j] != sent.Cells[j]) end = j + 1;
    PutU16(out, i);
    PutU16(out, end - i);
    out.append(reinterpret_cast<const char*>(now.Cells + i), size_t(end - i));
    ++runs;
    i = end;
  }
  out[countAt] = char(runs & 0xFF);
  out[countAt + 1] = char(runs >> 8);
  // The copy is updated as the frame is queued, not when it is delivered: dropping bytes from out
  // would leave the console wrong until those cells change again.
  std::memcpy(sent.Cells, now.Cells, pc::TextBytes);
  sent.CursorRow = now.CursorRow;
  sent.CursorColumn = now.CursorColumn;
  sent.Flags = flags;
  sent.Valid = true;
  return true;
}

ScreenView ShownScreen::View() const {
  ScreenView v;
  // The view points into this object's cells, so it must not outlive it.
  v.Cells = Cells;
  v.CursorRow = CursorRow;
  v.CursorColumn = CursorColumn;
  v.CursorShown = Flags & 1;
  v.Blink = Flags & 2;
  v.Mono = Flags & 4;
  return v;
}

CallMessage TakeCallMessage(std::string& in, ShownScreen& shown, int& exitCode, std::string& text) {
  if (in.empty()) return CallMessage::Incomplete;
  switch (in[0]) {
    case console_message::Bell:
      in.erase(0, 1);
      return CallMessage::Bell;
    case console_message::Ended:
      if (in.size() < 2) return CallMessage::Incomplete;
      exitCode = uint8_t(in[1]);
      in.erase(0, 2);
      return CallMessage::Ended;
    case console_message::Busy: {
      size_t end = in.find('\n');
      // The limit keeps a sender that never ends its line from growing in without bound.
      if (end == std::string::npos) return in.size() > 4096 ? CallMessage::Bad : CallMessage::Incomplete;
      text = ControlsBlanked(std::string_view(in).substr(1, end - 1));
      in.erase(0, end + 1);
      return CallMessage::Busy;
    }
    case console_message::Info: {
      size_t end = in.find("\n\n");
      if (end == std::string::npos) return in.size() > 65536 ? CallMessage::Bad : CallMessage::Incomplete;
      // The length end keeps the last line's own newline: "Ipid 7", two newlines, gives end 6 and
      // the text "pid 7" with one.
      text = in.substr(1, end);
      in.erase(0, end + 2);
      return CallMessage::Info;
    }
    case console_message::Frame: {
      if (in.size() < 6) return CallMessage::Incomplete;
      // The whole frame must be there, and every run inside the screen, before any of it counts.
      int runs = GetU16(in, 4);
      size_t at = 6;
      for (int r = 0; r < runs; ++r) {
        if (in.size() < at + 4) return CallMessage::Incomplete;
        int offset = GetU16(in, at), length = GetU16(in, at + 2);
        if (offset + length > pc::TextBytes) return CallMessage::Bad;
        at += 4 + size_t(length);
      }
      // The loop checks only each run's header, so the last run's bytes are checked here.
      if (in.size() < at) return CallMessage::Incomplete;
      int row = uint8_t(in[1]), column = uint8_t(in[2]);
      if (row >= pc::TextRows || column >= pc::TextColumns) return CallMessage::Bad;
      shown.CursorRow = row;
      shown.CursorColumn = column;
      shown.Flags = uint8_t(in[3]);
      at = 6;
      for (int r = 0; r < runs; ++r) {
        int offset = GetU16(in, at), length = GetU16(in, at + 2);
        std::memcpy(shown.Cells + offset, in.data() + at + 4, size_t(length));
        at += 4 + size_t(length);
      }
      in.erase(0, at);
      return CallMessage::Frame;
    }
    default:
      return CallMessage::Bad;
  }
}

std::string InfoValue(std::string_view value) { return ControlsBlanked(value); }

std::string CallerNameText(std::string_view name) {
  // One invalid byte makes the whole name code page 437.
  if (IsUtf8(name)) return std::string(name);
  std::string text;
  for (unsigned char c : name) {
    char utf8[4];
    if (c < 0x80) text += char(c);  // a control among them stays one, for InfoValue to blank
    else text.append(utf8, size_t(pc::Cp437ToUtf8(c, utf8)));
  }
  return text;
}

std::string InfoField(const std::string& info, std::string_view key) {
  size_t at = 0;
  while (at < info.size()) {
    size_t end = info.find('\n', at);
    if (end == std::string::npos) end = info.size();
    std::string_view line(info.data() + at, end - at);
    // The space must follow directly, so that "node" does not match a line "nodes 3".
    if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == ' ')
      return ControlsBlanked(line.substr(key.size() + 1));
    at = end + 1;
  }
  return {};
}

std::string ScreenRowText(const uint8_t* cells, int row) {
  std::string text;
  int last = pc::TextColumns;
  while (last > 0) {
    // Each cell is a character byte and an attribute byte; only the character counts, so coloured
    // blanks at the end go too.
    uint8_t c = cells[(row * pc::TextColumns + last - 1) * 2];
    if (c != ' ' && c != 0 && c != 0xFF) break;
    --last;
  }
  for (int col = 0; col < last; ++col) {
    char utf8[4];
    text.append(utf8, size_t(pc::Cp437ToUtf8(cells[(row * pc::TextColumns + col) * 2], utf8)));
  }
  return text;
}

}  // namespace host
