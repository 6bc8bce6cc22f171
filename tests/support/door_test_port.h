// A port driver for door tests: what the door sends is kept, what the caller "types" is queued,
// the carrier and transmitter readiness are switches. Installed in the port table over the null
// driver, with the door's port pointing at a record of its own.
#pragma once
#include <cstdint>
#include <deque>
#include <string>

#include "door/serial/port_driver.h"
#include "door/state/door_state.h"

namespace testport {

inline std::string Sent;            // every byte handed to TransmitByte
inline std::deque<uint8_t> Incoming;
inline bool Carrier = true;
inline bool TransmitterReady = true;
inline uint16_t TransmitError = 0;  // what TransmitByte leaves in PortError
inline uint16_t ReceiveError = 0;   // what ReceiveByte leaves in PortError (the byte still comes)
inline door::PortRecord Record{};

inline void Install() {
  Sent.clear();
  Incoming.clear();
  Carrier = TransmitterReady = true;
  TransmitError = ReceiveError = 0;
  Record = door::PortRecord{};
  door::InstallNullDriver();
  door::Driver.RaisePortError = door::UartRaisePortError;
  door::Driver.TransmitReady = [](door::PortHandle) { return TransmitterReady; };
  door::Driver.TransmitByte = [](door::PortHandle, uint8_t b) {
    door::PortError = TransmitError;
    Sent += char(b);
  };
  door::Driver.ReceiveReady = [](door::PortHandle) { return !Incoming.empty(); };
  door::Driver.ReceiveByte = [](door::PortHandle port, uint8_t& b) {
    door::PortError = 0;
    if (Incoming.empty()) {
      b = 0xFF;
      RaisePortError(port, door::ErrNoDataPlain);
      return;
    }
    b = Incoming.front();
    Incoming.pop_front();
    if (ReceiveError) RaisePortError(port, ReceiveError);
  };
  door::Driver.ReadModemStatus = [](door::PortHandle) { return uint8_t(Carrier ? 0x80 : 0x00); };
  door::DoorPort = &Record;
}

// A remote call that is open: output to both screens, input from both keyboards.
inline void OpenRemoteCall() {
  Install();
  door::Door.LocalMode = false;
  door::Door.DoorOpen = true;
  door::Door.OutputRouting = door::Both;
  door::SetTimeLeftMinutes(120);  // an open call has time left; the supervision checks are real
}

inline void CallerTypes(const std::string& bytes) {
  for (char c : bytes) Incoming.push_back(uint8_t(c));
}

// What was sent since the last call.
inline std::string TakeSent() {
  std::string s = Sent;
  Sent.clear();
  return s;
}

}  // namespace testport
