// slx-door [options] DROPFILE: the program for a call a BBS hands over with a drop file
// (programs/slx-door/launch.h).
#include "programs/slx-door/launch.h"

int main(int argc, char** argv) { return launcher::RunLauncher(argc, argv); }
