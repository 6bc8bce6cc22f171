// Records every interrupt 14h call, registers in and out, on its way to the handler that was
// in the vector before the spy.
#pragma once
#include <vector>

#include "pc/cpu/cpu.h"

struct Int14Call {
  pc::Registers In, Out;
};

struct Int14Spy {
  std::vector<Int14Call> Calls;
  pc::FarPtr Next = 0;

  // The calls of one function, in order.
  std::vector<Int14Call> Of(uint8_t function) const {
    std::vector<Int14Call> v;
    for (const Int14Call& c : Calls)
      if (c.In.AH() == function) v.push_back(c);
    return v;
  }
  int Count(uint8_t function) const { return int(Of(function).size()); }
};

inline Int14Spy Spy;

inline void SpyHandler(pc::Registers& r) {
  Int14Call call{r, r};
  if (pc::InterruptHandler h = pc::HandlerAt(Spy.Next)) h(r);
  call.Out = r;
  Spy.Calls.push_back(call);
}

// Puts the spy in front of whatever vector 14h holds now.
inline void InstallSpy() {
  Spy = {};
  Spy.Next = pc::GetIntVec(0x14);
  pc::SetIntVec(0x14, SpyHandler);
}
