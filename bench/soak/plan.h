// What one call of the soak does, worked out before it starts from the run's seed, the node and
// the call's number on it, so that any call can be run again alone (SOAK_REPLAY).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "bench/soak/door_layout.h"

namespace soak {

// The callers: ordinary ones first, then the hostile.
enum class Kind : uint8_t {
  Game,        // plays whole grids, then quits, waits or hangs up
  Idle,        // comes to the menu, a grid or a block, then types nothing
  Stranger,    // has no record: the launcher tells it so
  Hangup,      // hangs up at a random moment
  Reset,       // resets the TCP connection at a random moment
  Paste,       // pastes up to megabytes of text, keys or noise
  Flood,       // a telnet peer flooding option requests, reading nothing
  OptionLoop,  // a telnet peer answering every option with its opposite, and subnegotiating
  SlowReader,  // takes the door's output a few bytes at a time
  Stall,       // asks for output, then reads nothing more
};
const char* KindName(Kind k);

// How the call reaches the program.
enum class Line : uint8_t {
  SocketPair,  // slx, SLX_COM1=fd:3 on a socket pair
  TcpFd,       // slx, SLX_COM1=fd:3 on a TCP loopback connection
  TcpConnect,  // slx, SLX_COM1=tcp:127.0.0.1:PORT to the soak's listener
  TcpListen,   // slx, SLX_COM1=listen:127.0.0.1:PORT, the soak connects
  Door32,      // slx-door with DOOR32.SYS (comm type 2), the TCP socket inherited
  DoorSys,     // slx-door with DOOR.SYS on COM1, SLX_COM1=fd:3
  Guest,       // slx-door --guest without a drop file, --line fd:3
};

// The answer to the line's question for the caller's terminal (,detect): none, at column 2 (a
// UTF-8 terminal drew one glyph), 4 (a code page 437 one drew three) or 0, in pieces over a slow
// link within 2 s of the question, or in pieces that come late.
enum class Answer : uint8_t { None, Utf8, Cp437, ColumnZero, SlowLink, LateInPieces };

enum class Op : uint8_t {
  Wait,        // until Text is seen after the last thing seen (Ms at the most)
  Type,        // Text as keys, Ms between two of them
  Paste,       // Size bytes of noise of kind Ms (0 text, 1 keys, 2 any bytes), made from Seed
  Command,     // Text as they stand: telnet commands, not keys
  Pause,       // Ms
  Hangup,
  Reset,
  ReadSlowly,  // from now on Size bytes every Ms
  StopReading,
  Flood,       // telnet option requests as fast as the line takes them, to the end
  OptionLoop,  // every option the program names answered with its opposite, to the end
  Quit,        // "0" and Enter at the menu: the call should end at once
};

struct Step {
  Op What;
  std::string Text;
  int Ms = 0;
  uint32_t Size = 0;
  uint64_t Seed = 0;
  bool Must = false;  // an ordinary caller waiting for what the program always shows
};

// What is left once the steps are done: waiting for the inactivity limit.
enum class Idle : uint8_t { No, AtMenu, InGrid, Steering };

struct Plan {
  int Node = 1, Index = 0;
  Kind What = Kind::Game;
  Line On = Line::SocketPair;
  bool Tcp = false;  // DoorSys, Guest: the socket is TCP rather than a pair
  bool Telnet = false, Utf8 = false, Detect = false;
  Answer Reply = Answer::None;
  int Minutes = 2;
  int Graphics = 1;
  int Player = 0;  // in DoorFacts::Players; -1 the stranger (a guest plays as "Guest")
  int GapMs = 0;   // after the node's last call, before this one
  std::vector<Step> Steps;
  Idle Then = Idle::No;
  int IdleSeconds = 0;  // from the last answer seen to the inactivity limit
};

Plan MakePlan(uint64_t seed, int node, int index, const DoorFacts& door);

// "a whole game over tcp:,telnet,utf8 (2 min)"
std::string Describe(const Plan& p);

// The noise of a paste step.
std::string PasteBytes(const Step& s);

// A generator of its own for each call (splitmix64): the same numbers on every machine.
struct Random {
  uint64_t State;
  explicit Random(uint64_t seed) : State(seed) {}
  uint64_t Next() {
    uint64_t z = (State += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  int Between(int lo, int hi) { return lo + int(Next() % uint64_t(hi - lo + 1)); }  // both included
  bool Chance(int percent) { return Between(1, 100) <= percent; }
  // An index into weights, each chosen in proportion to its weight.
  template <size_t N>
  size_t Pick(const int (&weights)[N]) {
    int total = 0;
    for (int w : weights) total += w;
    int r = Between(1, total);
    for (size_t i = 0; i < N; ++i)
      if ((r -= weights[i]) <= 0) return i;
    return N - 1;
  }
};

}  // namespace soak
