#include "pc/bios/system_config.h"

#include "pc/cpu/cpu.h"
#include "pc/cpu/memory.h"
#include "pc/machine/load.h"

namespace pc {

namespace {
bool ConfigCall = true;

// Interrupt 15h: only the configuration call; everything else is unsupported here.
void Int15(Registers& r) {
  if (r.AH() == 0xC0 && ConfigCall) {
    r.ES = BiosRomSeg;
    r.BX = ConfigTableOfs;
    r.SetAH(0);
    r.Flags &= uint16_t(~CarryFlag);
    return;
  }
  r.SetAH(0x86);
  r.Flags |= CarryFlag;
}

const AtLoad reset(PhaseDevices, [] {
  SetSystemModel(0xFC, 0x00, true);
  SetIntVec(0x15, Int15);
});
}  // namespace

void SetSystemModel(uint8_t model, uint8_t submodel, bool configCall) {
  ConfigCall = configCall;
  PokeB(BiosRomSeg, ModelByteOfs, model);
  // The table: its length word, model, submodel, BIOS revision, then the feature bytes
  // (second interrupt controller, real-time clock).
  PokeW(BiosRomSeg, ConfigTableOfs, 8);
  PokeB(BiosRomSeg, ConfigTableOfs + 2, model);
  PokeB(BiosRomSeg, ConfigTableOfs + 3, submodel);
  PokeB(BiosRomSeg, ConfigTableOfs + 4, 0x01);
  PokeB(BiosRomSeg, ConfigTableOfs + 5, 0x60);
  for (uint16_t i = 6; i < 10; ++i) PokeB(BiosRomSeg, uint16_t(ConfigTableOfs + i), 0);
}

}  // namespace pc
