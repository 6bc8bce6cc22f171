// The caller's side of a telnet connection for the tests, made with libtelnet as a client
// program would: it agrees to what the door offers and decodes what arrives.
#pragma once
#include <cstddef>
#include <libtelnet.h>

#include <utility>
#include <vector>

#include "tests/support/line_helpers.h"

namespace lines_test {

struct TelnetClient {
  int Fd;
  int Rows;
  telnet_t* Telnet;
  std::vector<uint8_t> Data;                    // what arrived, commands removed
  std::vector<std::pair<int, int>> Negotiated;  // (event type, option) as they came
  std::vector<uint8_t> Raw;                     // what arrived on the wire

  // rows: the window's rows it tells when asked (NAWS, with 80 columns); 0 refuses to tell.
  explicit TelnetClient(int fd, int rows = 0) : Fd(fd), Rows(rows) {
    static const telnet_telopt_t options[] = {
        {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
        {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
        {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
        {-1, 0, 0},
    };
    static const telnet_telopt_t telling[] = {
        {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
        {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
        {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
        {TELNET_TELOPT_NAWS, TELNET_WILL, TELNET_DONT},
        {-1, 0, 0},
    };
    Telnet = telnet_init(rows > 0 ? telling : options, Event, 0, this);
  }
  ~TelnetClient() { telnet_free(Telnet); }

  // Reads what has arrived and decodes it (answers to negotiation go back at once).
  void Pump() {
    auto raw = ReadAvailable(Fd);
    Raw.insert(Raw.end(), raw.begin(), raw.end());
    if (!raw.empty()) telnet_recv(Telnet, reinterpret_cast<const char*>(raw.data()), raw.size());
  }
  void Send(const std::vector<uint8_t>& data) {
    telnet_send(Telnet, reinterpret_cast<const char*>(data.data()), data.size());
  }

  static void Event(telnet_t*, telnet_event_t* ev, void* user) {
    auto* self = static_cast<TelnetClient*>(user);
    switch (ev->type) {
      case TELNET_EV_DATA:
        self->Data.insert(self->Data.end(), ev->data.buffer, ev->data.buffer + ev->data.size);
        break;
      case TELNET_EV_SEND:
        WriteAll(self->Fd, std::vector<uint8_t>(ev->data.buffer, ev->data.buffer + ev->data.size));
        break;
      case TELNET_EV_DO:
        if (ev->neg.telopt == TELNET_TELOPT_NAWS && self->Rows > 0) {
          const char size[4] = {0, 80, char(self->Rows >> 8), char(self->Rows & 0xFF)};
          telnet_subnegotiation(self->Telnet, TELNET_TELOPT_NAWS, size, sizeof size);
        }
        [[fallthrough]];
      case TELNET_EV_WILL:
      case TELNET_EV_WONT:
      case TELNET_EV_DONT:
        self->Negotiated.emplace_back(ev->type, ev->neg.telopt);
        break;
      default:
        break;
    }
  }
};

}  // namespace lines_test
