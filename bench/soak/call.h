// One call of the soak while it runs: the program started on its line, the caller's end driven
// by the call's plan, and the times that set the limit by which the program must have ended.
#pragma once
#include <poll.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/soak/door_layout.h"
#include "bench/soak/plan.h"
#include "bench/soak/settings.h"

struct telnet_t;

namespace soak {

using Clock = std::chrono::steady_clock;
using Time = Clock::time_point;

inline Clock::duration Ms(double ms) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(ms));
}
inline Clock::duration Secs(double s) { return Ms(s * 1000); }

// The earliest of the reasons a call has to end for, and the door's pause after it.
struct Limit {
  Time At;
  const char* What;  // "the time limit", "the hang-up", ...
  double Pause;      // seconds
};

struct Call {
  Plan P;
  // The program.
  pid_t Pid = -1;
  int PidFd = -1;
  Time Start{}, End{};
  bool Ended = false;
  int Status = 0;
  rusage Usage{};
  bool RunOver = false;        // hung up because the run is over
  bool StoppedBySoak = false;  // the run ended before its line was connected
  bool Overdue = false;
  Time KillAt{};
  // The caller's end of the line.
  int Fd = -1, Listener = -1, Port = 0;
  bool Connecting = false, LineGone = false;
  Time NextConnect{};
  enum class Reading : uint8_t { Normal, Slowly, Not } Read = Reading::Normal;
  uint32_t SlowBytes = 0;
  int SlowMs = 0;
  Time NextSlowRead{};
  struct Chunk {
    std::string Bytes;
    size_t At = 0;
    bool Keys = false;
  };
  std::deque<Chunk> Out;
  std::vector<std::pair<Time, std::string>> Later;  // replies sent after a while
  telnet_t* Telnet = nullptr;                        // an ordinary telnet peer
  bool RawTelnet = false, Loop = false, Flooding = false, Asked = false, SendingKeys = false;
  uint8_t RawState = 0, RawCommand = 0;
  std::string LoopOut;
  Time LoopNext{};
  // What the caller has seen, and the steps.
  std::string Seen;
  size_t Mark = 0, SearchFrom = 0;
  size_t At = 0, Typed = 0;
  Time StepStart{}, NextKey{};
  bool KeysSinceAnswer = true, Done = false, QuitPending = false;
  // The times its limit follows from.
  Time TimeLimitAt{}, LastKey{}, LastAnswered{};
  size_t KeyBytes = 0;  // keys that have gone
  std::optional<Time> HangupAt, QuitAt, IdleFrom, StoppedAt;
  std::optional<Time> FloodFrom;  // a flooding peer's last request taken
  std::vector<std::string> Missed;  // what an ordinary caller waited for in vain

  Call() = default;
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;
  ~Call();
};

// Steps and sends are told on stderr, with the seconds since the run began.
void SetTrace(bool on, Time runStart);

// Starts the program for the call's plan; false with the reason when it could not be started.
bool StartCall(Call& c, const DoorFacts& d, const Settings& s, Time now, std::string& error);
// The descriptors the call waits on (the caller's end, a listener, the program's pidfd).
void Wants(const Call& c, std::vector<pollfd>& fds);
void Ready(Call& c, const pollfd& p, Time now);
// Steps, typing, slow reads, connection attempts, replies due, and the limit: what is due now.
void Advance(Call& c, const Settings& s, Time now);
Time NextWake(const Call& c, const Settings& s);
Limit Earliest(const Call& c);
Time Deadline(const Call& c, const Settings& s);  // the limit, its pause and the slack
// The run is over: the caller hangs up (a call still waiting for its line is stopped).
void HangUp(Call& c, Time now);

}  // namespace soak
