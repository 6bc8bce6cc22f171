/*
 * Derives DOS date and time fields from the host's local microsecond count, split at midnight by a
 * floor division whose quotient is the day and whose remainder is the time, and waits on the same
 * count.
 */
#include "pc/dos/dos_clock.h"

#include "pc/cpu/cpu.h"
#include "pc/machine/host.h"

namespace pc {

namespace {
constexpr int64_t MicrosPerDay = 86400LL * 1000000;

int64_t LocalNow() { return CurrentHost ? CurrentHost->LocalMicros() : 0; }

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(int64_t z, int& y, unsigned& m, unsigned& d) {
  // Counts from 0000-03-01 so that a leap day ends its year: day 0 becomes 719468, which works out
  // as 1970-01-01.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = int(yoe) + int(era) * 400 + (m <= 2);
}

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
}  // namespace

void GetDate(uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& dayOfWeek) {
  int64_t days = FloorDiv(LocalNow(), MicrosPerDay);
  int y;
  unsigned m, d;
  CivilFromDays(days, y, m, d);
  year = uint16_t(y);
  month = uint16_t(m);
  day = uint16_t(d);
  // The added 7 lifts the negative remainder of a day before 1970: day -1 gives (-1 + 7 + 4) % 7 =
  // 3, a Wednesday.
  dayOfWeek = uint16_t(((days % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
}

void GetTime(uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& hundredths) {
  int64_t now = LocalNow();
  int64_t us = now - FloorDiv(now, MicrosPerDay) * MicrosPerDay;
  hour = uint16_t(us / 3600000000LL);
  minute = uint16_t(us / 60000000 % 60);
  second = uint16_t(us / 1000000 % 60);
  hundredths = uint16_t(us / 10000 % 100);
}

void Delay(uint32_t milliseconds) {
  // Without a host the clock stays at 0 and a non-zero wait would never end.
  if (!CurrentHost) return;
  int64_t end = LocalNow() + int64_t(milliseconds) * 1000;
  while (LocalNow() < end) {
    SafePoint();
    DueAt(end);
    NotePoll();
  }
}

}  // namespace pc
