// A small line editor for both keyboards (backspace the only editing key, Enter ends), and a
// number field built on it that asks again until the entry lies in range.
#pragma once
#include <cstdint>

#include "pc/runtime/counted_string.h"

namespace door {

// One key from GetKey; with KeyFilter set, keys that do not print become FilterSubstitute.
uint8_t ReadEditKey();
// Shows text as the default in a field of max characters and reads an entry into text (at
// most 200 characters are kept). In field mode an empty entry takes the default.
void LineInput(pc::CountedString<255>& text, uint8_t max, bool field);
// Reads a number between lowest and highest in a zero-padded field as wide as highest, at the
// given place (0 = the cursor's column or row). An empty or non-numeric entry gives the default.
int32_t NumberInput(int32_t defaultValue, uint8_t column, uint8_t row, int32_t lowest, int32_t highest);
// The number a text holds: leading blanks, an optional sign, then decimal digits or "$" and
// hexadecimal digits. False for anything else, no digits, or a value beyond 32 bits.
bool ConvertNumber(std::string_view text, int32_t& n);

}  // namespace door
