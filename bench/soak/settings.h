// What a soak run is told by its environment (SOAK_CALLERS, SOAK_SECONDS, SOAK_SEED, ...).
#pragma once
#include <cstdint>
#include <string>

namespace soak {

struct Settings {
  int Callers = 30;          // SOAK_CALLERS: calls at once, each on its own node
  double Seconds = 300;      // SOAK_SECONDS: how long new calls are started
  uint64_t Seed = 1;         // SOAK_SEED: every caller's behaviour and timing follow from it
  double Slack = 3;          // SOAK_SLACK: seconds a call may outlive its limit and pause
  double SampleEvery = 5;    // SOAK_SAMPLE: seconds between two looks at every process
  int ReplaySlot = 0;        // SOAK_REPLAY=S.K: only call K of node S, traced
  int ReplayCall = 0;
  bool Trace = false;        // SOAK_TRACE=1: each call's steps on stderr
  bool Keep = false;         // SOAK_KEEP=1: the run's directory is kept (it is on a failure)
  std::string Build;         // the programs (SLX_BUILD_DIR unless SOAK_BUILD)
  std::string Source;        // the checkout (scripts/make-demo)
};

// The settings from the environment; false with the reason ("SOAK_CALLERS: not a number from 1
// to 500: "x"").
bool ReadSettings(Settings& s, std::string& error);

}  // namespace soak
