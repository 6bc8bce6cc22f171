// The Linux host's COM ports: each port's line opened, as its machine setting names it, the
// first time it is asked for, and kept until the end of the run.
#pragma once
#include <poll.h>

#include "host/serial_endpoint.h"

namespace host {

constexpr int ComPorts = 8;

// The line of COM n (1..8); null when the setting names nothing that can be opened (that port
// then has no UART, and why is said on stderr). A failed opening is not tried again.
EndpointLine* ComLine(int com);

// COM n's setting puts the caller on stdin and stdout; some port's does.
bool ComOnStdio(int com);
bool CallerOnStdio();

// Writes what every line has gathered (before the host sleeps).
void FlushComLines();
// Writes the lines' output where a batch is due (at each pump).
void FlushDueComLines();
// Adds the descriptors to wait on for every open line to fds (room for max); returns how many.
// Call after the devices' pumps, then hand poll()'s results to ComPolled.
int ComPollFds(pollfd* fds, int max);
void ComPolled(const pollfd* fds, int n);

// The caller on stdin and stdout has hung up (SIGHUP): that line's carrier drops. Returns
// whether a COM port has its line there.
bool HangUpStdioLines();

// Ends every line: output written, ttys and descriptors as they were found.
void CloseComLines();
// The ttys' settings and descriptors' flags put back, safe inside a fatal signal's handler.
void RestoreComLinesNow();

}  // namespace host
