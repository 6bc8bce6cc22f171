// slx-console DIR [NODE]: the running calls of a consoles directory, or the console of one
// (programs/slx-console/slx_console.h).
#include "programs/slx-console/slx_console.h"

int main(int argc, char** argv) { return console::RunConsole(argc, argv); }
