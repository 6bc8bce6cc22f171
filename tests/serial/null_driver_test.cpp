/*
 * Checks the driver used when there is no serial device: the calls tried here report ErrNoDevice
 * in PortError, answer zero or false, and leave their reference arguments as passed. The fixture
 * installs it before each test and passes the address of a real record, so a replaced handle would
 * show. Driver is global, so a slot that an install leaves alone carries over to the next one.
 */
#include <gtest/gtest.h>

#include "door/serial/port_driver.h"
#include "sim/machine.h"

using door::DefaultPortOptions;
using door::Driver;
using door::ErrNoDevice;
using door::HardwareFlowState;
using door::InstallNullDriver;
using door::NullTransmitByte;
using door::PortDriverSlots;
using door::PortError;
using door::PortHandle;
using door::PortRecord;
using door::ReadLineStatus;
using door::ReadModemStatus;
using door::SoftwareFlowState;
using door::UartRaisePortError;
using door::UartSnapshot;

namespace {

struct NullDriver : ::testing::Test {
  sim::Machine machine;
  PortRecord record{};
  PortHandle handle = &record;  // what a caller passes in; the null driver must not touch it
  void SetUp() override { InstallNullDriver(); }
};

TEST_F(NullDriver, OpenReportsNoDeviceAndLeavesTheHandleAsPassed) {
  PortHandle h = nullptr;
  OpenPlain(h, 0, 4096, 4096);
  EXPECT_EQ(PortError, ErrNoDevice);
  EXPECT_EQ(h, nullptr);
  OpenWithLine(handle, 0, 2400, 0, 8, 1, 4096, 4096, DefaultPortOptions);
  EXPECT_EQ(PortError, ErrNoDevice);
  EXPECT_EQ(handle, &record);
  ClosePort(handle);
  EXPECT_EQ(handle, &record);
}

// The arguments hold marks that must survive the calls: three nines still add up to 27 and four
// sevens to 28.
TEST_F(NullDriver, OutArgumentsAreNotWritten) {
  uint8_t byte = 0x5A;
  PortError = 0;
  ReceiveByte(handle, byte);
  EXPECT_EQ(PortError, ErrNoDevice);
  PeekByte(handle, byte, 1);
  EXPECT_EQ(byte, 0x5A);
  int32_t speed = 1234;
  uint8_t parity = 9, data = 9, stop = 9;
  ReadLineParams(handle, speed, parity, data, stop, true);
  EXPECT_EQ(speed, 1234);
  EXPECT_EQ(parity + data + stop, 27);
  bool dtr = true, rts = true;
  ReadModemLines(handle, dtr, rts);
  EXPECT_TRUE(dtr && rts);
  uint16_t a = 7, b = 7, c = 7, d = 7;
  ReadBufferCounts(handle, a, b, c, d);
  EXPECT_EQ(a + b + c + d, 28);
  UartSnapshot snap;
  snap.Ier = 0x42;
  SaveUartState(handle, snap);
  EXPECT_EQ(snap.Ier, 0x42);
}

TEST_F(NullDriver, QueriesAnswerZeroWithNoDevice) {
  using Query = uint8_t (*)(PortHandle);
  const Query queries[] = {
      [](PortHandle p) -> uint8_t { return ReceiveReady(p); },
      [](PortHandle p) -> uint8_t { return TransmitReady(p); },
      ReadLineStatus, ReadModemStatus, HardwareFlowState, SoftwareFlowState};
  for (Query q : queries) {
    // Cleared so that the code left by the query before cannot pass for this one's.
    PortError = 0;
    EXPECT_EQ(q(handle), 0);
    EXPECT_EQ(PortError, ErrNoDevice);
  }
}

TEST_F(NullDriver, CarrierIsAbsent) {
  // A nonzero status in the record must not sway the answer.
  record.ModemStatus = 0x80;
  EXPECT_FALSE(CarrierPresent(handle));
  EXPECT_EQ(PortError, ErrNoDevice);
}

TEST_F(NullDriver, LeavesTheErrorSlotAsItWas) {
  // Holds only while nothing earlier in the process has filled this slot, since the install in
  // SetUp keeps what it finds there.
  EXPECT_EQ(Driver.RaisePortError, nullptr);  // the first install: none
  Driver.RaisePortError = UartRaisePortError;
  InstallNullDriver();
  EXPECT_EQ(Driver.RaisePortError, UartRaisePortError);
  EXPECT_EQ(Driver.TransmitByte, NullTransmitByte);
  // Every other slot is filled.
  auto slots = reinterpret_cast<void (**)()>(&Driver);
  for (int i = 0; i < PortDriverSlots; ++i) EXPECT_NE(slots[i], nullptr) << "slot " << i;
}

}  // namespace
