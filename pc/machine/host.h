// What the emulated PC asks of the outside world. The Linux host (host/) and the simulated
// host for tests (sim/) implement it; only the program entry picks one.
#pragma once
#include <cstdint>
#include <string_view>

namespace pc {

struct SerialLine;  // the wire side of a COM port (defined with the UART model)

struct Host {
  virtual ~Host() = default;
  // Local wall-clock time in microseconds since 1970-01-01 00:00 local time; the tick
  // counter and DOS date and time are derived from it.
  virtual int64_t LocalMicros() = 0;
  // Exchanges what is due with the outside: keys into the BIOS keyboard buffer, bytes
  // between the lines and the UARTs, the screen drawn when it changed.
  virtual void Pump() = 0;
  // The program is only polling: block until input arrives or the next tick is due.
  virtual void Idle() = 0;
  // The line wired to COM n (1..8), or null when that port has no device.
  virtual SerialLine* Line(int com) { (void)com; return nullptr; }
  // The PC speaker.
  virtual void Beep(int hz, int ms) { (void)hz; (void)ms; }
  // A message of the run time for the person who started the program ("Runtime error 5"),
  // shown after the screen has been handed back.
  virtual void Message(std::string_view text) { (void)text; }
};

extern Host* CurrentHost;

// Devices with a wire side (UARTs, resident serial services) register how they exchange
// bytes with their lines; hosts call PumpDevices from Pump and Idle. A pump answers whether it
// moved anything (a program that is receiving or sending is not idle).
void AddDevicePump(bool (*pump)());
bool PumpDevices();

}  // namespace pc
