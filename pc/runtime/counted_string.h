// CountedString<N>: a count byte followed by up to N 8-bit characters (code page 437),
// the form of every text of the program in memory and on disk. Assigning a longer text cuts it.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace pc {

template <int N>
struct CountedString {
  static_assert(N >= 1 && N <= 255, "a count byte holds at most 255");
  uint8_t Count = 0;
  char Chars[N] = {};

  CountedString() = default;
  CountedString(std::string_view s) { Assign(s); }
  CountedString(const char* s) { Assign(s); }
  template <int M>
  CountedString(const CountedString<M>& o) { Assign(o.View()); }

  CountedString& operator=(std::string_view s) { Assign(s); return *this; }
  CountedString& operator=(const char* s) { Assign(s); return *this; }
  template <int M>
  CountedString& operator=(const CountedString<M>& o) { Assign(o.View()); return *this; }

  void Assign(std::string_view s) {
    size_t n = std::min<size_t>(s.size(), N);
    if (n) std::memmove(Chars, s.data(), n);  // an empty view may have no data at all
    Count = static_cast<uint8_t>(n);
  }
  static constexpr int Capacity() { return N; }
  // A count byte read from a file may exceed the field; the text never reaches past it.
  int Length() const { return Count <= N ? Count : N; }
  bool Empty() const { return Count == 0; }
  std::string_view View() const { return {Chars, size_t(Length())}; }
  std::string Str() const { return std::string(View()); }
  operator std::string_view() const { return View(); }
  // 1-based access as the program indexes its texts.
  char& operator[](int i) { return Chars[i - 1]; }
  char operator[](int i) const { return Chars[i - 1]; }
  // Appends as far as the capacity allows.
  CountedString& operator+=(std::string_view s) {
    int have = Length();
    size_t n = std::min<size_t>(s.size(), size_t(N - have));
    if (n) std::memmove(Chars + have, s.data(), n);
    Count = static_cast<uint8_t>(have + n);
    return *this;
  }
  CountedString& operator+=(char c) {
    int have = Length();
    if (have < N) {
      Chars[have] = c;
      Count = static_cast<uint8_t>(have + 1);
    }
    return *this;
  }
  void SetLength(int n) { Count = static_cast<uint8_t>(std::clamp(n, 0, N)); }
  friend bool operator==(const CountedString& a, std::string_view b) { return a.View() == b; }
};

}  // namespace pc
