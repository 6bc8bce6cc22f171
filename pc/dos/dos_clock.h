// DOS date and time of day: local time, taken from the host's clock.
#pragma once
#include <cstdint>

namespace pc {

// Function 2Ah: year 1980.., month 1-12, day 1-31, day of week 0 (Sunday) - 6.
void GetDate(uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& dayOfWeek);
// Function 2Ch: hour, minute, second, hundredths.
void GetTime(uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& hundredths);
// Waits the given milliseconds, polling the clock (the host may sleep meanwhile).
void Delay(uint32_t milliseconds);

}  // namespace pc
