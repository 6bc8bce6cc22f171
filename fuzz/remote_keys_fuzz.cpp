// The caller's byte stream through the UART model, the UART driver's interrupt handler and
// receive ring, and GetKey with RemoteKey's arrow translation. Without pacing or line errors,
// the keys are exactly what an independent reading of the stream gives (an ESC and "[" and a
// letter A-D become the extended key 0 and H, P, M or K; ESC and another byte become that
// byte; an ESC or ESC "[" with nothing after it in time is ESC). Paced, with line errors or
// with the carrier gone, the call goes on or ends through the fatal exit; it never loses its
// way.
//
// Input: flags (bit 0: pace both directions, bit 1: put line errors on bytes marked 0xFE
// before them, bit 2: drop the carrier when the bytes are used up), a pacing seed, then the
// caller's bytes.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <string>
#include <vector>

#include "door/io/key_input.h"
#include "door/serial/port_driver.h"
#include "door/startup.h"
#include "door/state/door_state.h"
#include "fuzz/fuzz_machine.h"
#include "pc/runtime/console.h"
#include "pc/runtime/runtime.h"
#include "sim/caller.h"

using door::Door;
using door::DoorPort;
using door::DoorStartup;
using door::GetKey;
using door::PortError;
using door::PortLayerStartup;
using door::SetTimeLeftMinutes;
using door::UtilityStartup;

namespace {

sim::Caller* Line = nullptr;
std::vector<uint8_t> Keys;  // what GetKey returned
bool Exact = false;
bool Opened = false;
bool DropCarrier = false;

// The caller hangs up once everything it sent has gone onto the line.
void AtKeyCheck() {
  if (DropCarrier && Line->Pending() == 0) Line->SetCarrier(false);
}

std::vector<uint8_t> Reading(const std::string& s) {
  std::vector<uint8_t> keys;
  size_t i = 0;
  while (i < s.size()) {
    uint8_t c = uint8_t(s[i++]);
    if (c != 27) {
      keys.push_back(c);
      continue;
    }
    if (i >= s.size()) {
      keys.push_back(27);
      break;
    }
    uint8_t b = uint8_t(s[i++]);
    if (b != '[') {
      keys.push_back(b);
      continue;
    }
    if (i >= s.size()) {
      keys.push_back(27);
      break;
    }
    b = uint8_t(s[i++]);
    switch (b & ~0x20) {
      case 'A': keys.insert(keys.end(), {0, 'H'}); break;
      case 'B': keys.insert(keys.end(), {0, 'P'}); break;
      case 'C': keys.insert(keys.end(), {0, 'M'}); break;
      case 'D': keys.insert(keys.end(), {0, 'K'}); break;
      default: keys.push_back(b);
    }
  }
  return keys;
}

void Entry() {
  UtilityStartup();
  PortLayerStartup();
  DoorStartup();
  pc::Window(1, 1, 80, 24);
  OpenPlain(DoorPort, 0, 4096, 4096);
  FUZZ_CHECK(PortError == 0 && DoorPort != nullptr);
  Opened = true;
  Door.LocalMode = false;
  Door.DoorOpen = true;
  SetTimeLeftMinutes(120);
  for (;;) Keys.push_back(GetKey());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  uint8_t flags = data[0];
  fuzz::Machine m;
  sim::Caller caller;
  Line = &caller;
  m.Wire(1, &caller);
  m.SetCaller({nullptr, [] { return Line->Pending() == 0; }});
  std::string sent;
  for (size_t i = 2; i < size; ++i) {
    if ((flags & 2) && data[i] == 0xFE && i + 2 < size) {
      // A byte with line errors: overrun, parity, framing or break.
      caller.WriteByte(data[i + 2], uint8_t(data[i + 1] & 0x1E));
      sent += char(data[i + 2]);
      i += 2;
      continue;
    }
    caller.WriteByte(data[i]);
    sent += char(data[i]);
  }
  if (flags & 1) caller.Pace(data[1], 30, 30);
  Exact = !(flags & 3);
  DropCarrier = flags & 4;
  m.SetOnKeyCheck(AtKeyCheck);
  Keys.clear();
  Opened = false;
  int code = m.Run(Entry);
  FUZZ_CHECK(Opened);
  if (DropCarrier) FUZZ_CHECK(!m.Halted() && code == 0);  // the fatal exit ends the call
  if (Exact) {
    std::vector<uint8_t> expected = Reading(sent);
    if (m.Halted()) FUZZ_CHECK(Keys == expected);
    else FUZZ_CHECK(Keys.size() <= expected.size() && std::equal(Keys.begin(), Keys.end(), expected.begin()));
  }
  // Every key is a byte the caller sent, or a translated arrow key.
  for (uint8_t k : Keys) FUZZ_CHECK(k == 0 || k == 27 || k == 'H' || k == 'P' || k == 'M' || k == 'K' || sent.find(char(k)) != std::string::npos);
  return 0;
}
