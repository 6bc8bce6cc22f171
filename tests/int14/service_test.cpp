// The resident FOSSIL and Digiboard services seen from interrupt 14h and from their lines.
#include <gtest/gtest.h>

#include "pc/cpu/memory.h"
#include "pc/devices/uart.h"
#include "pc/resident/digiboard_service.h"
#include "pc/resident/fossil_service.h"
#include "sim/caller.h"
#include "tests/int14/int14_fixture.h"

namespace {

// Calls the resident FOSSIL and Digiboard services directly through interrupt 14h, with no door
// driver in between, and compares the returned registers with what happens on the line. Settings
// in FossilPorts and DigiPorts are mostly made before the service is loaded, and Call() then
// builds the registers for one request. Status calls whose result is dropped give the service a
// chance to move bytes or change lines after a test alters com1. The chained counter is shared by
// the two tests that check which calls go on to the previous handler, so each sets it to 0 first.
int chained;
// Takes the place of the handler that was there before the service. The count and the 7777h in BX
// show that a call got here; AX is left alone, so the caller sees its own request come back.
void PreviousHandler(pc::Registers& r) {
  ++chained;
  r.BX = 0x7777;
}

using FossilService = Int14Test;
using DigiService = Int14Test;

TEST_F(FossilService, AnswersItsPortsAndPassesTheOthersOn) {
  chained = 0;
  pc::SetIntVec(0x14, PreviousHandler);
  // Read back from the vector so that the unload can be checked against the same far pointer.
  pc::FarPtr bios = pc::GetIntVec(0x14);
  pc::FossilPorts[1].Served = false;
  pc::LoadFossil();
  EXPECT_EQ(Call(0x04, 0, 0).AX, pc::FossilSignature);
  EXPECT_TRUE(pc::FossilPorts[0].Active);
  EXPECT_TRUE(com1.Dtr);
  pc::Registers r = Call(0x04, 0, 1);
  EXPECT_EQ(r.AX, 0x0400);
  EXPECT_EQ(r.BX, 0x7777);
  Call(0x04, 0, 8);
  // Index 1 is not served and index 8 is past the ports, so these two were passed on; the call for
  // index 0 was answered and not counted.
  EXPECT_EQ(chained, 2);
  // The FOSSIL's line has no UART on it; the port it leaves to the BIOS keeps its own.
  EXPECT_EQ(pc::UartConfiguration(1).Base, 0);
  EXPECT_EQ(pc::UartConfiguration(2).Base, 0x2F8);
  pc::UnloadFossil();
  EXPECT_EQ(pc::GetIntVec(0x14), bios);
  // Unloading must give back everything the load took: the vector, the UART's base and the port
  // address in the BIOS data area.
  EXPECT_EQ(pc::UartConfiguration(1).Base, 0x3F8);
  EXPECT_EQ(pc::PeekW(pc::BiosDataSeg, 0), 0x3F8);
}

TEST_F(FossilService, IgnoredAndRefusedFunctions) {
  pc::LoadFossil();
  pc::FossilPorts[0].Ignore.set(0x00);
  pc::FossilPorts[0].Refuse.set(0x02);
  // An ignored function returns AX as it was sent and changes nothing, while a refused one answers
  // with FFh in AH. The driver tests rely on this difference.
  EXPECT_EQ(Call(0x00, 0x03).AX, 0x0003);
  EXPECT_EQ(pc::FossilPorts[0].Params, 0xE3);
  com1.Arrive("x");
  EXPECT_EQ(Call(0x02).AH(), 0xFF);
  EXPECT_EQ(Call(0x0C).AL(), 'x');  // nothing was taken
}

TEST_F(FossilService, SpeedAndFormatReachTheLine) {
  pc::LoadFossil();
  // A real answer differs from the request, which is how a caller tells it from a function that
  // was ignored.
  EXPECT_NE(Call(0x00, 0xBA).AX, 0x00BA);
  EXPECT_EQ(com1.Bps, 2400u);
  // In the line control register 02h is 7 data bits, 08h turns parity on and 10h makes it even,
  // together 1Ah.
  EXPECT_EQ(com1.Lcr, 0x1A);  // 7 data bits, 1 stop bit, even parity
  Call(0x00, 0x03);
  EXPECT_EQ(com1.Bps, 19200u);
  EXPECT_EQ(com1.Lcr, 0x03);
}

TEST_F(FossilService, TransmitBufferFillsWhileTheFarEndIsNotReading) {
  pc::FossilPorts[0].TransmitSize = 16;
  pc::LoadFossil();
  Call(0x04);
  com1.Room = 0;
  for (int i = 0; i < 16; ++i) ASSERT_NE(Call(0x0B, uint8_t('a' + i)).AX, 0) << i;
  EXPECT_EQ(Call(0x0B, 'z').AX, 0);
  // Bit 20h means there is room and 40h means the buffer is empty. Full gives neither, 12 bytes
  // left after four went out gives 20h, and all sent gives both.
  EXPECT_EQ(Call(0x03).AH() & 0x60, 0);
  com1.Room = 4;
  EXPECT_EQ(Call(0x03).AH() & 0x60, 0x20);  // room again, not yet empty
  com1.Room = SIZE_MAX;
  EXPECT_EQ(Call(0x03).AH() & 0x60, 0x60);
  EXPECT_EQ(com1.Out, "abcdefghijklmnop");
}

TEST_F(FossilService, ReceivePeekBlockReadAndInformation) {
  pc::LoadFossil();
  Call(0x04);
  com1.Arrive("hello");
  pc::Registers r = Call(0x0C);
  EXPECT_EQ(r.AL(), 'h');
  EXPECT_EQ(r.AH() & 1, 1);
  // Function 0Ch only looked at 'h', so 02h still returns it. The block read below then takes
  // "ell" and leaves "o" for the counts.
  EXPECT_EQ(Call(0x02).AL(), 'h');
  pc::Registers block;
  block.CX = 3;
  block.ES = 0x2000;
  block.DI = 0x0010;
  EXPECT_EQ(Call(0x18, 0, 0, block).AX, 3);
  EXPECT_EQ(pc::PeekB(0x2000, 0x10), 'e');
  EXPECT_EQ(pc::PeekB(0x2000, 0x12), 'l');

  // Sets a known speed and format byte, to be found again at offset 18 of the information block.
  Call(0x00, 0x23);
  block.CX = pc::FossilInfoSize;
  block.DI = 0x0100;
  EXPECT_EQ(Call(0x1B, 0, 0, block).AX, pc::FossilInfoSize);
  EXPECT_EQ(pc::PeekW(0x2000, 0x100 + 8), 1024);        // receive size
  EXPECT_EQ(pc::PeekW(0x2000, 0x100 + 10), 1024 - 1);   // receive free: "o" waits
  EXPECT_EQ(pc::PeekW(0x2000, 0x100 + 12), 1024);       // transmit size
  EXPECT_EQ(pc::PeekW(0x2000, 0x100 + 14), 1024);       // transmit free
  EXPECT_EQ(pc::PeekB(0x2000, 0x100 + 18), 0x23);       // speed and format
  Call(0x0A);
  EXPECT_EQ(Call(0x0C).AX, 0xFFFF);
}

TEST_F(FossilService, ObeysXonXoffFromTheFarEnd) {
  pc::LoadFossil();
  Call(0x04);
  Call(0x0F, 0x01);
  // The string is in two parts because \x13b would be read as one longer hex escape. The XOFF
  // between the letters is obeyed and taken out, so only 'a' and 'b' are received.
  com1.Arrive("a\x13" "b");
  Call(0x0B, '1');
  Call(0x03);
  EXPECT_EQ(com1.Out, "");
  com1.Arrive("\x11");
  Call(0x03);
  EXPECT_EQ(com1.Out, "1");
  EXPECT_EQ(Call(0x02).AL(), 'a');
  EXPECT_EQ(Call(0x02).AL(), 'b');
  EXPECT_EQ(Call(0x0C).AX, 0xFFFF);
}

TEST_F(FossilService, SendsXoffAndDropsRtsAsTheReceiveBufferFills) {
  pc::FossilPorts[0].ReceiveSize = 16;
  pc::LoadFossil();
  Call(0x04);
  Call(0x0F, 0x0A);  // send XON/XOFF and CTS/RTS
  com1.Arrive(std::string(12, 'x'));
  // 12 of 16 bytes are enough to stop the far end both ways, with an XOFF and with RTS down.
  // Reading 8 leaves 4, which is low enough for XON and RTS up.
  Call(0x03);
  EXPECT_EQ(com1.Out, "\x13");
  EXPECT_FALSE(com1.Rts);
  pc::Registers block;
  block.CX = 8;
  block.ES = 0x2000;
  Call(0x18, 0, 0, block);  // 4 left: the far end may go on
  Call(0x03);
  EXPECT_EQ(com1.Out, "\x13\x11");
  EXPECT_TRUE(com1.Rts);

  // The other direction: with CTS down 'q' must wait in the transmit buffer, and it goes out once
  // CTS is back.
  com1.Inputs &= uint8_t(~pc::LineCts);
  Call(0x0B, 'q');
  Call(0x03);
  EXPECT_EQ(com1.Out, "\x13\x11");
  com1.Inputs |= pc::LineCts;
  Call(0x03);
  EXPECT_EQ(com1.Out, "\x13\x11q");
}

TEST_F(DigiService, PresenceTestPerPort) {
  chained = 0;
  pc::SetIntVec(0x14, PreviousHandler);
  pc::DigiPorts[1].RefuseOpen = true;
  pc::DigiPorts[2].Served = false;
  pc::LoadDigiboard();
  pc::Registers probe;
  // The marker in CX tells the cases apart: changed with a good AH means served, changed with AH =
  // FFh means refused, and unchanged means the call went past the board to the previous handler.
  probe.CX = 0x00FF;
  pc::Registers r = Call(0x06, 1, 0, probe);
  EXPECT_NE(r.CX, 0x00FF);
  EXPECT_NE(r.AH(), 0xFF);
  r = Call(0x06, 1, 1, probe);
  EXPECT_NE(r.CX, 0x00FF);
  EXPECT_EQ(r.AH(), 0xFF);
  r = Call(0x06, 1, 2, probe);
  EXPECT_EQ(r.CX, 0x00FF);
  EXPECT_EQ(chained, 1);
}

TEST_F(DigiService, LineSetUpAndReadBack) {
  pc::LoadDigiboard();
  pc::Registers set;
  set.BX = 0x0201;  // even parity, 2 stop bits
  set.CX = 0x020A;  // 7 data bits, 57600
  EXPECT_NE(Call(0x04, 0, 0, set).AH(), 0xFF);
  EXPECT_EQ(com1.Bps, 57600u);
  EXPECT_EQ(com1.Lcr, 0x1E);
  pc::Registers back = Call(0x0C);
  // Function 0Ch returns the settings in the same registers and layout that 04h takes, so the
  // values can be compared directly.
  EXPECT_EQ(back.BX, 0x0201);
  EXPECT_EQ(back.CX, 0x020A);
  set.BX = 0x0300;  // parity 3: refused, nothing changes
  EXPECT_EQ(Call(0x04, 0, 0, set).AH(), 0xFF);
  // Parity goes back to a valid value so that speed code 18 is the only thing wrong with this
  // request.
  set.BX = 0;
  set.CX = 0x0312;  // speed code 18
  EXPECT_EQ(Call(0x04, 0, 0, set).AH(), 0xFF);
  EXPECT_EQ(Call(0x0C).BX, 0x0201);
}

TEST_F(DigiService, RefusedFunctionsAnswerFF) {
  pc::LoadDigiboard();
  pc::DigiPorts[0].Refuse.set(0x0A);
  pc::DigiPorts[0].Refuse.set(0x10);
  com1.Arrive("ab");
  // Function 0Ah reports a refusal in DH because AX carries its count; the flush, 10h, uses AH.
  EXPECT_EQ(Call(0x0A).DH(), 0xFF);
  EXPECT_EQ(Call(0x10).AH(), 0xFF);
  pc::DigiPorts[0].Refuse.reset();
  pc::Registers r = Call(0x0A);
  EXPECT_EQ(r.DH(), 0);
  EXPECT_EQ(r.AX, 2);  // the refused flush took nothing
}

TEST_F(DigiService, ReceiveCarriesEachBytesErrors) {
  pc::LoadDigiboard();
  com1.Arrive("a");
  com1.Arrive("b", pc::LineParityError);
  pc::Registers r = Call(0x02);
  EXPECT_EQ(r.AL(), 'a');
  EXPECT_EQ(r.AH() & 0x0E, 0);
  // Function 08h looks at the next byte without taking it, so the 02h after it must give the same
  // 'b' with the same parity error. Errors belong to their byte: 'a' before it came through with
  // none.
  r = Call(0x08);
  EXPECT_EQ(r.AL(), 'b');
  EXPECT_EQ(r.AH() & 0x0E, 0x04);
  r = Call(0x02);
  EXPECT_EQ(r.AL(), 'b');
  EXPECT_EQ(r.AH() & 0x8E, 0x04);
  EXPECT_EQ(Call(0x02).AH() & 0x80, 0x80);  // nothing more: timeout at once
}

TEST_F(DigiService, HardwareFlowFollowsTheThresholds) {
  pc::LoadDigiboard();
  pc::Registers level;
  level.BX = 800;
  // AL = 2 sets the level at which the far end is stopped, AL = 1 the one at which it may go on.
  Call(0x1C, 2, 0, level);
  level.BX = 200;
  Call(0x1C, 1, 0, level);
  pc::Registers lines;
  lines.BX = 0x03;
  // DTR is raised first, otherwise finding it down later would prove nothing.
  Call(0x05, 1, 0, lines);
  EXPECT_TRUE(com1.Dtr);
  pc::Registers flow;
  flow.BX = 0x0021;  // DTR receive flow, DSR gates the transmitter
  Call(0x1E, 0, 0, flow);
  com1.Arrive(std::string(900, 'x'));
  Call(0x03);
  EXPECT_FALSE(com1.Dtr);
  // The board stops taking bytes at 800, and the other 100 wait at the far end.
  EXPECT_EQ(Call(0x0A).AX, 800);
  pc::Registers block;
  block.CX = 500;
  block.ES = 0x3000;
  EXPECT_EQ(Call(0x0F, 0, 0, block).AX, 500);  // 300 left: still above the resume level
  EXPECT_FALSE(com1.Dtr);
  // 300 - 201 leaves 99, below the resume level of 200, so DTR comes up and the 100 waiting bytes
  // arrive: 199 in all.
  block.CX = 201;
  Call(0x0F, 0, 0, block);
  EXPECT_TRUE(com1.Dtr);
  EXPECT_EQ(Call(0x0A).AX, 99 + 100);  // the far end sent the rest

  com1.Inputs &= uint8_t(~pc::LineDsr);
  Call(0x01, 'k');
  Call(0x03);
  EXPECT_EQ(com1.Out, "");
  com1.Inputs |= pc::LineDsr;
  EXPECT_EQ(Call(0x03).AH() & 0x40, 0x40);
  EXPECT_EQ(com1.Out, "k");
}

TEST_F(DigiService, SoftwareFlowWithItsOwnCharacters) {
  pc::LoadDigiboard();
  pc::Registers chars;
  chars.BX = 0x0200;
  // CH holds the XOFF and CL the XON: 53h is 'S' and 51h is 'Q'.
  chars.CX = 0x5351;  // XON 'Q', XOFF 'S'
  Call(0x1E, 1, 0, chars);
  pc::Registers flow;
  flow.BX = 0x0100;  // obey
  Call(0x1E, 0, 0, flow);
  com1.Arrive("aSb");
  Call(0x01, '!');
  Call(0x03);
  EXPECT_EQ(com1.Out, "");
  // Function 17h lets the transmitter go on although no XON has arrived.
  Call(0x17, 1);
  EXPECT_EQ(com1.Out, "!");
  EXPECT_EQ(Call(0x02).AL(), 'a');
  EXPECT_EQ(Call(0x02).AL(), 'b');
}

TEST_F(DigiService, TransmitRefusesWhenItsBufferIsFull) {
  pc::DigiPorts[0].TransmitSize = 4;
  pc::LoadDigiboard();
  com1.Room = 0;
  for (char c : std::string("wxyz")) EXPECT_EQ(Call(0x01, uint8_t(c)).AH() & 0x80, 0);
  // Bit 80h in AH says the byte was not taken. Function 12h gives the free room, 0 while full and
  // all 4 once the line has drained the buffer.
  EXPECT_EQ(Call(0x01, '!').AH() & 0x80, 0x80);
  EXPECT_EQ(Call(0x12).AX, 0);
  com1.Room = SIZE_MAX;
  EXPECT_EQ(Call(0x12).AX, 4);
  EXPECT_EQ(com1.Out, "wxyz");
}

// Both take the speed and format the BBS left on a line already wired when they load.
TEST_F(FossilService, StartsWithTheLinesFormat) {
  sim::Caller caller;
  caller.SetInitialFormat(2400, 0x1A);  // 7 data bits, even parity, 1 stop bit
  // The line must be in place before the load, because that is when the service takes over its
  // format.
  host.Lines[1] = &caller;
  pc::LoadFossil();
  // 2400 is A0h, even parity 18h and 7 data bits 02h, which add up to BAh. COM2 has no format to
  // offer and stays at the default E3h.
  EXPECT_EQ(pc::FossilPorts[0].Params, 0xBA);
  EXPECT_EQ(pc::FossilPorts[1].Params, 0xE3);  // a line that does not know
}

TEST_F(DigiService, StartsWithTheLinesFormat) {
  sim::Caller caller;
  // 0Fh is 03h for 8 data bits, 04h for 2 stop bits and 08h for odd parity. The board gives them
  // back as CH = 3, BL = 1 and BH = 1, with speed code 10 for 57600.
  caller.SetInitialFormat(57600, 0x0F);  // 8 data bits, odd parity, 2 stop bits
  host.Lines[1] = &caller;
  pc::LoadDigiboard();
  pc::Registers back = Call(0x0C);
  EXPECT_EQ(back.CL(), 10);
  EXPECT_EQ(back.BH(), 1);
  EXPECT_EQ(back.BL(), 1);
  EXPECT_EQ(back.CH(), 3);
}

}  // namespace
