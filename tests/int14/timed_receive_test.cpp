// The shared timed receives over the interrupt 14h drivers, which have no receive buffer the
// layer can look into: a reply is read byte by byte, each byte with the full wait.
#include <gtest/gtest.h>

#include "door/serial/digi_driver.h"
#include "door/serial/fossil_driver.h"
#include "door/serial/port_driver.h"
#include "pc/resident/digiboard_service.h"
#include "pc/resident/fossil_service.h"
#include "pc/runtime/runtime.h"
#include "tests/int14/int14_fixture.h"

using door::DigiOpenOptions;
using door::ErrTimedOut;
using door::FossilOpenOptions;
using door::InstallBiosDriver;
using door::InstallDigiDriver;
using door::InstallFossilDriver;
using door::OptPrivate;
using door::PortError;
using door::PortHandle;
using door::PortLine;
using door::TerminatorSet;

namespace {

// Puts each driver setup through the same script: a receive that times out, a reply cut off by
// time, and a line ended by a terminator. A table row pairs a label for failure messages with a
// function that loads what the driver needs and installs it. Two rows also flip OptPrivate in the
// driver's open options, so prepare has to run before Open.
struct DriverSetup {
  const char* name;
  void (*prepare)();
};

const DriverSetup setups[] = {
    {"fossil", [] { pc::LoadFossil(); InstallFossilDriver(); }},
    {"fossil read-ahead",
     [] {
       pc::LoadFossil();
       InstallFossilDriver();
       FossilOpenOptions |= OptPrivate;
     }},
    {"bios", [] { InstallBiosDriver(); }},
    {"digiboard", [] { pc::LoadDigiboard(); InstallDigiDriver(); }},
    {"digiboard byte by byte",
     [] {
       pc::LoadDigiboard();
       InstallDigiDriver();
       DigiOpenOptions &= uint16_t(~OptPrivate);
     }},
};

using TimedReceive = Int14Test;

TEST_F(TimedReceive, AReplyArrivesOverEachDriver) {
  for (const DriverSetup& s : setups) {
    Reload();
    pc::HeapNonFatal = true;
    // A new line drops whatever the previous setup left unread of "next".
    com1 = TestLine{};
    s.prepare();
    PortHandle port = Open();
    ASSERT_EQ(PortError, 0) << s.name;
    EXPECT_FALSE(port->OwnRxBuffer);

    uint8_t b = 0;
    ReceiveByteTimed(port, b, 2);
    EXPECT_EQ(PortError, ErrTimedOut) << s.name;
    EXPECT_EQ(b, 0xFF);

    com1.Arrive("RIPSCRIP015400");
    PortLine reply;
    // The 14 characters stay below the limit of 25 and no terminator is set, so the wait runs out,
    // yet the bytes already read are kept.
    ReceiveLineTimed(port, reply, 25, TerminatorSet{}, 40);
    EXPECT_EQ(std::string(reply.View()), "RIPSCRIP015400") << s.name;
    EXPECT_EQ(PortError, ErrTimedOut) << s.name;

    TerminatorSet cr;
    cr.Add('\r');
    com1.Arrive("ok\rnext");
    ReceiveLineTimed(port, reply, 0, cr, 10);
    EXPECT_EQ(std::string(reply.View()), "ok\r") << s.name;  // the default options keep it
    EXPECT_EQ(PortError, 0) << s.name;
    // Getting 'n' shows that the line receive gave up nothing beyond its terminator.
    ReceiveByteTimed(port, b, 2);
    EXPECT_EQ(b, 'n') << s.name;
    ClosePort(port);
  }
}

}  // namespace
