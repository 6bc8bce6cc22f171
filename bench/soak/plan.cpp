#include "bench/soak/plan.h"

#include <cstdlib>

namespace soak {

namespace {

constexpr const char* Menu = "Choice,";
constexpr const char* Board = "Your Command";
constexpr int Second = 1000;

void Add(std::vector<Step>& s, Op op, std::string text = "", int ms = 0, bool must = false) {
  Step step{op, std::move(text), ms};
  step.Must = must;
  s.push_back(std::move(step));
}

// The keys that slide a block one cell, as number keys or a terminal's arrows.
std::string CellKey(Random& r, const Move& m) {
  const bool forward = m.Cells > 0;
  if (r.Chance(50)) return m.Vertical ? (forward ? "2" : "8") : (forward ? "6" : "4");
  return m.Vertical ? (forward ? "\x1b[B" : "\x1b[A") : (forward ? "\x1b[C" : "\x1b[D");
}

// From the grid menu into grid n, played to its end by its solution, and back to the menu.
void PlayGrid(Random& r, const DoorFacts& d, int n, bool must, std::vector<Step>& s) {
  // A person reads the menu before typing (and a terminal's slow reply has come by then).
  Add(s, Op::Pause, "", r.Between(300, 1500));
  Add(s, Op::Type, std::to_string(n) + "\r", r.Between(80, 250));
  Add(s, Op::Wait, Board, 15 * Second, must);
  if (r.Chance(25)) {
    Add(s, Op::Pause, "", r.Between(200, 1500));
    Add(s, Op::Type, "?");
    Add(s, Op::Wait, "The Object:", 10 * Second, must);
    Add(s, Op::Type, "x");
    Add(s, Op::Wait, "To Play:", 10 * Second, must);
    Add(s, Op::Type, "xxx", r.Between(200, 800));
    Add(s, Op::Wait, Board, 10 * Second, must);
  }
  if (r.Chance(15)) {
    Add(s, Op::Type, r.Chance(50) ? "R" : "r");
    Add(s, Op::Wait, Board, 10 * Second, must);
  }
  const std::vector<Move>& moves = d.Grids[size_t(n - 1)].Solution;
  for (size_t i = 0; i < moves.size(); ++i) {
    Add(s, Op::Pause, "", r.Between(150, 1200));
    Add(s, Op::Type, std::string(1, r.Chance(30) ? char(moves[i].Letter + 32) : moves[i].Letter));
    std::string keys;
    for (int c = 0; c < std::abs(moves[i].Cells); ++c) keys += CellKey(r, moves[i]);
    if (i + 1 < moves.size()) keys += "\r";  // the last move takes the red block out
    Add(s, Op::Type, keys, r.Between(60, 200));
  }
  Add(s, Op::Wait, "You finished this grid.", 20 * Second, must);
  Add(s, Op::Pause, "", r.Between(300, 1500));
  const char* const anyKey[] = {"x", " ", "\r"};
  Add(s, Op::Type, anyKey[r.Between(0, 2)]);
  Add(s, Op::Wait, Menu, 10 * Second, must);
}

int AnyGrid(Random& r, const DoorFacts& d) { return r.Between(1, int(d.Grids.size())); }

// A whole game, then an end of the caller's choosing.
void GameSteps(Random& r, const DoorFacts& d, Plan& p, bool must) {
  Add(p.Steps, Op::Wait, Menu, 20 * Second, must);
  for (int g = r.Between(1, 3); g > 0; --g) PlayGrid(r, d, AnyGrid(r, d), must, p.Steps);
  switch (r.Pick({60, 20, 20})) {
    case 0:
      Add(p.Steps, Op::Pause, "", r.Between(200, 2000));
      Add(p.Steps, Op::Quit);
      break;
    case 1:
      p.Then = Idle::AtMenu;
      p.IdleSeconds = 180;
      break;
    default:
      Add(p.Steps, Op::Pause, "", r.Between(0, 5000));
      Add(p.Steps, Op::Hangup);
  }
}

void IdleSteps(Random& r, const DoorFacts& d, Plan& p) {
  Add(p.Steps, Op::Wait, Menu, 20 * Second, true);
  const size_t where = r.Pick({40, 30, 30});
  if (where == 0) {
    p.Then = Idle::AtMenu;
    p.IdleSeconds = 180;
    return;
  }
  const int n = AnyGrid(r, d);
  Add(p.Steps, Op::Pause, "", r.Between(300, 1500));
  Add(p.Steps, Op::Type, std::to_string(n) + "\r", r.Between(80, 250));
  Add(p.Steps, Op::Wait, Board, 15 * Second, true);
  if (where == 1) {
    // Without a key the grid's own time runs out first; its pause then waits for the limit.
    p.Then = Idle::InGrid;
    const int speed = p.On == Line::Guest ? 1 : d.Players[size_t(p.Player)].Speed;  // a guest has the most time
    p.IdleSeconds = GridSeconds(speed, d.Grids[size_t(n - 1)].Level) + 180;
    return;
  }
  Add(p.Steps, Op::Type, std::string(1, d.Grids[size_t(n - 1)].Solution[0].Letter));
  Add(p.Steps, Op::Wait, "Press ENTER to end move.", 10 * Second, true);
  p.Then = Idle::Steering;
  p.IdleSeconds = 180;
}

// A caller who goes at a random moment: before the menu, in the middle of output or a game.
void GoneSteps(Random& r, const DoorFacts& d, Plan& p, Op how) {
  switch (r.Pick({25, 20, 55})) {
    case 0:
      Add(p.Steps, Op::Pause, "", r.Between(0, 400));
      break;
    case 1:
      Add(p.Steps, Op::Wait, Menu, 20 * Second);
      Add(p.Steps, Op::Type, std::to_string(AnyGrid(r, d)) + "\r");
      Add(p.Steps, Op::Type, "?", r.Between(0, 50));
      Add(p.Steps, Op::Pause, "", r.Between(0, 60));
      break;
    default: {
      Plan game;
      GameSteps(r, d, game, false);
      game.Steps.resize(size_t(r.Between(1, int(game.Steps.size()))));
      for (Step& s : game.Steps)
        if (s.What != Op::Quit && s.What != Op::Hangup) p.Steps.push_back(s);
      Add(p.Steps, Op::Pause, "", r.Between(0, 3000));
    }
  }
  Add(p.Steps, how);
}

void PasteSteps(Random& r, const DoorFacts& d, Plan& p) {
  Add(p.Steps, Op::Wait, Menu, 20 * Second);
  if (r.Chance(40)) {
    Add(p.Steps, Op::Type, std::to_string(AnyGrid(r, d)) + "\r");
    Add(p.Steps, Op::Wait, Board, 15 * Second);
  }
  Step paste{Op::Paste, ""};
  paste.Size = uint32_t(64) << r.Between(0, 15);  // 64 bytes to 2 MiB
  paste.Size += uint32_t(r.Between(0, int(paste.Size) - 1));
  paste.Ms = r.Between(0, 2);
  paste.Seed = r.Next();
  p.Steps.push_back(paste);
  if (r.Chance(40)) {
    Add(p.Steps, Op::Pause, "", r.Between(0, 2000));
    Add(p.Steps, Op::Hangup);
  }
}

// A subnegotiation of n bytes (IAC doubled), closed or left open.
std::string Subnegotiation(Random& r, int n, bool closed) {
  std::string s = "\xff\xfa";
  s += char(r.Between(0, 255) == 255 ? 24 : r.Between(0, 254));
  for (int i = 0; i < n; ++i) {
    char b = char(r.Between(0, 255));
    s += b;
    if (b == '\xff') s += b;
  }
  if (closed) s += "\xff\xf0";
  return s;
}

void OptionLoopSteps(Random& r, const DoorFacts& d, Plan& p) {
  Add(p.Steps, Op::OptionLoop);
  Add(p.Steps, Op::Wait, Menu, 30 * Second);
  for (int i = r.Between(0, 4); i > 0; --i) {
    Add(p.Steps, Op::Pause, "", r.Between(100, 3000));
    Add(p.Steps, Op::Command, Subnegotiation(r, r.Between(0, 6000), r.Chance(90)));
  }
  if (r.Chance(60)) {
    // Commands are no keys: the inactivity limit still ends the call.
    p.Then = Idle::AtMenu;
    p.IdleSeconds = 180;
    return;
  }
  PlayGrid(r, d, AnyGrid(r, d), false, p.Steps);
  Add(p.Steps, Op::Hangup);
}

void FloodSteps(Random& r, Plan& p) {
  if (r.Chance(80)) Add(p.Steps, Op::Wait, Menu, 20 * Second);
  Add(p.Steps, Op::StopReading);
  Add(p.Steps, Op::Flood);
}

void SlowReaderSteps(Random& r, const DoorFacts& d, Plan& p) {
  Step slow{Op::ReadSlowly, ""};
  slow.Size = uint32_t(r.Between(8, 64));
  slow.Ms = r.Between(100, 500);
  p.Steps.push_back(slow);
  Add(p.Steps, Op::Wait, Menu, 60 * Second);
  Add(p.Steps, Op::Type, std::to_string(AnyGrid(r, d)) + "\r");
  Add(p.Steps, Op::Pause, "", 2 * Second);
  Add(p.Steps, Op::Type, "?xxxx", r.Between(500, 2000));
  Add(p.Steps, Op::Type, std::string(size_t(r.Between(2, 10)), 'R'), r.Between(1000, 3000));
}

void StallSteps(Random& r, const DoorFacts& d, Plan& p) {
  Add(p.Steps, Op::Wait, Menu, 20 * Second);
  Add(p.Steps, Op::Type, std::to_string(AnyGrid(r, d)) + "\r");
  Add(p.Steps, Op::Wait, Board, 15 * Second);
  Add(p.Steps, Op::StopReading);
  Add(p.Steps, Op::Type, std::string(size_t(r.Between(50, 300)), 'R'), r.Between(20, 150));
}

}  // namespace

const char* KindName(Kind k) {
  switch (k) {
    case Kind::Game: return "a whole game";
    case Kind::Idle: return "an idle caller";
    case Kind::Stranger: return "a caller without a record";
    case Kind::Hangup: return "a hang-up";
    case Kind::Reset: return "a reset";
    case Kind::Paste: return "a paste";
    case Kind::Flood: return "a telnet flood";
    case Kind::OptionLoop: return "an option loop";
    case Kind::SlowReader: return "a slow reader";
    case Kind::Stall: return "a reader that stops";
  }
  return "?";
}

Plan MakePlan(uint64_t seed, int node, int index, const DoorFacts& d) {
  Random r(seed * 0x100000001b3ULL ^ (uint64_t(node) << 32) ^ uint64_t(index));
  r.Next();
  Plan p;
  p.Node = node;
  p.Index = index;
  const int kinds[] = {28, 10, 5, 14, 8, 10, 6, 8, 7, 4};  // in the order of Kind
  p.What = Kind(r.Pick(kinds));
  p.Player = p.What == Kind::Stranger ? -1 : r.Between(0, int(d.Players.size()) - 1);
  p.GapMs = r.Between(0, 500);
  static const int minutes[] = {1, 2, 4, 6}, minuteWeights[] = {30, 35, 25, 10};
  p.Minutes = minutes[r.Pick(minuteWeights)];
  static const int graphics[] = {0, 1, 3}, graphicsWeights[] = {10, 85, 5};
  p.Graphics = graphics[r.Pick(graphicsWeights)];

  const bool needsTelnet = p.What == Kind::Flood || p.What == Kind::OptionLoop;
  const bool needsTcp = needsTelnet || p.What == Kind::Reset;
  for (;;) {
    const int lines[] = {25, 20, 10, 10, 15, 10, 10};
    p.On = Line(r.Pick(lines));
    p.Tcp = p.On != Line::SocketPair && ((p.On != Line::DoorSys && p.On != Line::Guest) || r.Chance(50));
    if (p.What == Kind::Stranger && p.On != Line::Door32 && p.On != Line::DoorSys) continue;
    if (needsTcp && !p.Tcp) continue;
    break;
  }
  p.Telnet = needsTelnet || r.Chance(p.On == Line::Door32 ? 85 : p.On == Line::SocketPair ? 15 : 40);
  p.Utf8 = r.Chance(20);
  p.Detect = r.Chance(15);
  const bool hostile = p.What >= Kind::Hangup;
  const int ordinaryReplies[] = {15, 35, 30, 5, 15, 0}, hostileReplies[] = {15, 25, 25, 5, 10, 20};
  p.Reply = p.Detect ? Answer(hostile ? r.Pick(hostileReplies) : r.Pick(ordinaryReplies)) : Answer::None;

  switch (p.What) {
    case Kind::Game: GameSteps(r, d, p, true); break;
    case Kind::Idle: IdleSteps(r, d, p); break;
    case Kind::Stranger: Add(p.Steps, Op::Wait, "You have to complete a Grid", 10 * Second, true); break;
    case Kind::Hangup: GoneSteps(r, d, p, Op::Hangup); break;
    case Kind::Reset: GoneSteps(r, d, p, Op::Reset); break;
    case Kind::Paste: PasteSteps(r, d, p); break;
    case Kind::Flood: FloodSteps(r, p); break;
    case Kind::OptionLoop: OptionLoopSteps(r, d, p); break;
    case Kind::SlowReader: SlowReaderSteps(r, d, p); break;
    case Kind::Stall: StallSteps(r, d, p); break;
  }
  return p;
}

std::string Describe(const Plan& p) {
  static const char* const lines[] = {"fd:3 (a socket pair)", "fd:3 (TCP)",       "tcp:",          "listen:",
                                      "slx-door DOOR32.SYS",  "slx-door DOOR.SYS", "slx-door --guest"};
  std::string s = std::string(KindName(p.What)) + " over " + lines[int(p.On)];
  if (p.On == Line::DoorSys || p.On == Line::Guest) s += p.Tcp ? " on TCP" : " on a socket pair";
  if (p.Telnet) s += ",telnet";
  if (p.Utf8) s += ",utf8";
  if (p.Detect) s += ",detect";
  s += " (" + std::to_string(p.Minutes) + " min)";
  return s;
}

std::string PasteBytes(const Step& s) {
  Random r(s.Seed);
  std::string out;
  out.reserve(s.Size);
  static const char* const keys[] = {"1", "2", "\r", "x", "?", "a", "L", "\x1b[C", "\x1b[A", "6", "8", "R", "\x1b", "0"};
  while (out.size() < s.Size) {
    switch (s.Ms) {
      case 0:
        out += (out.size() % 64 == 63) ? '\r' : char(r.Between(32, 126));
        break;
      case 1:
        out += keys[r.Between(0, int(std::size(keys)) - 1)];
        break;
      default:
        out += char(r.Between(0, 255));
    }
  }
  out.resize(s.Size);
  return out;
}

}  // namespace soak
