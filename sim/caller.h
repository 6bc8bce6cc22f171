// A scripted caller on a COM port: the far end of the line. The test writes what the caller
// sends (with or without line errors), reads what the PC sent, raises or drops carrier, CTS and
// DSR, and may hold back what the caller takes (backpressure) or pace both directions at
// random from a fixed seed. Wire it with sim::Machine::Wire(com, &caller).
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <string_view>

#include "pc/devices/serial_line.h"

namespace sim {

class Caller : public pc::SerialLine {
 public:
  // Bytes the caller sends to the PC; errors (pc::Line* bits) go with each of them.
  void Write(std::string_view bytes, uint8_t errors = 0);
  void WriteByte(uint8_t byte, uint8_t errors = 0);
  // Bytes sent and not yet taken by the PC.
  size_t Pending() const { return toPc_.size(); }
  // Nothing to hand over, everything taken at once, no pacing: nothing on this line would wake
  // a waiting host before the program's own deadline.
  bool Quiet() const { return toPc_.empty() && acceptLeft_ == SIZE_MAX && !paced_; }

  // Everything the PC sent, in order; Take returns it and starts afresh.
  const std::string& Received() const { return fromPc_; }
  std::string Take();

  // Modem status inputs of the PC (a connected caller: carrier, CTS and DSR raised).
  void SetCarrier(bool on) { Set(pc::LineDcd, on); }
  void SetCts(bool on) { Set(pc::LineCts, on); }
  void SetDsr(bool on) { Set(pc::LineDsr, on); }
  void SetRing(bool on) { Set(pc::LineRi, on); }

  // DTR and RTS as the PC drives them, and how often each changed.
  bool Dtr() const { return dtr_; }
  bool Rts() const { return rts_; }
  int DtrDrops() const { return dtrDrops_; }
  int DtrRaises() const { return dtrRaises_; }
  int RtsDrops() const { return rtsDrops_; }
  int RtsRaises() const { return rtsRaises_; }

  // Speed and format as the PC set them last; the ones the line starts with.
  uint32_t Speed() const { return speed_; }
  uint8_t LineControl() const { return lineControl_; }
  void SetInitialFormat(uint32_t bitsPerSecond, uint8_t lineControl);
  // Breaks the PC has started on the line, and whether one is held now.
  int Breaks() const { return breaks_; }
  bool BreakOn() const { return breakOn_; }

  // Takes at most n more bytes from the PC until allowed more (backpressure).
  void LimitAccept(size_t n) { acceptLeft_ = n; }
  void AcceptAll() { acceptLeft_ = SIZE_MAX; }

  // Paces both directions: each time the PC looks, bytes are handed over (and taken) only with
  // the given chance in percent, and then a random number of them.
  void Pace(uint32_t seed, int receivePercent, int sendPercent);

  // The wire side.
  size_t Receive(uint8_t* bytes, uint8_t* errors, size_t max) override;
  size_t Send(const uint8_t* bytes, size_t n) override;
  uint8_t ModemInputs() override { return inputs_; }
  void SetModemControl(bool dtr, bool rts) override;
  void SetFormat(uint32_t bitsPerSecond, uint8_t lineControl) override;
  void SetBreak(bool on) override;
  void InitialFormat(uint32_t& bitsPerSecond, uint8_t& lineControl) override;

 private:
  void Set(uint8_t bit, bool on) { inputs_ = uint8_t(on ? inputs_ | bit : inputs_ & ~bit); }
  size_t Paced(size_t n, int percent);

  struct Byte {
    uint8_t Value, Errors;
  };
  std::deque<Byte> toPc_;
  std::string fromPc_;
  uint8_t inputs_ = pc::LineDcd | pc::LineCts | pc::LineDsr;
  bool dtr_ = true, rts_ = true;  // as a port with a caller on it is left
  int dtrDrops_ = 0, dtrRaises_ = 0, rtsDrops_ = 0, rtsRaises_ = 0;
  uint32_t speed_ = 38400;
  uint8_t lineControl_ = 0x03;
  uint32_t initialSpeed_ = 38400;
  uint8_t initialLineControl_ = 0x03;
  int breaks_ = 0;
  bool breakOn_ = false;
  size_t acceptLeft_ = SIZE_MAX;
  bool paced_ = false;
  int receivePercent_ = 100, sendPercent_ = 100;
  std::mt19937 random_;
};

}  // namespace sim
