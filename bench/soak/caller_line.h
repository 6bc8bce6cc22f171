// The caller's end of a call's line, never blocking: what it receives (through a telnet client,
// a hostile telnet peer's own reading of the commands, or as it comes) and answers to the line's
// question, and what it sends (keys as a terminal sends them, telnet commands, a flood).
#pragma once
#include <string>

#include "bench/soak/call.h"

namespace soak {

// A telnet line's client: libtelnet for an ordinary caller; a flooding or looping peer reads the
// commands itself.
void StartTelnet(Call& c);
void EndTelnet(Call& c);

// Reads at most max bytes of what has come; the line is gone at its end or reset.
void ReadIn(Call& c, size_t max, Time now);
void SendRaw(Call& c, const std::string& bytes, bool keys);
void SendKeys(Call& c, const std::string& keys, Time now);
void SendReply(Call& c, const std::string& bytes);  // an answer to the line's question: no key
// Writes what is queued as far as the line takes it (a flooding peer's requests without end).
void Flush(Call& c, Time now);
// Hangs up; reset: with a TCP reset.
void CloseLine(Call& c, bool reset, Time now);

void Trace(const Call& c, Time now, const std::string& what);
bool TraceOn();

}  // namespace soak
