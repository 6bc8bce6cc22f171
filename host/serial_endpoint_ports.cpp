#include "host/serial_endpoint_ports.h"

#include <memory>

#include "host/serial_endpoint_open.h"
#include "host/settings.h"
#include "pc/load.h"

namespace host {

namespace {
struct ComPort {
  std::unique_ptr<EndpointLine> Line;
  bool Tried = false;
  int Polled = 0;  // descriptors the last ComPollFds gave for this line
};
ComPort Ports[ComPorts + 1];

const pc::AtLoad reset(pc::PhaseMachine, [] { CloseComLines(); });

// The line its setting names; what cannot be parsed or opened is said (a setting of nothing
// is a port without a UART, as asked).
std::unique_ptr<EndpointLine> OpenComLine(int com) {
  std::string setting = ComSetting(com);
  if (setting.empty()) return nullptr;
  std::string name = ComSettingName(com), why;
  Endpoint e;
  if (!ParseEndpoint(setting, e, &why)) {
    SettingError(name, why);
    return nullptr;
  }
  auto line = OpenEndpoint(e, &why);
  if (!line) {
    std::string unset = ComSettingGiven(com) ? "" : " (the default while " + name + " is unset)";
    SettingError(name, "cannot open " + Quoted(setting) + unset + ": " + why);
  }
  return line;
}
}  // namespace

EndpointLine* ComLine(int com) {
  if (com < 1 || com > ComPorts) return nullptr;
  ComPort& p = Ports[com];
  if (!p.Tried) {
    p.Tried = true;
    p.Line = OpenComLine(com);
  }
  return p.Line.get();
}

bool ComOnStdio(int com) {
  Endpoint e;
  return ParseEndpoint(ComSetting(com), e) && e.Kind == EndpointKind::Stdio;
}

bool CallerOnStdio() {
  for (int com = 1; com <= ComPorts; ++com)
    if (ComOnStdio(com)) return true;
  return false;
}

void FlushComLines() {
  for (auto& p : Ports)
    if (p.Line) p.Line->Flush();
}

void FlushDueComLines() {
  for (auto& p : Ports)
    if (p.Line) p.Line->FlushDue();
}

int ComPollFds(pollfd* fds, int max) {
  int n = 0;
  for (auto& p : Ports) {
    p.Polled = 0;
    if (!p.Line || max - n < 2) continue;
    p.Polled = p.Line->PollFds(fds + n);
    n += p.Polled;
  }
  return n;
}

void ComPolled(const pollfd* fds, int n) {
  int at = 0;
  for (auto& p : Ports) {
    if (!p.Line || p.Polled == 0 || at + p.Polled > n) continue;
    p.Line->Polled(fds + at, p.Polled);
    at += p.Polled;
  }
}

bool HangUpStdioLines() {
  bool found = false;
  for (int com = 1; com <= ComPorts; ++com) {
    if (!Ports[com].Line || !ComOnStdio(com)) continue;
    Ports[com].Line->HangUp();
    found = true;
  }
  return found;
}

void CloseComLines() {
  for (auto& p : Ports) {
    p.Line.reset();
    p.Tried = false;
    p.Polled = 0;
  }
}

void RestoreComLinesNow() {
  for (auto& p : Ports)
    if (p.Line) p.Line->RestoreNow();
}

}  // namespace host
