// One line on stderr, written whole (the newline added), for the person who started the
// program: the run time's messages and the set-up errors.
#pragma once
#include <string_view>

namespace host {

void WriteStderrLine(std::string_view text);

}  // namespace host
