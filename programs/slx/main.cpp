// The program entry on Linux: the SLX program on the emulated PC (host/machine_start.h).
#include "game/program.h"
#include "host/machine_start.h"

using game::ProgramEntry;

int main(int, char** argv) { return host::RunOnLinux(ProgramEntry, argv[0]); }
