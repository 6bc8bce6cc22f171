/*
 * Passes a line to the current host, or writes it to descriptor 2 itself, resuming after short or
 * interrupted writes.
 */
#include "host/stderr_line.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "pc/machine/host.h"

namespace host {

void WriteStderrLine(std::string_view text) {
  std::string line(text);
  line += '\n';
  size_t at = 0;
  while (at < line.size()) {
    ssize_t n = ::write(2, line.data() + at, line.size() - at);
    if (n < 0 && errno == EINTR) continue;
    // Any other failure drops the rest of the line.
    if (n <= 0) break;
    at += size_t(n);
  }
}

void SayOnStderr(std::string_view text) {
  if (pc::CurrentHost)
    pc::CurrentHost->Message(text);
  else
    WriteStderrLine(text);
}

}  // namespace host
