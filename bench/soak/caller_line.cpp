#include "bench/soak/caller_line.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <libtelnet.h>

namespace soak {

namespace {

using namespace std::chrono_literals;

bool Tracing = false;
Time RunStart;

constexpr size_t SeenKept = 64 * 1024;  // waits look at what came last

// What reaches the caller's screen; the line's question for the terminal is answered as the
// call's plan says.
void Seeing(Call& c, const char* bytes, size_t n, Time now) {
  c.Seen.append(bytes, n);
  if (c.P.Detect && !c.Asked && c.Seen.find("\x1b[6n") != std::string::npos) {
    c.Asked = true;
    switch (c.P.Reply) {
      case Answer::None: break;
      case Answer::Utf8: c.Later.push_back({now, "\x1b[1;2R"}); break;
      case Answer::Cp437: c.Later.push_back({now, "\x1b[1;4R"}); break;
      case Answer::ColumnZero: c.Later.push_back({now, "\x1b[1;0R"}); break;
      case Answer::SlowLink:
        c.Later.push_back({now + 1300ms, "\x1b[1"});
        c.Later.push_back({now + 1500ms, ";4"});
        c.Later.push_back({now + 1700ms, "R"});
        break;
      case Answer::LateInPieces:
        c.Later.push_back({now + 1600ms, "\x1b[1"});
        c.Later.push_back({now + 1900ms, ";4"});
        c.Later.push_back({now + 2200ms, "R"});
    }
  }
  if (c.Seen.size() > SeenKept) {
    size_t drop = c.Seen.size() - SeenKept / 16;
    c.Seen.erase(0, drop);
    c.Mark = c.Mark > drop ? c.Mark - drop : 0;
    c.SearchFrom = c.SearchFrom > drop ? c.SearchFrom - drop : 0;
  }
}

// An option-loop peer answers each option with its opposite and asks for it again at once.
void LoopAnswer(Call& c, uint8_t command, uint8_t option) {
  if (!c.Loop || c.LoopOut.size() > 4096) return;
  const uint8_t Will = 251, Wont = 252, Do = 253, Dont = 254, Iac = 255;
  auto say = [&](uint8_t cmd) { c.LoopOut += {char(Iac), char(cmd), char(option)}; };
  if (command == Will) say(Dont), say(Do);
  if (command == Do) say(Wont), say(Will);
  if (command == Wont) say(Do);
  if (command == Dont) say(Will);
}

// A hostile telnet peer reads the commands itself: data, IAC IAC, negotiation, subnegotiation.
void ScanTelnet(Call& c, const char* bytes, size_t n, Time now) {
  enum : uint8_t { Data, Iac, Option, Sub, SubIac };
  std::string data;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = uint8_t(bytes[i]);
    switch (c.RawState) {
      case Data:
        if (b == 255) c.RawState = Iac;
        else data += char(b);
        break;
      case Iac:
        if (b == 255) data += char(b), c.RawState = Data;
        else if (b >= 251) c.RawCommand = b, c.RawState = Option;
        else c.RawState = b == 250 ? Sub : Data;
        break;
      case Option:
        LoopAnswer(c, c.RawCommand, b);
        c.RawState = Data;
        break;
      case Sub:
        if (b == 255) c.RawState = SubIac;
        break;
      case SubIac:
        c.RawState = b == 240 ? Data : Sub;
        break;
    }
  }
  Seeing(c, data.data(), data.size(), now);
}

Time EventTime;  // the time of the bytes libtelnet hands to its handler

void TelnetEvent(telnet_t*, telnet_event_t* ev, void* user) {
  Call& c = *static_cast<Call*>(user);
  if (ev->type == TELNET_EV_DATA) Seeing(c, ev->data.buffer, ev->data.size, EventTime);
  if (ev->type == TELNET_EV_SEND) c.Out.push_back({std::string(ev->data.buffer, ev->data.size), 0, c.SendingKeys});
}

// The options an ordinary telnet client agrees to: the server echoes, no go-ahead, binary.
const telnet_telopt_t ClientOptions[] = {{TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
                                         {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
                                         {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
                                         {-1, 0, 0}};

void Received(Call& c, const char* bytes, size_t n, Time now) {
  if (c.Telnet) {
    EventTime = now;
    telnet_recv(c.Telnet, bytes, n);
  } else if (c.RawTelnet) {
    ScanTelnet(c, bytes, n, now);
  } else {
    Seeing(c, bytes, n, now);
  }
}

// Requests a flooding peer sends over and over: WILL 200, DO and DONT suppress-go-ahead.
const std::string& FloodBytes() {
  static const std::string bytes = [] {
    std::string s;
    for (int i = 0; i < 1000; ++i) s += "\xff\xfb\xc8\xff\xfd\x03\xff\xfe\x03";
    return s;
  }();
  return bytes;
}

}  // namespace

bool TraceOn() { return Tracing; }

void SetTrace(bool on, Time runStart) {
  Tracing = on;
  RunStart = runStart;
}

void Trace(const Call& c, Time now, const std::string& what) {
  if (!Tracing) return;
  std::string shown;
  for (char ch : what.substr(0, 160)) {
    if (uint8_t(ch) >= 0x20 && uint8_t(ch) < 0x7f) {
      shown += ch;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", uint8_t(ch));
      shown += hex;
    }
  }
  if (what.size() > 160) shown += "... (" + std::to_string(what.size()) + " bytes)";
  std::fprintf(stderr, "[%8.3f] %d.%d %s\n", std::chrono::duration<double>(now - RunStart).count(), c.P.Node, c.P.Index,
               shown.c_str());
}

void StartTelnet(Call& c) {
  if (!c.P.Telnet) return;
  if (c.P.What == Kind::Flood || c.P.What == Kind::OptionLoop) c.RawTelnet = true;
  else c.Telnet = telnet_init(ClientOptions, TelnetEvent, 0, &c);
}

void EndTelnet(Call& c) {
  if (c.Telnet) telnet_free(c.Telnet);
  c.Telnet = nullptr;
}

// Reads at most max bytes of what has come; the line is gone at its end or reset.
void ReadIn(Call& c, size_t max, Time now) {
  char buf[65536];
  while (max > 0 && c.Fd >= 0 && !c.LineGone) {
    ssize_t n = recv(c.Fd, buf, std::min(max, sizeof buf), MSG_DONTWAIT);
    if (n > 0) {
      Received(c, buf, size_t(n), now);
      max -= size_t(n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    c.LineGone = true;
    c.Out.clear();
    Trace(c, now, "the line has ended");
  }
}

void SendRaw(Call& c, const std::string& bytes, bool keys) {
  if (!bytes.empty()) c.Out.push_back({bytes, 0, keys});
}

// Keys as a terminal sends them: a telnet client's Enter is CR NUL and its FFh doubled.
void SendKeys(Call& c, const std::string& keys, Time now) {
  if (Tracing) Trace(c, now, "types " + keys);  // a paste's megabytes are not copied for nothing
  c.KeysSinceAnswer = true;
  if (!c.P.Telnet) return SendRaw(c, keys, true);
  std::string coded;
  for (char k : keys) {
    coded += k;
    if (k == '\r') coded += '\0';
    if (k == '\xff' && c.RawTelnet) coded += k;
  }
  if (!c.Telnet) return SendRaw(c, coded, true);
  c.SendingKeys = true;
  telnet_send(c.Telnet, coded.data(), coded.size());
  c.SendingKeys = false;
}

void SendReply(Call& c, const std::string& bytes) {
  if (c.Telnet) telnet_send(c.Telnet, bytes.data(), bytes.size());
  else SendRaw(c, bytes, false);
}

void Flush(Call& c, Time now) {
  if (c.Fd < 0 || c.LineGone || c.Connecting) return;
  for (;;) {
    if (c.Out.empty() && c.Flooding) SendRaw(c, FloodBytes(), false);
    if (c.Out.empty()) break;
    Call::Chunk& ch = c.Out.front();
    ssize_t n = send(c.Fd, ch.Bytes.data() + ch.At, ch.Bytes.size() - ch.At, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) return;
      c.LineGone = true;
      c.Out.clear();
      Trace(c, now, std::string("the line takes nothing more: ") + std::strerror(errno));
      return;
    }
    if (ch.Keys) c.LastKey = now, c.KeyBytes += size_t(n);
    // The program reads a flooding peer's requests only while its answers find room: the
    // minute of a peer taking nothing starts at the latest with the last request it took.
    if (c.Flooding && !ch.Keys) c.FloodFrom = now;
    ch.At += size_t(n);
    if (ch.At == ch.Bytes.size()) c.Out.pop_front();
  }
  if (c.QuitPending) {
    c.QuitPending = false;
    c.QuitAt = now;
  }
}

void CloseLine(Call& c, bool reset, Time now) {
  if (c.Fd >= 0) {
    if (reset) {
      linger l{1, 0};  // closed with unread data and no linger: the peer gets a reset
      setsockopt(c.Fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    close(c.Fd);
  }
  c.Fd = -1;
  c.LineGone = true;
  c.Out.clear();
  c.Later.clear();
  if (c.Listener >= 0) close(c.Listener);
  c.Listener = -1;
  if (!c.HangupAt) c.HangupAt = now;
}

}  // namespace soak
