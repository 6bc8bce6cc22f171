// A COM port's far end on Linux: a tty or pty, a socket, or stdin/stdout, optionally speaking
// telnet. Output is gathered and written in batches, never more than OutCapacity of it (telnet
// answers included); input is read only as far as the UART asks, so nothing is lost between
// the kernel and the model; the descriptors are offered to the host's poll() so a waiting
// program sleeps until the line has something for it. When the far end goes, the carrier drops
// at once and what it sent that the UART has not yet taken is dropped with it, as a modem does.
#pragma once
#include <poll.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/serial_endpoint_tty.h"
#include "host/telnet_session.h"
#include "host/wait.h"
#include "lines/scroll_region.h"
#include "pc/devices/serial_line.h"

namespace host {

// The descriptors a line works on and whose they are.
struct LineSetup {
  int InFd = -1;
  int OutFd = -1;         // the same as InFd for a tty or a socket
  bool OwnsFds = false;   // closed with the line (not so for stdin/stdout)
  bool Telnet = false;
};

class EndpointLine final : public pc::SerialLine {
 public:
  // Gathered output the line holds before Send takes no more.
  static constexpr size_t OutCapacity = 64 * 1024;
  // Raw telnet input read at most in one Receive: a peer sending only commands cannot keep
  // the program inside it.
  static constexpr size_t TelnetReadPerReceive = 4096;
  // A telnet peer whose answers have found no room for this long, the far end taking nothing
  // meanwhile, is gone: the door's own rule for output that does not move, for a peer that
  // asks and never reads (its requests wait in the kernel meanwhile).
  static constexpr int64_t TelnetStallMicros = 60 * 1000000LL;
  // A batch is due for writing at a pump once this much is gathered or the oldest gathered
  // byte has waited this long (the UART hands over a byte at a time; a write per byte would
  // cost more than the byte).
  static constexpr size_t BatchBytes = 16384;
  static constexpr int64_t BatchMicros = 1000;
  // Input that a poll() found not there is not read for again for this long, unless a poll()
  // reports it: a waiting program wakes with no read to make, and one that goes on working
  // still takes a caller's key within this time.
  static constexpr int64_t InputQuietMicros = 500;
  // While a tty's break waits for the output before it to leave, the host looks this often.
  static constexpr int64_t BreakLookMicros = 10000;

  // Takes the descriptors as they are: a tty is put into raw mode (speed and format kept),
  // descriptors other than sockets are made non-blocking; all of it is undone at the end.
  explicit EndpointLine(const LineSetup& setup);
  // Writes what is gathered (waiting at most a second for a slow far end), restores the tty's
  // settings and the descriptors' flags, and closes the descriptors it owns.
  ~EndpointLine() override;
  EndpointLine(const EndpointLine&) = delete;
  EndpointLine& operator=(const EndpointLine&) = delete;

  size_t Receive(uint8_t* bytes, uint8_t* errors, size_t max) override;
  // The UART's byte at a time on a plain line already gathering, with room, no scroll region to
  // change and nothing to move to the front first, is appended here; everything else takes the
  // checks of SendChecked.
  size_t Send(const uint8_t* bytes, size_t n) override {
    if (n == 1 && !outDown_ && !telnet_ && Pending() != 0 && Pending() < OutCapacity && !region_.Active() &&
        (outStart_ == 0 || outStart_ < gathered_.size() / 2)) {
      gathered_.push_back(*bytes);
      return 1;
    }
    return SendChecked(bytes, n);
  }
  uint8_t ModemInputs() override;
  void SetModemControl(bool dtr, bool rts) override;
  void SetFormat(uint32_t bitsPerSecond, uint8_t lineControl) override;
  // A break as it starts: on a tty a break of the line (tcsendbreak, once the output before
  // it has left), on telnet the BREAK command; other lines have none.
  void SetBreak(bool on) override;
  // A tty's speed and format as found; other lines leave the values.
  void InitialFormat(uint32_t& bitsPerSecond, uint8_t& lineControl) override;

  // Writes gathered output as far as the descriptor takes it now (the host calls this before
  // it sleeps, and the line itself when its buffer is full).
  void Flush();
  // Writes gathered output when a batch is due (the host calls this at its pumps).
  void FlushDue();
  // Gathered output not yet written (at most OutCapacity).
  size_t Pending() const { return gathered_.size() - outStart_; }
  // The far end is there: no end of stream, reset, broken pipe or hang-up seen.
  bool Connected() const { return !inDown_ && !outDown_; }

