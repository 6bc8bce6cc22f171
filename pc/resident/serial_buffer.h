// A ring of bytes as a resident serial service keeps them between its callers and a line:
// received bytes with the line-status error bits each arrived with, or bytes queued to send.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc {

struct SerialBuffer {
  std::vector<uint8_t> Bytes, Errors;
  size_t Head = 0;  // the oldest byte
  size_t Count = 0;

  // Empties the ring and gives it a new size.
  void Reset(size_t size) {
    Bytes.assign(size, 0);
    Errors.assign(size, 0);
    Head = Count = 0;
  }
  void Clear() { Head = Count = 0; }
  size_t Size() const { return Bytes.size(); }
  size_t Free() const { return Size() - Count; }
  bool Empty() const { return Count == 0; }
  bool Full() const { return Count == Size(); }

  // Adds a byte at the end; false (and nothing stored) when the ring is full.
  bool Put(uint8_t b, uint8_t errors = 0) {
    if (Full()) return false;
    size_t at = (Head + Count) % Size();
    Bytes[at] = b;
    Errors[at] = errors;
    ++Count;
    return true;
  }
  // The byte i places after the oldest (0 = the oldest); the ring must hold it.
  uint8_t At(size_t i) const { return Bytes[(Head + i) % Size()]; }
  uint8_t ErrorsAt(size_t i) const { return Errors[(Head + i) % Size()]; }
  // Drops the n oldest bytes.
  void Drop(size_t n) {
    if (n > Count) n = Count;
    Head = Size() ? (Head + n) % Size() : 0;
    Count -= n;
  }
  // Takes the oldest byte; the ring must not be empty.
  uint8_t Take(uint8_t* errors = nullptr) {
    uint8_t b = At(0);
    if (errors) *errors = ErrorsAt(0);
    Drop(1);
    return b;
  }
};

}  // namespace pc
