#include "host/serial_endpoint_ports.h"

#include <memory>

#include "host/serial_endpoint_open.h"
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
}  // namespace

EndpointLine* ComLine(int com) {
  if (com < 1 || com > ComPorts) return nullptr;
  ComPort& p = Ports[com];
  if (!p.Tried) {
    p.Tried = true;
    p.Line = OpenEndpoint(ComSetting(com));
  }
  return p.Line.get();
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
    Endpoint e;
    if (!Ports[com].Line || !ParseEndpoint(ComSetting(com), e) || e.Kind != EndpointKind::Stdio) continue;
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
