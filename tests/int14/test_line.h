// A COM line for the interrupt 14h tests: bytes the far end sends (with error bits), what it
// has received, its modem inputs, and the DTR, RTS and format the service last set.
#pragma once
#include <cstdint>
#include <deque>
#include <string>

#include "pc/devices/serial_line.h"

struct TestLine : pc::SerialLine {
  std::deque<std::pair<uint8_t, uint8_t>> In;
  std::string Out;
  size_t Room = SIZE_MAX;  // bytes the far end takes before it stops reading
  uint8_t Inputs = pc::LineDcd | pc::LineCts | pc::LineDsr;
  bool Dtr = false, Rts = false;
  int ModemControlCalls = 0;
  uint32_t Bps = 0;
  uint8_t Lcr = 0;

  void Arrive(const std::string& s, uint8_t errors = 0) {
    for (unsigned char c : s) In.push_back({c, errors});
  }
  size_t Receive(uint8_t* bytes, uint8_t* errors, size_t max) override {
    size_t n = 0;
    for (; n < max && !In.empty(); ++n) {
      bytes[n] = In.front().first;
      errors[n] = In.front().second;
      In.pop_front();
    }
    return n;
  }
  size_t Send(const uint8_t* bytes, size_t n) override {
    size_t k = n < Room ? n : Room;
    Out.append(reinterpret_cast<const char*>(bytes), k);
    if (Room != SIZE_MAX) Room -= k;
    return k;
  }
  uint8_t ModemInputs() override { return Inputs; }
  void SetModemControl(bool dtr, bool rts) override {
    Dtr = dtr;
    Rts = rts;
    ++ModemControlCalls;
  }
  void SetFormat(uint32_t bps, uint8_t lcr) override {
    Bps = bps;
    Lcr = lcr;
  }
};
