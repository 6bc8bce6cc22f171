// The one wait of the tests that watch something outside the test on the real clock (a
// process, a terminal, a socket, a log): the condition asked again every few milliseconds
// until it holds or the time is up. Tests on the simulated machine move its clock instead.
#pragma once
#include <chrono>
#include <functional>
#include <thread>

namespace support {

// True as soon as done() is; false when it still is not after `seconds`.
inline bool WaitUntil(const std::function<bool()>& done, double seconds,
                      std::chrono::milliseconds every = std::chrono::milliseconds(2)) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(every);
  }
}

}  // namespace support
