#include "door/io/status_line.h"

#include <algorithm>
#include <cstring>

#include "door/io/control_codes.h"
#include "door/io/routing.h"
#include "door/io/time_limit.h"
#include "door/state/door_state.h"
#include "door/util/local_screen.h"
#include "door/util/multitasker.h"
#include "door/util/text.h"
#include "pc/bios/video.h"
#include "pc/cpu/cpu.h"
#include "pc/machine/load.h"
#include "pc/runtime/console.h"
#include "pc/runtime/runtime.h"

namespace door {

StatusLineRecord StatusLine;

namespace {
const pc::AtLoad reset(pc::PhaseProgram, [] { StatusLine = {}; });

constexpr uint8_t StatusRow = pc::TextRows;

uint8_t Attribute(uint8_t foreground, uint8_t background) { return uint8_t(background << 4 | foreground); }

// Writes a text on the status row from a column on. Nothing reaches the row's last cell
// (that is the clock's) through the console: writing there would wrap and scroll the whole
// screen up, so a long name or page text is cut short of it, and one that would start left of
// the screen starts at column 1.
void WriteOnStatusRow(int column, std::string_view text) {
  if (column < 1) column = 1;
  int room = pc::TextColumns - column;
  if (room <= 0) return;
  pc::GotoXY(column, StatusRow);
  pc::WriteString(text.substr(0, size_t(room)));
}

// The repaint can come in the middle of output, even of a control code cut between two texts:
// its texts are measured apart from the output's parser.
void PaintStatusLine() {
  int column = pc::WhereX(), row = pc::WhereY();
  bool visible = CursorVisible;
  uint8_t attribute = pc::CurrentAttribute;
  SetCursorVisible(false);

  pc::Window(1, 1, pc::TextColumns, pc::TextRows);
  pc::CurrentAttribute = Attribute(Door.StatusForeground, Door.StatusBackground);
  pc::GotoXY(1, StatusRow);
  pc::ClrEol();
  pc::CurrentAttribute = Attribute(Door.StatusNameColour, Door.StatusBackground);
  WriteOnStatusRow(1, VisibleTextApart(Door.UserFullName));
  String255 page = VisibleTextApart(StatusPageText(Door.StatusPage));
  pc::CurrentAttribute = Attribute(Door.StatusForeground, Door.StatusBackground);
  WriteOnStatusRow(40 - page.Length() / 2, page);

  // The colour back as it was (the console's own, which may differ from the door's colour
  // state), the cursor, and the door's text window above the status line.
  pc::CurrentAttribute = attribute;
  SetCursorVisible(visible);
  pc::Window(1, 1, pc::TextColumns, Door.ScreenRows - 1);
  pc::GotoXY(column, row);
}
}  // namespace

String255 GraphicsModeName() { return GraphicsModeNameOf(Door.GraphicsMode); }

String255 StatusPageText(uint8_t page) {
  String255 t;
  switch (page) {
    case 1:
      t = "F1 Help, F2 Node, F3 Gantry, F7 +1, F8 -1, F9 Chat, F10 Bye";
      break;
    case 2: {
      pc::CountedString<15> header = "Node ";
      header += IntToText(Door.NodeNumber);
      header += " ";
      header += Door.LocalMode ? String255("Local") : IntToText(Door.ConnectSpeed);
      t = header;
      t += " ";
      t += MultitaskerName();
      t += " ";
      t += GraphicsModeName();
      t += " ";
      t += DeviceTypeName(Door.DeviceType);
      break;
    }
    case 3:
      t = LibraryLine;
      break;
    case 4:
      t = Door.SysopFullName;
      t += " sysop of ";
      t += Door.BbsName;
      break;
    case 5:
      t = IntToText(int32_t(pc::MemAvail()));
      break;
    default:
      t = VisibleTextApart(Door.ProgramName);
      t += " ";
      t += VisibleTextApart(Door.ProgramVersion);
      break;
  }
  return t;
}

namespace {
// The time left as text, painted into the clock's cells.
[[gnu::noinline]] void RefreshClock() {
  // The text changes only with the seconds (a refresh comes every eleventh character).
  int32_t s = SecondsLeft();
  if (s != StatusLine.TimeTextSeconds) {
    char text[24];
    char* p = PutDecimal(text, s / 60, ' ', 4);
    *p++ = ':';
    p = PutDecimal(p, s % 60, '0', 2);
    StatusLine.TimeText = std::string_view(text, size_t(p - text));
    StatusLine.TimeTextSeconds = s;
  }

  // Mostly the clock already shows exactly this, in these colours: then nothing is written
  // and the cursor need not be hidden for it. Cells that anything else changed are painted.
  if (CellsShow(74, StatusRow, StatusLine.TimeText, Door.StatusTimeColour, Door.StatusBackground)) return;

  uint16_t shape;
  GetCursorShape(shape);
  bool visible = CursorVisible;
  SetCursorVisible(false);
  for (int i = 1; i <= StatusLine.TimeText.Length(); ++i)
    PutCell(uint8_t(73 + i), StatusRow, StatusLine.TimeText[i], Door.StatusTimeColour, Door.StatusBackground);
  SetCursorVisible(visible);
  SetCursorShape(shape);
}
}  // namespace

namespace {
// The clock on every eleventh update.
inline void CountDownToClock() {
  if (StatusLine.ClockCountdown > 0) {
    --StatusLine.ClockCountdown;
    return;
  }
  StatusLine.ClockCountdown = 10;
  RefreshClock();
}
}  // namespace

void ShowStatusClock() {
  if (!Door.DoorOpen || !Door.StatusLineEnabled) return;
  CountDownToClock();
}

namespace {
// A span of the host's clock in which neither the time limit's test nor the page timer's can
// change its answer, nor the deadline each tells: made at a full test, for the timers as they
// stood after it, and kept while they stay so. Within it a character's tests are a comparison
// of the clock, with the safe point and the polls of the tick reading they stand for.
struct QuietSpan {
  int64_t From = 0, Until = 0;        // local microseconds, From included
  TickTimer Limit, Page;              // the timers it holds for
  int64_t LimitDue = 0, PageDue = 0;  // the deadlines they tell, as ticks from 1970 (local)
};
QuietSpan Quiet;
const pc::AtLoad resetSpan(pc::PhaseProgram, [] { Quiet = {}; });

constexpr pc::FarPtr BiosTicks = pc::MakeFar(pc::BiosDataSeg, pc::BdaTickCounter);

// Both fields at once (one comparison of the pair; the record has no padding).
static_assert(sizeof(TickTimer) == 2 * sizeof(int32_t));
bool SameTimer(const TickTimer& a, const TickTimer& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

inline bool InQuietSpan(int64_t at) {
  return at >= Quiet.From && at < Quiet.Until && SameTimer(Door.TimeLeftTimer, Quiet.Limit) &&
         SameTimer(StatusLine.StatusPageTimer, Quiet.Page);
}

// After the full tests on the count `now` of a reading: the span from that reading on, unless a
// timer as it now stands has run out at that count (a page timer just started again).
void MakeQuietSpan(int32_t now, const pc::TickReading& reading) {
  const TickTimer& limit = Door.TimeLeftTimer;
  const TickTimer& page = StatusLine.StatusPageTimer;
  Quiet.From = Quiet.Until = 0;
  if (TimerExpiredQuietlyAt(limit, now) || TimerExpiredQuietlyAt(page, now)) return;
  int64_t next = std::min({TimerNextChange(limit, now), TimerNextChange(page, now), int64_t(TicksPerDay)});
  Quiet.From = reading.Micros;
  Quiet.Until = pc::TickTime(reading.Midnight + next);
  Quiet.Limit = limit;
  Quiet.Page = page;
  Quiet.LimitDue = reading.Midnight + limit.End + 1 - (now < limit.Start ? TicksPerDay : 0);
  Quiet.PageDue = reading.Midnight + page.End + 1 - (now < page.Start ? TicksPerDay : 0);
}

// The tests in full on a reading of the counter. With the default page shown and asked for,
// the page timer's end brings back what is there: it is seen at the next wake-up, not woken for.
void TestAt(int32_t now) {
  CheckTimeLimitAt(now);
  CheckCarrier();
  pc::NotePoll();
  bool atDefault = Door.StatusPage == 0 && StatusLine.ShownStatusPage == 0;
  if (atDefault ? TimerExpiredQuietlyAt(StatusLine.StatusPageTimer, now)
                : TimerExpiredAt(StatusLine.StatusPageTimer, now)) {
    Door.StatusPage = 0;
    StartTimer(StatusLine.StatusPageTimer, 10);
  }
}

// The same within a quiet span: what the tests would tell.
void TestInQuietSpan() {
  pc::NotePoll();  // the reading's
  pc::DueAtLocalTick(Quiet.LimitDue);
  CheckCarrier();
  pc::NotePoll();
  if (Door.StatusPage != 0 || StatusLine.ShownStatusPage != 0) pc::DueAtLocalTick(Quiet.PageDue);
}
}  // namespace

void UpdateStatusLine() {
  if (!Door.DoorOpen || !Door.StatusLineEnabled) return;
  CountDownToClock();
  // The time limit and the page timer are tested on one reading of the tick counter: the
  // page timer, which only brings the default page back, may see a tick a moment late. Its
  // test still counts as a poll, as its own reading did, so that a wait for a key is found
  // idle after as many passes as before.
  if (TickSource == BiosTicks && pc::CurrentHost) {
    pc::SafePoint();  // the reading's
    if (InQuietSpan(pc::CurrentHost->LocalMicros())) {
      TestInQuietSpan();
    } else {
      pc::TickReading reading;
      int32_t now = static_cast<int32_t>(pc::TicksAfterSafePoint(reading));
      TestAt(now);
      MakeQuietSpan(now, reading);
    }
  } else {
    TestAt(TickCount());
  }
  if (Door.StatusPage == 255) {
    Door.StatusPage = StatusLine.ShownStatusPage;
  } else {
    if (Door.StatusPage == StatusLine.ShownStatusPage) return;
    StatusLine.ShownStatusPage = Door.StatusPage;
    StartTimer(StatusLine.StatusPageTimer, 10);
  }
  PaintStatusLine();
}

}  // namespace door
