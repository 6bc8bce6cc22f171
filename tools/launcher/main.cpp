// slx-door [options] DROPFILE: the program for a call a BBS hands over with a drop file
// (tools/launcher/launch.h).
#include "tools/launcher/launch.h"

int main(int argc, char** argv) { return launcher::RunLauncher(argc, argv); }