  // The descriptors the host waits on for this line (at most two), with the events wanted
  // now: input while the UART has room (its last Receive got less than it asked), output
  // while some is gathered. Call after the devices' pumps, so that both are current.
  int PollFds(pollfd* fds) const;
  // What poll() reported on the descriptors of the last PollFds (answered: poll() returned
  // them, rather than being interrupted): a hang-up, a far end that has closed its side, or an
  // error drops the carrier, and bytes the kernel still holds with it; input is read again only
  // when it was reported.
  void Polled(const pollfd* fds, int n, bool answered = true);
  // When the host must look at the line again though no descriptor has an event (a telnet peer
  // that takes no answers, a tty's break waiting for the output before it), in MonotonicMicros;
  // NoTimeLimit (host/wait.h) when never.
  int64_t WakeBy() const;

  // The far end has hung up (the BBS says so with SIGHUP): nothing more is read or written,
  // and the carrier is gone.
  void HangUp();

  // Puts the tty's settings and the descriptors' flags back as they were, using only calls
  // that are safe in a signal handler (for a fatal signal; the destructor does it otherwise).
  void RestoreNow() const;
  // For a fatal signal: gives the caller's screen back its whole scrolling (what the
  // destructor sends at the end), after whatever has been written.
  void GiveBackScreenNow() const;

  // The caller's screen has at least this many rows (a cursor report came from that row): a
  // screen taller than the door's text window gets a scroll region (lines/scroll_region.h).
  void CallerRowSeen(int row) { region_.RowSeen(row); }

  bool IsTty() const { return tty_; }
  int InFd() const { return inFd_; }
  int OutFd() const { return outFd_; }

 private:
  long ReadSome(uint8_t* buf, size_t n);
  long WriteSome(const uint8_t* buf, size_t n);
  void Append(const uint8_t* bytes, size_t n);
  // Gathers as much of the bytes as there is room for (writing out when full); how many.
  size_t Gather(const uint8_t* bytes, size_t n);
  void StartGathering();
  size_t SendChecked(const uint8_t* bytes, size_t n);
  size_t Room() const { return OutCapacity > Pending() ? OutCapacity - Pending() : 0; }
  void TakeTelnetCommands();
  bool TelnetHeld();
  bool FarEndGone() const;
  void InputEnded();
  void OutputEnded();

  int inFd_;
  int outFd_;
  bool owns_;
  bool inSocket_ = false;
  bool outSocket_ = false;
  bool tty_ = false;
  bool modemLines_ = false;  // TIOCMGET works (a real serial device; a pty has none)
  bool marks_ = false;       // the tty marks received errors (PARMRK)
  bool parityOn_ = false;
  termios original_{};       // as found, put back at the end
  termios current_{};        // as we set it now
  int inFlags_ = -1;         // file status flags as found (-1: left untouched)
  int outFlags_ = -1;
  bool dtr_ = true;
  bool rts_ = true;
  bool breakOn_ = false;
  bool ttyBreakDue_ = false;  // a break waits for the output before it to leave the tty
  size_t beforeBreak_ = 0;    // gathered bytes still to be written before that break

  bool inDown_ = false;   // end of stream, reset or hang-up on the input side
  bool inEnded_ = false;  // nothing more will be read
  bool outDown_ = false;  // the far end takes nothing more
  bool hungry_ = false;   // the last Receive got less than asked
  bool backlog_ = false;  // the last read filled what it asked: the kernel may hold more
  int64_t inputQuietUntil_ = 0;  // MonotonicMicros until which input is not looked for (0: look)
  int64_t answersStuckSince_ = 0;  // monotonic microseconds since telnet answers wait for room

  MarkDecoder decoder_;
  std::vector<uint8_t> gathered_;  // output from outStart_ on is not yet written
  size_t outStart_ = 0;
  int64_t gatheredSince_ = 0;  // monotonic microseconds of the oldest byte not yet written
  std::unique_ptr<TelnetSession> telnet_;
  std::vector<uint8_t> scratch_;  // raw telnet input
  lines::ScrollRegion region_;    // the caller's screen when taller than the door's window
};

}  // namespace host
