/*
 * Probes for a multitasker through DOS and multiplex interrupts and keeps the answer in
 * MultitaskerKind, which then selects the yield call, the short name and the banner.
 * DetectMultitasker has to run first, since with kind 0 GiveUpTimeSlice does nothing. Waiting
 * loops call IdleStep, which counts passes in IdleCount.
 */
#include "door/util/multitasker.h"

#include "pc/cpu/cpu.h"
#include "pc/machine/load.h"

namespace door {

uint8_t MultitaskerKind = 0;
uint8_t IdleCount = 0;

namespace {
const pc::AtLoad reset(pc::PhaseProgram, [] {
  MultitaskerKind = 0;
  IdleCount = 0;
});

constexpr const char* Names[5] = {"", "OS/2", "DV", "WIN", "2DOS"};
constexpr const char* Banners[5] = {
    "",
    "\xb3  Running in an OS/2 Dos Window  \xb3",
    "\xb3   Using Time Slicing Routines   \xb3",
    "\xb3      Running under Windows      \xb3",
    "\xb3     Running with Double Dos     \xb3",
};

void Call(uint8_t n, uint16_t ax) {
  pc::Registers r;
  r.AX = ax;
  pc::Intr(n, r);
}
}  // namespace

void DetectMultitasker() {
  MultitaskerKind = 0;
  pc::Registers r;
  r.AX = 0x3001;  // DOS version; an OS/2 2.x DOS box reports major version 20
  pc::Intr(0x21, r);
  if (r.AL() == 20) {
    MultitaskerKind = 1;
    return;
  }
  // Cleared so that no register left by the previous call goes into the next probe.
  r = {};
  r.AX = 0x160A;  // identify Windows
  pc::Intr(0x2F, r);
  if (r.AX == 0) {
    MultitaskerKind = 3;
    return;
  }
  r = {};
  r.AX = 0x2B01;  // set date with D E S Q: plain DOS rejects the date with AL = FFh
  r.CX = 0x4445;
  r.DX = 0x5351;
  pc::Intr(0x21, r);
  if (r.AL() != 0xFF) MultitaskerKind = 2;
}

void GiveUpTimeSlice() {
  switch (MultitaskerKind) {
    case 1:
    // OS/2 and Windows both take the multiplex call 1680h to release a slice.
    case 3: Call(0x2F, 0x1680); break;
    case 2: Call(0x15, 0x1000); break;
    case 4: Call(0x21, 0xEE01); break;
    default: break;
  }
}

pc::CountedString<4> MultitaskerName() { return MultitaskerKind < 5 ? Names[MultitaskerKind] : ""; }

pc::CountedString<35> MultitaskerBanner() { return MultitaskerKind < 5 ? Banners[MultitaskerKind] : ""; }

void IdleStep() {
  ++IdleCount;
  if (IdleCount % 50 == 0) GiveUpTimeSlice();
  // Yields fall on passes 50, 100, 150, 200 and 250. Restarting at 250 keeps the spacing even; the
  // 8-bit count would otherwise wrap at 256 and yield again after 6 passes.
  if (IdleCount >= 250) IdleCount = 0;
}

}  // namespace door
