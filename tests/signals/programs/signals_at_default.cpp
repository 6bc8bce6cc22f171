// Runs a program with every signal at its default and none blocked, as a BBS that starts its
// doors by fork and exec leaves them: signals_at_default PROGRAM [ARGUMENT...].
#include <unistd.h>

#include <cstdio>

#include "tests/support/signal_start.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: signals_at_default PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  signal_start::AllAtDefault();
  execv(argv[1], argv + 1);
  std::perror(argv[1]);
  return 127;
}
