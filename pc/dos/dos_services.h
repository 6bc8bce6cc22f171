// The DOS services reached through interrupts 21h and 2Fh, and the machine settings that
// shape their answers. Interrupt 21h serves drives and directories, files by handle, file
// attributes, date and time, the DOS version and the interrupt vectors; interrupt 2Fh the
// file-sharing installation check. Nothing else is resident, so the multitasker probes get
// the answers of plain DOS: the real version, no Windows, an invalid date refused.
#pragma once
#include <cstdint>

namespace pc {

// Machine settings (back to these values at load).
extern uint16_t DosVersion;   // as function 30h returns it in AX: minor << 8 | major; 6.22
extern bool ShareInstalled;   // answer of the file-sharing check; false (not installed)

}  // namespace pc
