// A shell command run for a test: what it writes on its standard output, or its exit
// status and its standard error as well (RunCommand).
#pragma once
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace support {

inline std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

struct Ran {
  int Status = -1;  // the exit status; -1 when a signal ended it or it did not start
  std::string Out, Err;
};
inline Ran RunCommand(const std::string& command) {
  char errPath[] = "/tmp/slx-test-stderr-XXXXXX";
  const int errFd = mkstemp(errPath);
  if (errFd >= 0) close(errFd);
  Ran r;
  FILE* p = popen((command + " 2>" + errPath).c_str(), "r");
  if (p) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.Out.append(buf, n);
    const int status = pclose(p);
    r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::ifstream err(errPath, std::ios::binary);
  std::stringstream text;
  text << err.rdbuf();
  r.Err = text.str();
  unlink(errPath);
  return r;
}

}  // namespace support
