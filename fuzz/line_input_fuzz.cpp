// Key streams from both keyboards into LineInput and NumberInput, called again and again on
// the same field until the keys run out. An entry never exceeds its field nor 200 characters
// (in field mode an empty entry takes the default); a number is in range or the default. With
// keys made only of printable characters, backspace and Enter, every entry and number is
// exactly what an independent reading of the editor gives.
//
// Input: flags (bit 0 field, bit 1 key filter, bit 2 numbers, bit 3 printable keys and
// default only), the field's length, the default's length and text, for numbers three 16-bit
// values (default, lowest, highest), then the keys (two bytes each, see
// fuzz::Machine::SetTyped; with printable keys only, one byte each, all local).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "door/call/line_input.h"
#include "door/serial/port_driver.h"
#include "door/startup.h"
#include "door/state/door_state.h"
#include "fuzz/fuzz_machine.h"
#include "pc/runtime/console.h"
#include "pc/runtime/runtime.h"
#include "tests/support/door_test_port.h"

using door::Door;
using door::DoorStartup;
using door::LineInput;
using door::NumberInput;
using door::PortLayerStartup;
using door::UtilityStartup;

namespace {

bool Field = false, Numbers = false, Printable = false, Filter = false;
uint8_t Max = 0;
std::string Default;
int32_t NumDefault = 0, Lowest = 0, Highest = 0;
std::vector<uint8_t> Keys;       // printable mode: the keys in order
std::vector<std::string> Lines;  // printable mode: each entry in turn
std::vector<int32_t> Numbers_;   // printable mode: each number in turn

// The editor read afresh: the entry for the keys from `at` up to an Enter (none: false).
bool Edit(const std::string& shownDefault, uint8_t max, bool field, size_t& at, std::string& entry) {
  std::string text;
  for (;;) {
    if (at >= Keys.size()) return false;
    uint8_t k = Keys[at++];
    if (k != 8 && k != 13 && text.size() < max) text += char(k);
    if (text.size() > 200) text.erase(0, 1);
    if (k == 8 && !text.empty()) text.pop_back();
    if (k == 13) break;
  }
  entry = field && text.empty() ? shownDefault : text;
  return true;
}

// Blanks, an optional sign, then decimal digits or "$" and hex digits, within 32 bits.
bool Number(const std::string& s, int32_t& n) {
  size_t i = s.find_first_not_of(' ');
  if (i == std::string::npos) return false;
  bool minus = false;
  if (s[i] == '+' || s[i] == '-') minus = s[i++] == '-';
  int base = 10;
  if (i < s.size() && s[i] == '$') base = 16, ++i;
  if (i >= s.size()) return false;
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99;
    if (d >= base) return false;
    v = v * uint64_t(base) + uint64_t(d);
    if (v > (base == 16 ? 0xFFFFFFFFull : minus ? 0x80000000ull : 0x7FFFFFFFull)) return false;
  }
  n = int32_t(minus ? 0u - uint32_t(v) : uint32_t(v));
  return true;
}

void Expect() {
  Lines.clear();
  Numbers_.clear();
  size_t at = 0;
  for (;;) {
    if (!Numbers) {
      std::string entry;
      if (!Edit(Default, Max, Field, at, entry)) return;
      Lines.push_back(entry);
      continue;
    }
    uint8_t width = uint8_t(std::to_string(Highest).size());
    std::string shown = std::to_string(NumDefault);
    if (shown.size() < width) shown.insert(0, width - shown.size(), '0');
    for (;;) {
      std::string entry;
      if (!Edit(shown, width, true, at, entry)) return;
      shown = entry;
      int32_t n;
      if (shown.empty() || !Number(shown, n)) {
        Numbers_.push_back(NumDefault);
        break;
      }
      if (n >= Lowest && n <= Highest) {
        Numbers_.push_back(n);
        break;
      }
    }
  }
}

void Entry() {
  UtilityStartup();
  PortLayerStartup();
  DoorStartup();
  testport::OpenRemoteCall();
  pc::Window(1, 1, 80, 24);
  Door.KeyFilter = Filter;
  for (size_t call = 0;; ++call) {
    if (Numbers) {
      int32_t n = NumberInput(NumDefault, 0, 0, Lowest, Highest);
      FUZZ_CHECK(n == NumDefault || (n >= Lowest && n <= Highest));
      if (Printable) FUZZ_CHECK(call < Numbers_.size() && n == Numbers_[call]);
    } else {
      pc::CountedString<255> text{std::string_view(Default)};
      LineInput(text, Max, Field);
      std::string got(text.View());
      FUZZ_CHECK((Field && got == Default.substr(0, 255)) || (got.size() <= Max && got.size() <= 200));
      if (Printable) FUZZ_CHECK(call < Lines.size() && got == Lines[call]);
    }
    int x = pc::WhereX(), y = pc::WhereY();
    FUZZ_CHECK(x >= 1 && x <= 80 && y >= 1 && y <= 24);
    testport::Sent.clear();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  uint8_t flags = data[0];
  Field = flags & 1;
  Filter = flags & 2;
  Numbers = flags & 4;
  Printable = flags & 8;
  Max = data[1];
  size_t at = 3 + std::min<size_t>(data[2], size - 3);
  Default.assign(reinterpret_cast<const char*>(data + 3), at - 3);
  // The default is written through the control codes (a pause code in it would wait for a
  // key): with printable keys only, the default is printable too.
  if (Printable)
    for (char& c : Default) c = char(32 + uint8_t(c) % 95);
  if (Numbers) {
    if (size < at + 6) return 0;
    auto word = [&](size_t k) { return int32_t(int16_t(data[at + k] | data[at + k + 1] << 8)); };
    NumDefault = word(0);
    Lowest = word(2);
    Highest = word(4);
    at += 6;
  }
  fuzz::Machine m;
  m.SetCaller({[](uint8_t b) { testport::Incoming.push_back(b); }, [] { return testport::Incoming.empty(); }});
  std::string_view rest(reinterpret_cast<const char*>(data + at), size - at);
  if (Printable) {
    Keys.clear();
    for (char c : rest) {
      uint8_t b = uint8_t(c);
      Keys.push_back(b % 8 == 0 ? 8 : b % 8 == 1 ? 13 : uint8_t(32 + b % 95));
    }
    m.SetKeys(std::string_view(reinterpret_cast<const char*>(Keys.data()), Keys.size()));
    Expect();
  } else {
    m.SetTyped(rest);
  }
  m.Run(Entry);
  // Printable keys hold no sysop key, so only their end ends the run.
  if (Printable) FUZZ_CHECK(m.Halted());
  return 0;
}
