#include "sim/pc_models.h"

#include "pc/bios/system_config.h"
#include "pc/devices/uart.h"

namespace sim {

void UseModel(const PcModel& model) {
  pc::SetSystemModel(model.Model, model.Submodel, model.ConfigCall);
  if (model.Ps2Ports) {
    pc::ConfigureUart(3, 0x3220, 3, pc::UartConfiguration(3).Kind);
    pc::ConfigureUart(4, 0x3228, 3, pc::UartConfiguration(4).Kind);
  }
}

}  // namespace sim
