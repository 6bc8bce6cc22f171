// The door utilities' start-up and their two exit steps: back to the start directory and
// text mode (UtilityExit), and every port closed (CloseAllPorts, installed from here).
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "pc/counted_string.h"
#include "pc/runtime.h"

extern uint16_t StartTextMode;
// The built-in default text of the door state's names: held scrambled, readable after
// UtilityStartup.
extern pc::CountedString<8> BuiltInDefaultText;

// The exit procedures installed before each exit step, put back by the step.
extern pc::ExitProcedure UtilityExitSave;
extern pc::ExitProcedure PortExitSave;

void UtilityStartup();
void UtilityExit();
// The port layer's exit step as the start-up installs it: puts the chain back, then
// CloseAllPorts.
void PortExitStep();

// Scrambles or unscrambles a text in place (the same operation does both): each character
// is XORed with 128 + a number 0..127 of the pseudo-random generator seeded with the
// text's length. The generator's seed is kept as it was.
template <int N>
void ScrambleText(pc::CountedString<N>& text) {
  uint32_t seed = pc::RandSeed;
  pc::RandSeed = uint32_t(text.Length());
  for (int i = 1; i <= text.Length(); ++i) text[i] = char(uint8_t(text[i]) ^ uint8_t(pc::Random(128) + 128));
  pc::RandSeed = seed;
}

// The scrambled form of an 8-character text, made when the program is built with the
// same generator (the run time's 32-bit linear congruential generator).
constexpr std::array<char, 8> ScrambledAtBuild(std::string_view text) {
  std::array<char, 8> out{};
  uint32_t seed = 8;
  for (size_t i = 0; i < 8; ++i) {
    seed = seed * 0x08088405u + 1;
    uint32_t r = uint32_t((uint64_t(seed) * 128) >> 32);
    out[i] = char(uint8_t(text[i]) ^ uint8_t(r + 128));
  }
  return out;
}
