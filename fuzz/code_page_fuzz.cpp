// A caller's bytes through the code page layer, in pieces of any size, with and without telnet
// in front: what reaches the UART is what an independent reading of UTF-8 gives (a character
// of code page 437 becomes its byte 80h-FFh, any other character nothing, anything that is not
// valid UTF-8 passes as it is), never more than the UART asked for; with the line asking, the
// first whole cursor-position reply is taken out and nothing else; and the door's bytes
// 20h-FFh, encoded (and escaped by telnet), read back unchanged.
//
// Input: one byte choosing the piece sizes and telnet, then the caller's bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "fuzz/fuzz_machine.h"
#include "host/telnet_session.h"
#include "lines/code_page_line.h"
#include "pc/bios/cp437.h"

namespace {

int64_t Now = 0;
int64_t FuzzClock() { return Now; }

// UTF-8 read by its definition (RFC 3629): the longest valid sequence at each place, or the
// byte as it is.
std::string Reference(const std::string& in) {
  std::string out;
  size_t i = 0;
  while (i < in.size()) {
    uint8_t b = uint8_t(in[i]);
    // Lead bytes: 0xxxxxxx, 110xxxxx, 1110xxxx, 11110xxx (a 10xxxxxx or 11111xxx leads nothing).
    int length = b < 0x80 ? 1 : b < 0xC0 ? 0 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF8 ? 4 : 0;
    char32_t code = b & (length == 4 ? 0x07 : length == 3 ? 0x0F : 0x1F);
    bool valid = length > 1 && i + size_t(length) <= in.size();
    for (int k = 1; valid && k < length; ++k) {
      uint8_t c = uint8_t(in[i + size_t(k)]);
      valid = (c & 0xC0) == 0x80;
      code = code << 6 | (c & 0x3F);
    }
    const char32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};  // shorter forms are overlong
    valid = valid && code >= least[length] && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
    if (!valid) {
      out += char(b);
      ++i;
      continue;
    }
    int cp = pc::UnicodeToCp437(code);
    if (cp >= 0x80) out += char(cp);
    i += size_t(length);
  }
  return out;
}

// The same with the first whole ESC [ row ; column R (one to four digits each) taken out.
std::string WithoutFirstReply(const std::string& in, int& column) {
  column = -1;
  for (size_t at = 0; at < in.size(); ++at) {
    if (in[at] != '\x1b' || at + 1 >= in.size() || in[at + 1] != '[') continue;
    size_t i = at + 2, digits = 0;
    while (i < in.size() && isdigit(uint8_t(in[i])) && digits < 4) ++i, ++digits;
    if (digits == 0 || i >= in.size() || in[i] != ';') continue;
    size_t first = ++i;
    digits = 0;
    while (i < in.size() && isdigit(uint8_t(in[i])) && digits < 4) ++i, ++digits;
    if (digits == 0 || i >= in.size() || in[i] != 'R') continue;
    column = std::stoi(in.substr(first, digits));
    return in.substr(0, at) + in.substr(i + 1);
  }
  return in;
}

// Piece sizes from the choice byte: 1 to 64.
struct Pieces {
  uint8_t Sizes;
  size_t K = 0;
  size_t Next() { return 1 + (Sizes >> (K++ % 4 * 2) & 3) * ((Sizes & 15) + 1); }
};

// The far end: hands over its bytes in pieces, takes what is sent in pieces.
struct FarEnd : pc::SerialLine {
  std::deque<uint8_t> ToLine;
  std::string FromLine;
  Pieces Sizes;
  explicit FarEnd(uint8_t sizes) : Sizes{sizes} {}
  size_t Receive(uint8_t* bytes, uint8_t* errors, size_t max) override {
    size_t n = std::min({max, ToLine.size(), Sizes.Next()});
    for (size_t i = 0; i < n; ++i) {
      bytes[i] = ToLine.front();
      errors[i] = 0;
      ToLine.pop_front();
    }
    return n;
  }
  size_t Send(const uint8_t* bytes, size_t n) override {
    // Sometimes nothing (but not twice running), often part of a character.
    size_t take = Sizes.Next() % 4;
    if (take == 0 && refused_) take = 1;
    refused_ = take == 0;
    n = std::min(n, take);
    FromLine.append(reinterpret_cast<const char*>(bytes), n);
    return n;
  }
  uint8_t ModemInputs() override { return pc::LineDcd; }
  void SetModemControl(bool, bool) override {}

 private:
  bool refused_ = false;
};

