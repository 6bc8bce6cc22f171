// One line on stderr, written whole (the newline added), for the person who started the
// program: the run time's messages and the set-up errors.
#pragma once
#include <string_view>

namespace host {

void WriteStderrLine(std::string_view text);
// The same through the host's messages (held while the sysop's console is in use, shown once it
// has been handed back); straight to stderr while no host runs.
void SayOnStderr(std::string_view text);

}  // namespace host
