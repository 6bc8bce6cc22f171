// The Linux host's COM ports: each port's line opened as its machine setting names it, and kept
// until the end of the run. Every port whose setting is given is opened before the program runs
// (OpenGivenComLines), so that a wait for a caller and the question to the caller's terminal
// come before the call's time starts; the unset default /dev/ttyS<n-1> is opened the first time
// it is asked for. The UART talks to the Backspace layer (lines/backspace_line.h), and that to
// the line, or with ",utf8" or ",detect" to a code page layer (lines/code_page_line.h) in front
// of the line.
#pragma once
#include <poll.h>

#include <string>

#include "host/serial_endpoint.h"
#include "pc/devices/serial_line.h"

namespace host {

constexpr int ComPorts = 8;

// The line of COM n (1..8); null when the setting names nothing that can be opened (that port
// then has no UART, and why is said on stderr). A failed opening is not tried again.
EndpointLine* ComLine(int com);
// What COM n's UART talks to: the layers in front of the line.
pc::SerialLine* ComSerialLine(int com);

// Opens the line of every COM port whose setting is given (SLX_COM<n> set and not empty). A
// listening endpoint says "Waiting for a caller on ADDR:PORT" on stderr and waits here; with
// ",detect" the caller's terminal is asked its code page (at most 1.5 s) and the answer is
// said in one line on stderr, unless stderr is a caller's line. Returns false when a stop
// signal ended a wait (StopWaitingForLine); the program is then not to run.
bool OpenGivenComLines();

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
void ComPolled(const pollfd* fds, int n, bool answered = true);
// The earliest moment a line wants the host to look at it again (EndpointLine::WakeBy, and the
// code page layer's CodePageLine::WakeBy for what it holds).
int64_t ComLinesDeadline();

// The caller on stdin and stdout has hung up (SIGHUP): that line's carrier drops. Returns
// whether a COM port has its line there.
bool HangUpStdioLines();

// The lines in use, for the consoles' listing: "COM1 fd:11,telnet from 203.0.113.5:51234", each
// open port's setting (and a socket's far end), or "local" when no port is open.
std::string ComLinesDescription();
// A line for the person who started the program, as the lines' own are said: on stderr (or
// after the console), never when stderr is a caller's line.
void SayBesideLines(const std::string& text);

// Ends every line: output written, ttys and descriptors as they were found.
void CloseComLines();
// The ttys' settings and descriptors' flags put back and the callers' screens given back their
// whole scrolling, safe inside a fatal signal's handler.
void RestoreComLinesNow();

}  // namespace host
