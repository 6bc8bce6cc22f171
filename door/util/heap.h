// Heap blocks. Running out of heap memory is never fatal here: the caller gets false and a
// null pointer and decides.
#pragma once
#include <cstdint>

#include "pc/runtime/runtime.h"

namespace door {

template <class T>
bool AllocBlock(T*& p, uint16_t size) {
  p = static_cast<T*>(pc::GetMem(size));
  return p != nullptr;
}

template <class T>
void FreeBlock(T*& p, uint16_t size) {
  if (!p) return;
  pc::FreeMem(p, size);
  p = nullptr;
}

}  // namespace door
