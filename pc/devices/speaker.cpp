/*
 * Holds one tone's pitch and start time; the host is told only once it stops.
 */
#include "pc/devices/speaker.h"

#include "pc/cpu/cpu.h"
#include "pc/machine/host.h"
#include "pc/machine/load.h"

namespace pc {

namespace {
struct Speaker {
  unsigned Hz = 0;
  int64_t Since = 0;
};
Speaker Tone;
const AtLoad reset(PhaseDevices, [] { Tone = {}; });

int64_t Now() { return CurrentHost ? CurrentHost->LocalMicros() : 0; }
}  // namespace

void Sound(unsigned hz) {
  // A tone still sounding is replaced here and never reaches the host.
  Tone.Hz = hz;
  Tone.Since = Now();
}

void NoSound() {
  if (Tone.Hz == 0) return;
  // Whole milliseconds: 2500 microseconds give 2; a negative span is passed as 0.
  int64_t ms = (Now() - Tone.Since) / 1000;
  if (CurrentHost) CurrentHost->Beep(int(Tone.Hz), int(ms > 0 ? ms : 0));
  Tone.Hz = 0;
}

}  // namespace pc
