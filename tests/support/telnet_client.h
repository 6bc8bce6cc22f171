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
  telnet_t* Telnet;
  std::vector<uint8_t> Data;                    // what arrived, commands removed
  std::vector<std::pair<int, int>> Negotiated;  // (event type, option) as they came
  std::vector<uint8_t> Raw;                     // what arrived on the wire

  explicit TelnetClient(int fd) : Fd(fd) {
    static const telnet_telopt_t options[] = {
        {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
        {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
        {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
        {-1, 0, 0},
    };
    Telnet = telnet_init(options, Event, 0, this);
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
      case TELNET_EV_WILL:
      case TELNET_EV_WONT:
      case TELNET_EV_DO:
      case TELNET_EV_DONT:
        self->Negotiated.emplace_back(ev->type, ev->neg.telopt);
        break;
      default:
        break;
    }
  }
};

}  // namespace lines_test
