// Receiving with a time-out and receiving lines, written once for all drivers. The waits spin
// on the tick timer without the door's idle step: they are short.
#include "door/serial/port_driver.h"

namespace door {

namespace {

// After a receive that reported an error: did it still deliver a byte? Line errors and
// overflow reports come with a valid byte; no data, time-out and abort come with none.
bool ByteDelivered() {
  uint16_t code = PlainCode(PortError);
  return code != ErrNoDataPlain && code != ErrWaitTimedOut && code != ErrWaitAborted;
}

TerminatorSet Folded(PortHandle port, const TerminatorSet& set) {
  TerminatorSet copy = set;
  if (port->Options & OptFoldCase) FoldTerminatorCase(copy);
  return copy;
}

// One character of a line: stores it and tells whether the line is finished, and how.
bool Finished(PortLine& line, int i, uint8_t c, uint8_t maxLength, bool terms, const TerminatorSet& set,
              bool& byTerminator) {
  line[i] = char(c);
  line.SetLength(i);
  byTerminator = terms && set.Has(c);
  return byTerminator || (maxLength > 0 && i >= maxLength);
}

void DropTerminator(PortHandle port, PortLine& line, bool byTerminator) {
  if (byTerminator && !(port->Options & OptKeepTerminator)) line.SetLength(line.Length() - 1);
}

}  // namespace

bool WaitEnded(PortHandle port, const TickTimer& timer) {
  if (TimerExpired(timer)) {
    PortError = ErrWaitTimedOut;
    return true;
  }
  if (port->AbortCheck && port->AbortCheck()) {
    PortError = ErrWaitAborted;
    return true;
  }
  return false;
}

void ReceiveByteTimed(PortHandle port, uint8_t& byte, uint16_t ticks) {
  PortError = 0;
  byte = 0xFF;
  if (ReceiveReady(port)) {
    ReceiveByte(port, byte);
    return;
  }
  TickTimer timer;
  StartTimerTicks(timer, ticks);
  while (!ReceiveReady(port) && !WaitEnded(port, timer)) {
  }
  if (PortError == ErrWaitTimedOut || PortError == ErrWaitAborted)
    RaisePortError(port, uint16_t(PortError + 10000));
  else
    ReceiveByte(port, byte);
}

bool LineWaiting(PortHandle port, uint8_t maxLength, const TerminatorSet& set) {
  if (!port->OwnRxBuffer) {
    RaisePortError(port, ErrNoOwnBuffer);
    return false;
  }
  uint16_t n = InputCount(port);
  if (maxLength > 0 && n >= maxLength) return true;
  if (set.Empty()) return false;
  TerminatorSet terms = Folded(port, set);
  for (uint16_t i = 1; i <= n; ++i) {
    uint8_t c = 0;
    PeekByte(port, c, i);
    if (terms.Has(c)) return true;
  }
  return false;
}

void ReceiveLine(PortHandle port, PortLine& line, uint8_t maxLength, const TerminatorSet& set) {
  PortError = 0;
  line = "";
  bool terms = !set.Empty();
  if (maxLength == 0 && !terms) {
    RaisePortError(port, ErrArgument);
    return;
  }
  TerminatorSet t = terms ? Folded(port, set) : set;
  if (!(port->Options & OptNoLineCheck) && port->OwnRxBuffer && !LineWaiting(port, maxLength, set)) {
    RaisePortError(port, ErrNoData);
    return;
  }
  bool byTerminator = false;
  for (int i = 1;; ++i) {
    if (i > 255) {
      RaisePortError(port, ErrLineTooLong);
      return;
    }
    if (!ReceiveReady(port)) {
      RaisePortError(port, i == 1 ? ErrNoData : ErrIncompleteLine);
      return;
    }
    uint8_t c = 0;
    ReceiveByte(port, c);
    if (PortError != 0) {
      // The byte that came with a line-error report is kept; the report stands.
      if (ByteDelivered()) Finished(line, i, c, maxLength, terms, t, byTerminator);
      return;
    }
    if (Finished(line, i, c, maxLength, terms, t, byTerminator)) break;
  }
  DropTerminator(port, line, byTerminator);
}

void ReceiveLineTimed(PortHandle port, PortLine& line, uint8_t maxLength, const TerminatorSet& set,
                      uint16_t ticks) {
  PortError = 0;
  line = "";
  bool terms = !set.Empty();
  TickTimer timer;
  StartTimerTicks(timer, ticks);
  TerminatorSet t = terms ? Folded(port, set) : set;
  if (port->OwnRxBuffer) {
    while (!LineWaiting(port, maxLength, set) && !WaitEnded(port, timer)) {
    }
    uint16_t waited = PortError;
    if (waited != 0 && !(port->Options & OptNoLineCheck)) {
      RaisePortError(port, uint16_t(waited % 10000 + 10000));
      return;
    }
    ReceiveLine(port, line, maxLength, set);
    uint16_t code = PlainCode(PortError);
    if (waited != 0 && (PortError == 0 || code == PlainCode(ErrIncompleteLine) || code == ErrNoDataPlain))
      RaisePortError(port, uint16_t(waited + 10000));
    return;
  }
  // Byte by byte, each with the full time.
  bool byTerminator = false;
  for (int i = 1;; ++i) {
    if (i > 255) {
      RaisePortError(port, ErrLineTooLong);
      return;
    }
    uint8_t c = 0xFF;
    ReceiveByteTimed(port, c, ticks);
    if (PortError != 0) {
      if (PlainCode(PortError) == ErrNoDataPlain) {
        RaisePortError(port, ErrIncompleteLine);
      } else if (ByteDelivered()) {
        Finished(line, i, c, maxLength, terms, t, byTerminator);
      }
      return;
    }
    if (Finished(line, i, c, maxLength, terms, t, byTerminator)) break;
  }
  DropTerminator(port, line, byTerminator);
}

}  // namespace door
