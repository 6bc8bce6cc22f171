// The soak's one report: calls made, each call's end against its limit, memory and descriptors
// per process in the first and the last sixth of the run, the game files, the log; and whether
// all of it held.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "bench/soak/log_check.h"
#include "bench/soak/plan.h"
#include "bench/soak/proc_watch.h"
#include "bench/soak/settings.h"

namespace soak {

// What is kept of a call once it has ended (times in seconds since the run began).
struct Result {
  int Node = 0, Index = 0;
  Kind What = Kind::Game;
  std::string Description;
  double Start = 0, End = 0;
  int Status = 0;              // as wait4 gives it
  bool StoppedBySoak = false;  // the run ended while it waited for its line
  bool TcpConnect = false;     // its program connects to the soak (tcp:)
  bool Overdue = false;
  std::string Limit;           // the earliest reason it had to end for
  double AfterLimit = 0;       // its end less that reason's time (negative: ended before it)
  double Allowed = 0;          // the door's pause after it and the slack
  double CpuSeconds = 0;
  std::vector<std::string> Missed, Stderr;
  std::string WrongAnswer;  // what the line said of the caller's terminal, when it was not its reply
  // What could have ended it, for the log's lines.
  bool Silent = false;     // no key for the inactivity limit before its end
  bool PastTime = false;   // alive at its time limit
  bool LostLine = false;   // hung up, reset, or its peer stopped reading
  bool Stalled = false;    // its peer read nothing for a minute before its end
  bool Overflowed = false; // it typed more than the door's receive buffer holds
};

struct RunFigures {
  Settings S;
  double Seconds = 0;  // the run's length, to the last call's end
  double OwnCpuSeconds = 0;  // the soak's own processor time
  std::vector<Result> Calls;
  std::vector<std::string> StartErrors;
  ProcFigures First, Last;  // the first and the last sixth of the time calls were started
  LogFigures Log;
  bool LogRead = true;
  std::vector<std::string> ChangedFiles;
  std::string Root;
  std::string Machine;  // its processors and load
};

// Prints the report; true when everything held.
bool Report(const RunFigures& f, FILE* out);

}  // namespace soak
