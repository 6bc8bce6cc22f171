// What a machine setting names as a COM port's far end, and opening it:
//   /dev/...               a tty or pty (any absolute path of a tty)
//   fd:N                   an inherited socket or tty
//   stdio                  the caller on stdin and stdout
//   tcp:HOST:PORT          a connection made to HOST
//   listen:[ADDR:]PORT     one caller waited for (on every address without ADDR)
// each optionally followed by options, each after a comma: ",telnet" (telnet negotiation),
// ",utf8" (the caller's terminal takes UTF-8), ",detect" (the line asks the caller's terminal
// which code page it takes). A host given as an IPv6 address is written in
// brackets ("tcp:[::1]:23").
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/serial_endpoint.h"

namespace host {

enum class EndpointKind { Device, Fd, Stdio, Tcp, Listen };

struct Endpoint {
  EndpointKind Kind = EndpointKind::Device;
  std::string Path;   // Device
  int Fd = -1;        // Fd
  std::string Host;   // Tcp; Listen (empty: every address)
  uint16_t Port = 0;  // Tcp, Listen
  bool Telnet = false;
  bool Utf8 = false;    // code page 437 to UTF-8 and back at the line
  bool Detect = false;  // the caller's terminal asked for its code page when the line opens
};

// Reads a setting; false when it names no endpoint (with the reason, naming the setting, in
// error).
bool ParseEndpoint(std::string_view setting, Endpoint& out, std::string& error);

// Opens what the setting names; null when it cannot be opened (the port then has no UART),
// with the reason in error ("Connection refused", "descriptor 7 is not open").
// A listening endpoint waits here for its caller and then serves only that one; `listening`,
// when given, is told once it listens.
std::unique_ptr<EndpointLine> OpenEndpoint(const Endpoint& e, std::string& error,
                                           void (*listening)(const Endpoint&) = nullptr);
std::unique_ptr<EndpointLine> OpenEndpoint(std::string_view setting, std::string& error);

// The steps of a listening endpoint: a socket bound and listening (port 0: any free port),
// or -1; the port it listens on; one caller accepted (-1 on failure or when the wait was
// given up), waiting at most timeoutMs (negative: without limit). Each failure's reason is
// left in error.
int ListenOn(const std::string& host, uint16_t port, std::string& error);
uint16_t ListeningPort(int listenFd);
int AcceptCaller(int listenFd, int timeoutMs, std::string& error);
// A connection to host:port, or -1.
int ConnectTo(const std::string& host, uint16_t port, int timeoutMs, std::string& error);

// Asked when a wait for a caller or a connection is interrupted by a signal: true gives the
// wait up (the Linux host points this at its "terminate" flag).
extern bool (*StopWaitingForLine)();

}  // namespace host
