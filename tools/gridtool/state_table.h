// An open-addressing set of states with a 15-bit value each, one 64-bit word a slot: the
// state in the low 48 bits, an occupied mark, and the value above it. Small slots keep
// the table in cache; the value holds the move that reached a state, or its distance.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "tools/gridtool/puzzle.h"

namespace gridtool {

struct StateTable {
  static constexpr uint64_t KeyBits = (uint64_t{1} << 48) - 1;
  static constexpr uint64_t Mark = uint64_t{1} << 48;
  static constexpr int ValueShift = 49;

  std::vector<uint64_t> Slots;
  uint64_t Mask = 0;
  int Shift = 64;
  size_t Used = 0;

  void Clear(size_t expected = 1 << 14) {
    size_t want = 1 << 12;
    while (want < 2 * expected) want <<= 1;
    if (Slots.size() != want) Slots.assign(want, 0);
    else std::fill(Slots.begin(), Slots.end(), 0);
    Mask = want - 1;
    Shift = 64 - __builtin_ctzll(want);
    Used = 0;
  }

  size_t Home(State s) const { return static_cast<size_t>((s * 0x9E3779B97F4A7C15ull) >> Shift); }

  // Adds s with value v unless present; true when added.
  bool Insert(State s, uint32_t v) {
    if (2 * (Used + 1) > Slots.size()) Grow();
    for (size_t i = Home(s);; i = (i + 1) & Mask) {
      uint64_t w = Slots[i];
      if (!w) {
        Slots[i] = s | Mark | (uint64_t{v} << ValueShift);
        ++Used;
        return true;
      }
      if ((w & KeyBits) == s) return false;
    }
  }

  // The slot holding s, or null.
  uint64_t* Find(State s) {
    for (size_t i = Home(s);; i = (i + 1) & Mask) {
      uint64_t w = Slots[i];
      if (!w) return nullptr;
      if ((w & KeyBits) == s) return &Slots[i];
    }
  }

  static uint32_t ValueOf(uint64_t w) { return static_cast<uint32_t>(w >> ValueShift); }
  static void SetValue(uint64_t& w, uint32_t v) { w = (w & (KeyBits | Mark)) | (uint64_t{v} << ValueShift); }

  void Grow() {
    std::vector<uint64_t> old;
    old.swap(Slots);
    Slots.assign(old.size() * 2, 0);
    Mask = Slots.size() - 1;
    Shift = 64 - __builtin_ctzll(Slots.size());
    for (uint64_t w : old) {
      if (!w) continue;
      size_t i = Home(w & KeyBits);
      while (Slots[i]) i = (i + 1) & Mask;
      Slots[i] = w;
    }
  }
};

}  // namespace gridtool

namespace gridtool {

// A map from states to their index in a list, for exploring a whole component. The key is
// the state counted in mixed radix (each piece's place a digit), at most 36 bits, so key and
// a 28-bit index share one 64-bit slot.
struct IndexTable {
  static constexpr int IndexBits = 28;
  static constexpr uint64_t IndexMask = (uint64_t{1} << IndexBits) - 1;
  std::vector<uint64_t> Slots;  // (key + 1) << 28 | index; 0 = empty
  uint64_t Mask = 0;
  int Shift = 64;
  size_t Used = 0;

  void Clear(size_t expected) {
    size_t want = 1 << 12;
    while (want < 2 * expected) want <<= 1;
    if (Slots.size() != want) Slots.assign(want, 0);
    else std::fill(Slots.begin(), Slots.end(), 0);
    Mask = want - 1;
    Shift = 64 - __builtin_ctzll(want);
    Used = 0;
  }

  size_t Home(uint64_t key) const { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> Shift); }

  // The index of the state with this key; when absent it is added with index `fresh`.
  uint32_t Intern(uint64_t key, uint32_t fresh, bool& added) {
    if (2 * (Used + 1) > Slots.size()) Grow();
    const uint64_t tag = key + 1;
    for (size_t i = Home(key);; i = (i + 1) & Mask) {
      uint64_t w = Slots[i];
      if ((w >> IndexBits) == tag) {
        added = false;
        return static_cast<uint32_t>(w & IndexMask);
      }
      if (!w) {
        Slots[i] = tag << IndexBits | fresh;
        ++Used;
        added = true;
        return fresh;
      }
    }
  }

  void Grow() {
    std::vector<uint64_t> old;
    old.swap(Slots);
    Slots.assign(old.size() * 2, 0);
    Mask = Slots.size() - 1;
    Shift = 64 - __builtin_ctzll(Slots.size());
    for (uint64_t w : old) {
      if (!w) continue;
      size_t i = Home((w >> IndexBits) - 1);
      while (Slots[i]) i = (i + 1) & Mask;
      Slots[i] = w;
    }
  }
};

}  // namespace gridtool