// What the UART gets: asks for 1 to 16 at a time until the far end is empty, then once more
// after the hold so that nothing stays held.
std::string ReadAll(lines::CodePageLine& line, FarEnd& far, uint8_t sizes) {
  std::string got;
  Pieces ask{uint8_t(sizes * 7 + 1)};
  uint8_t bytes[16], errors[16];
  for (int quiet = 0; quiet < 3;) {
    size_t max = 1 + ask.Next() % 16;
    size_t n = line.Receive(bytes, errors, max);
    FUZZ_CHECK(n <= max);
    got.append(reinterpret_cast<char*>(bytes), n);
    if (n == 0 && far.ToLine.empty()) {
      ++quiet;
      Now += lines::CursorReplyWindowMicros;  // past every hold, a begun reply's included
    }
  }
  return got;
}

// The caller's bytes as the line's far end hands them over: through a telnet session or not.
std::string CallerData(const std::string& raw, bool telnet, uint8_t sizes) {
  if (!telnet) return raw;
  std::vector<uint8_t> answers;
  host::TelnetSession s(&answers);
  std::string data;
  Pieces pieces{sizes};
  for (size_t at = 0; at < raw.size();) {
    size_t n = std::min(raw.size() - at, pieces.Next());
    std::vector<uint8_t> room(n);
    size_t got = s.Receive(reinterpret_cast<const uint8_t*>(raw.data() + at), n, room.data());
    data.append(reinterpret_cast<char*>(room.data()), got);
    at += n;
  }
  return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t sizes = data[0];
  const bool telnet = sizes & 0x80;
  const std::string raw(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string in = CallerData(raw, telnet, sizes);

  // In: decoded as UTF-8.
  {
    Now = 0;
    FarEnd far(sizes);
    far.ToLine.assign(in.begin(), in.end());
    lines::CodePageLine line(far, true, FuzzClock);
    FUZZ_CHECK(ReadAll(line, far, sizes) == Reference(in));
  }
  // In, the line asking: one reply out, the rest as it came (code page 437: no answer at
  // column 2) or decoded.
  {
    Now = 0;
    FarEnd far(sizes);
    far.ToLine.assign(in.begin(), in.end());
    lines::CodePageLine line(far, false, FuzzClock);
    line.Ask();
    while (!line.Listen()) Now += lines::HoldMicros;
    std::string got = ReadAll(line, far, sizes);
    int column = -1;
    std::string rest = WithoutFirstReply(in, column);
    // UTF-8 only from a reply at column 2, code page 437 only from a reply elsewhere (the first
    // reply); without one in time the line keeps code page 437, as it was given.
    const lines::TerminalAnswer answer = line.Answer();
    FUZZ_CHECK(line.Utf8() == (answer == lines::TerminalAnswer::Utf8));
    if (answer == lines::TerminalAnswer::Utf8) FUZZ_CHECK(column == 2);
    if (answer == lines::TerminalAnswer::Cp437) FUZZ_CHECK(column >= 0 && column != 2);
    if (line.Utf8()) FUZZ_CHECK(got == Reference(rest));
    else FUZZ_CHECK(got == rest);
    while (!line.SendLeft()) {
    }
    FUZZ_CHECK(far.FromLine == std::string(lines::CodePageQuestion) + std::string(lines::CodePageErase));
  }
  // Out and back: the door's bytes 20h-FFh, encoded, escaped and read back.
  {
    std::string door;
    for (char c : raw)
      if (uint8_t(c) >= 0x20) door += c;
    Now = 0;
    FarEnd far(sizes);
    lines::CodePageLine out(far, true, FuzzClock);
    size_t at = 0;
    while (at < door.size()) at += out.Send(reinterpret_cast<const uint8_t*>(door.data() + at), door.size() - at);
    while (!out.SendLeft()) {
    }
    FUZZ_CHECK(at == door.size());
    std::string wire = far.FromLine;
    FUZZ_CHECK(wire.find('\xFF') == std::string::npos);
    if (telnet) {
      std::vector<uint8_t> escaped;
      host::TelnetSession sender(&escaped);
      sender.Send(reinterpret_cast<const uint8_t*>(wire.data()), wire.size());
      wire = CallerData(std::string(escaped.begin(), escaped.end()), true, sizes);
    }
    FarEnd back(sizes);
    back.ToLine.assign(wire.begin(), wire.end());
    lines::CodePageLine in(back, true, FuzzClock);
    FUZZ_CHECK(ReadAll(in, back, sizes) == door);
  }
  return 0;
}
