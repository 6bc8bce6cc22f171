// The Linux host of the emulated PC: the local clock, waiting in poll() while the program
// only polls, the sysop's terminal (host/terminal), the run time's messages on stderr once the
// terminal is handed back, the stop signals, the COM ports' lines (SLX_COM<n>, see
// host/serial_endpoint_open.h), and the machine settings (host/settings.h) applied.
#pragma once
#include <poll.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/machine/host.h"

namespace host {

class LinuxHost : public pc::Host {
 public:
  int64_t LocalMicros() override;
  void Pump() override;
  // Blocks until the program's next deadline (pc::IdleDeadline), a watched descriptor has
  // input, a line has input for its UART or can take the output it holds, a line's own deadline
  // or a signal; returns at once when the devices' pump moved a byte.
  void Idle() override;
  // How often Idle has blocked in poll().
  long BlockedWaits() const { return blockedWaits_; }
  // COM n's line as SLX_COM<n> names it (opened on first use).
  pc::SerialLine* Line(int com) override;
  void Message(std::string_view text) override;
  void Beep(int hz, int ms) override;

  // Messages that came while the terminal was in use, written now.
  void FlushMessages();

  // Descriptors whose input ends a wait at once (serial lines, the terminal).
  void Watch(int fd);
  void Unwatch(int fd);

 private:
  // SIGTERM, SIGHUP or SIGINT: the program is ended through its exit chain, from the main
  // line, once (a stop during the exit chain lets the chain finish).
  void CheckStop();

  std::vector<pollfd> watched_;
  std::vector<std::string> messages_;
  bool stopping_ = false;
  long blockedWaits_ = 0;
  int terminalFd_ = -1;  // the terminal's descriptor while it is watched
  std::vector<pollfd> polled_;  // watched_ and the lines' descriptors, for one wait
  static constexpr int64_t ExchangeMicros = 250;
  int64_t exchangedAt_ = INT64_MIN / 2;  // local time of the last exchange at a pump
  int64_t clock_ = 0;            // local time at the last reading of the clock
  bool clockFresh_ = false;      // clock_ still holds since the last pump
  int64_t offsetMicros_ = 0;     // local time minus UTC
  int64_t offsetCheckedAt_ = 0;  // UTC seconds of the last look at the time zone
  bool offsetKnown_ = false;
};

// Applies the machine settings (host/settings.h), after the PC's reset to its load-time
// state: drives from SLX_DRIVE_<letter>; the program's DOS path, named SLX, from
// SLX_PROGRAM_DIR or else from the directory it was started from (invokedAs, the path it was
// started by: a link runs from the link's directory), on the drive that holds it; the current
// drive and directory from the working directory when a drive holds it.
void ApplyMachineSettings(const char* invokedAs = nullptr);

}  // namespace host
