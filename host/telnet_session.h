// The server side of a telnet connection on a caller's line: we echo, suppress go-ahead and
// talk binary both ways, so the door's bytes pass unchanged apart from the escaping of FFh.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct telnet_t;
union telnet_event_t;

namespace host {

class TelnetSession {
 public:
  // Bytes for the peer (negotiation, answers, escaped data) are appended to *toPeer.
  explicit TelnetSession(std::vector<uint8_t>* toPeer);
  ~TelnetSession();
  TelnetSession(const TelnetSession&) = delete;
  TelnetSession& operator=(const TelnetSession&) = delete;

  // Offers WILL ECHO, WILL SGA, WILL BINARY and DO BINARY (the option table only answers).
  void Negotiate();
  // Takes n bytes from the peer and writes the data among them to data (room for n bytes):
  // commands removed, CR NUL and CR LF read as CR. Returns how many data bytes there were.
  size_t Receive(const uint8_t* raw, size_t n, uint8_t* data);
  // Sends data to the peer, FFh doubled.
  void Send(const uint8_t* data, size_t n);
  // The telnet BREAK command.
  void SendBreak();

  // How long the longest prefix of data is that fits into room bytes once escaped.
  static size_t PrefixFitting(const uint8_t* data, size_t n, size_t room);

 private:
  friend void TelnetEvent(telnet_t*, telnet_event_t*, void*);
  void Deliver(const uint8_t* bytes, size_t n);

  telnet_t* telnet_ = nullptr;
  std::vector<uint8_t>* toPeer_;
  uint8_t* sink_ = nullptr;  // where Receive puts data now
  size_t sinkCount_ = 0;
  size_t sinkRoom_ = 0;
  const uint8_t* raw_ = nullptr;  // the bytes Receive was given, which data must lie in
  size_t rawCount_ = 0;
  bool broken_ = false;  // the peer tried to compress its side: the rest of this Receive is dropped
  bool afterCr_ = false;     // the last data byte was CR: a NUL or LF next belongs to it
};

}  // namespace host
