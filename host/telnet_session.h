// The server side of a telnet connection on a caller's line: we echo, suppress go-ahead and
// talk binary both ways, so the door's bytes pass unchanged apart from the escaping of FFh; the
// peer is asked to tell its window's size (NAWS), for the rows of the caller's screen.
//
// What the peer can make us send is bounded whatever it sends: negotiation (our offers and
// our answers) waits in the session, at most one command per option and direction, until the
// line has room for it. A subnegotiation is never data: it runs from IAC SB to IAC SE (or to
// an IAC and a command, which end it unfinished); one that is unfinished or longer than
// SubnegotiationLimit is dropped whole.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct telnet_t;
union telnet_event_t;

namespace host {

class TelnetSession {
 public:
  // The longest subnegotiation taken, in bytes from its SB to its closing IAC SE (IAC bytes
  // inside it doubled); libtelnet's own buffer holds four times as much.
  static constexpr size_t SubnegotiationLimit = 4096;
  // The most that negotiation and a break can hold while they wait for the line.
  static constexpr size_t MostCommandsPending = 2 + 2 * 256 * 3;

  // Data for the peer, escaped, is appended to *toPeer at once; commands when taken.
  explicit TelnetSession(std::vector<uint8_t>* toPeer);
  ~TelnetSession();
  TelnetSession(const TelnetSession&) = delete;
  TelnetSession& operator=(const TelnetSession&) = delete;

  // Offers WILL ECHO, WILL SGA, WILL BINARY, DO BINARY and DO NAWS (the option table only
  // answers).
  void Negotiate();
  // Whether the peer has told its window's size since the last call; rows is then its rows (0:
  // not known).
  bool TakeWindowRows(int& rows);
  // Takes n bytes from the peer and writes the data among them to data (room for n bytes):
  // commands and subnegotiations removed, CR NUL and CR LF read as CR. Returns how many data
  // bytes there were.
  size_t Receive(const uint8_t* raw, size_t n, uint8_t* data);
  // Sends data to the peer, FFh doubled.
  void Send(const uint8_t* data, size_t n);
  // The telnet BREAK command, sent with the commands (one at most waits).
  void SendBreak();

  // Appends the waiting commands to *toPeer, in the order they became due, as many whole ones
  // as fit into room bytes; returns how many bytes it appended.
  size_t TakeCommands(size_t room);
  // Bytes of commands waiting.
  size_t CommandsPending() const { return (breakDue_ ? 2 : 0) + 3 * dueCount_; }

  // How long the longest prefix of data is that fits into room bytes once escaped.
  static size_t PrefixFitting(const uint8_t* data, size_t n, size_t room);

 private:
  friend void TelnetEvent(telnet_t*, telnet_event_t*, void*);
  void Deliver(const uint8_t* bytes, size_t n);
  void AfterIac(const uint8_t* raw, size_t i, size_t& run);
  void Feed(const uint8_t* bytes, size_t n);
  void Keep(uint8_t b);
  void EndSubnegotiation();
  void Due(uint8_t verb, uint8_t option);

  telnet_t* telnet_ = nullptr;
  std::vector<uint8_t>* toPeer_;
  uint8_t* sink_ = nullptr;  // where Receive puts data now
  size_t sinkCount_ = 0;
  size_t sinkRoom_ = 0;
  const uint8_t* raw_ = nullptr;  // the bytes Receive was given, which data must lie in
  size_t rawCount_ = 0;
  bool broken_ = false;  // the peer tried to compress its side: the rest of this Receive is dropped
  bool afterCr_ = false;     // the last data byte was CR: a NUL or LF next belongs to it
  int windowRows_ = 0;       // as the peer's last NAWS told them
  bool windowTold_ = false;  // since the last TakeWindowRows

  // Where the peer's stream stands, as libtelnet will see it: a subnegotiation is held here
  // from its SB byte to its IAC SE, and only one that is whole and short enough goes on.
  enum class Frame : uint8_t { Data, Iac, Option, SbOption, Sb, SbIac };
  Frame frame_ = Frame::Data;
  std::vector<uint8_t> sb_;
  bool sbDropped_ = false;  // longer than the limit

  // Commands due: the verb per option for our side (WILL/WONT) and the peer's (DO/DONT), 0
  // when none; dueOrder_ lists them (side << 8 | option) as a ring.
  uint8_t dueVerb_[2][256] = {};
  uint16_t dueOrder_[2 * 256] = {};
  size_t dueHead_ = 0;
  size_t dueCount_ = 0;
  bool breakDue_ = false;
};

}  // namespace host
