#include "host/serial_endpoint_ports.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "host/monotonic_clock.h"
#include "host/serial_endpoint_open.h"
#include "host/settings.h"
#include "host/stderr_line.h"
#include "host/system_console.h"
#include "lines/backspace_line.h"
#include "lines/code_page_line.h"
#include "pc/machine/load.h"

namespace host {

namespace {
struct ComPort {
  std::unique_ptr<EndpointLine> Line;
  std::unique_ptr<lines::CodePageLine> CodePage;  // in front of Line with ",utf8" or ",detect"
  std::unique_ptr<lines::BackspaceLine> Backspace;  // what the UART talks to, in front of both
  bool Tried = false;
  int Polled = 0;  // descriptors the last ComPollFds gave for this line
};
ComPort Ports[ComPorts + 1];

const pc::AtLoad reset(pc::PhaseMachine, [] { CloseComLines(); });

bool SameFile(int a, int b) {
  struct stat sa, sb;
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A line about a line for the person who started the program: on stderr now, or after the
// console when the console is in use; never into a caller's line (a BBS may hand the caller's
// socket over as stderr too).
void Say(const std::string& text) {
  for (const ComPort& p : Ports)
    if (p.Line && (SameFile(2, p.Line->InFd()) || SameFile(2, p.Line->OutFd()))) return;
  SayOnStderr(text);
}

std::string ListenAddress(const Endpoint& e) {
  if (e.Host.empty()) return "port " + std::to_string(e.Port);
  bool v6 = e.Host.find(':') != std::string::npos;
  return (v6 ? "[" + e.Host + "]" : e.Host) + ":" + std::to_string(e.Port);
}

// The question to the caller's terminal, its reply waited for in poll() (what the caller types
// meanwhile is kept for the program), and the answer said.
void AskCodePage(int com, EndpointLine& line, lines::CodePageLine& page) {
  page.Ask();
  while (!page.Listen()) {
    line.Flush();
    if (!line.Connected()) {
      page.StopWaiting();
      break;
    }
    pollfd fds[2];
    int n = line.PollFds(fds);
    int64_t until = std::min(page.AnswerDeadline(), MonotonicMicros() + lines::CodePageAnswerMicros);
    int r = WaitForEvents(fds, size_t(n), until, [] { return StopWaitingForLine && StopWaitingForLine(); });
    if (r < 0 && errno == EINTR) return;
    if (r > 0) line.Polled(fds, n);
  }
  // A reply from below row 24 shows a screen taller than the door's text window.
  if (page.Answer() == lines::TerminalAnswer::Utf8 || page.Answer() == lines::TerminalAnswer::Cp437)
    line.CallerRowSeen(page.ReplyRow());
  line.Flush();
  const std::string port = ComSettingName(com) + ": ";
  switch (page.Answer()) {
    case lines::TerminalAnswer::Utf8: Say(port + "the caller's terminal takes UTF-8"); break;
    case lines::TerminalAnswer::Cp437: Say(port + "the caller's terminal takes code page 437"); break;
    default:
      Say(port + "the caller's terminal did not answer: " + (page.Utf8() ? "UTF-8" : "code page 437"));
      break;
  }
}

// The line its setting names, with its code page layer when asked for and the Backspace layer
// in front; what cannot be parsed or opened is said (a setting of nothing is a port without a
// UART, as asked).
void Open(int com, ComPort& p) {
  std::string setting = ComSetting(com);
  if (setting.empty()) return;
  std::string name = ComSettingName(com), why;
  Endpoint e;
  if (!ParseEndpoint(setting, e, why)) {
    SettingError(name, why);
    return;
  }
  // The PC's own port by default, but not when it is the system's console: a call there
  // would take over the machine's console and leave it raw. Named outright, it is opened.
  if (!ComSettingGiven(com) && IsSystemConsole(e.Path)) {
    SettingError(name, Quoted(setting) + " (the default while " + name +
                           " is unset) is the system's console and is not opened: set " + name +
                           " to the caller's line");
    return;
  }
  p.Line = OpenEndpoint(e, why, [](const Endpoint& l) { Say("Waiting for a caller on " + ListenAddress(l)); });
  if (!p.Line) {
    std::string unset = ComSettingGiven(com) ? "" : " (the default while " + name + " is unset)";
    SettingError(name, "cannot open " + Quoted(setting) + unset + ": " + why);
    return;
  }
  if (e.Utf8 || e.Detect) {
    p.CodePage = std::make_unique<lines::CodePageLine>(*p.Line, e.Utf8, MonotonicMicros);
    if (e.Detect) AskCodePage(com, *p.Line, *p.CodePage);
  }
  p.Backspace = std::make_unique<lines::BackspaceLine>(p.CodePage ? static_cast<pc::SerialLine&>(*p.CodePage) : *p.Line);
}
}  // namespace

EndpointLine* ComLine(int com) {
  if (com < 1 || com > ComPorts) return nullptr;
  ComPort& p = Ports[com];
  if (!p.Tried) {
    p.Tried = true;
    Open(com, p);
  }
  return p.Line.get();
}

pc::SerialLine* ComSerialLine(int com) {
  if (!ComLine(com)) return nullptr;
  return Ports[com].Backspace.get();
}

bool OpenGivenComLines() {
  for (int com = 1; com <= ComPorts; ++com) {
    if (!ComSettingGiven(com) || ComSetting(com).empty()) continue;
    ComLine(com);
    if (StopWaitingForLine && StopWaitingForLine()) return false;
  }
  return true;
}

bool ComOnStdio(int com) {
  Endpoint e;
  std::string error;  // a setting that names nothing is told where the port is opened
  return ParseEndpoint(ComSetting(com), e, error) && e.Kind == EndpointKind::Stdio;
}

bool CallerOnStdio() {
  for (int com = 1; com <= ComPorts; ++com)
    if (ComOnStdio(com)) return true;
  return false;
}

void FlushComLines() {
  for (auto& p : Ports) {
    if (p.CodePage) p.CodePage->SendLeft();  // the rest of a character the line could not take
    if (p.Line) p.Line->Flush();
  }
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

void ComPolled(const pollfd* fds, int n, bool answered) {
  int at = 0;
  for (auto& p : Ports) {
    if (!p.Line || p.Polled == 0 || at + p.Polled > n) continue;
    p.Line->Polled(fds + at, p.Polled, answered);
    at += p.Polled;
  }
}

int64_t ComLinesDeadline() {
  int64_t at = NoTimeLimit;
  for (auto& p : Ports) {
    if (p.Line) at = std::min(at, p.Line->WakeBy());
    if (p.CodePage) at = std::min(at, p.CodePage->WakeBy());  // its clock is the monotonic one too
  }
  return at;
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
    if (p.CodePage) p.CodePage->SendLeft();
    p.Backspace.reset();
    p.CodePage.reset();
    p.Line.reset();
    p.Tried = false;
    p.Polled = 0;
  }
}

std::string ComLinesDescription() {
  std::string text;
  for (int com = 1; com <= ComPorts; ++com) {
    const EndpointLine* line = Ports[com].Line.get();
    if (!line) continue;
    if (!text.empty()) text += ", ";
    text += "COM" + std::to_string(com) + " " + ComSetting(com);
    // A socket's far end, where it has an address a sysop can read.
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    char host[INET6_ADDRSTRLEN] = "";
    int port = 0;
    if (::getpeername(line->InFd(), reinterpret_cast<sockaddr*>(&a), &len) == 0) {
      if (a.ss_family == AF_INET) {
        auto* in = reinterpret_cast<const sockaddr_in*>(&a);
        inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
        port = ntohs(in->sin_port);
      } else if (a.ss_family == AF_INET6) {
        auto* in = reinterpret_cast<const sockaddr_in6*>(&a);
        inet_ntop(AF_INET6, &in->sin6_addr, host, sizeof host);
        port = ntohs(in->sin6_port);
      }
    }
    if (*host) {
      char from[INET6_ADDRSTRLEN + 16];
      std::snprintf(from, sizeof from, a.ss_family == AF_INET6 ? " from [%s]:%d" : " from %s:%d", host, port);
      text += from;
    }
    if (!line->Connected()) text += " (carrier lost)";
  }
  return text.empty() ? "local" : text;
}

void SayBesideLines(const std::string& text) { Say(text); }

void RestoreComLinesNow() {
  for (auto& p : Ports)
    if (p.Line) {
      p.Line->GiveBackScreenNow();
      p.Line->RestoreNow();
    }
}

}  // namespace host
