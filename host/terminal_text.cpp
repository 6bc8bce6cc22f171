/*
 * Splits text into pieces and classifies each as control or not, using a strict UTF-8 decoder that
 * the validity check shares. A byte that starts no valid character becomes a piece of its own, so
 * a scan always advances and resumes at the next byte. Callers must pass a position inside the
 * text.
 */
#include "host/terminal_text.h"

#include <cstdint>

namespace host {

namespace {

// The length of the UTF-8 character at (2 to 4 bytes, no overlong form, no surrogate, at most
// U+10FFFF) and its code point; 0 when none starts there.
size_t Utf8CharacterAt(std::string_view text, size_t at, char32_t& code) {
  const uint8_t lead = uint8_t(text[at]);
  const size_t n = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  if (n == 0) return 0;
  const char32_t min = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
  // Keeps the lead byte's payload bits: the mask is 1Fh, 0Fh or 07h for 2, 3 or 4 bytes.
  code = lead & (0x7F >> n);
  if (text.size() - at < n) return 0;
  for (size_t i = 1; i < n; ++i) {
    const uint8_t b = uint8_t(text[at + i]);
    if ((b & 0xC0) != 0x80) return 0;
    code = code << 6 | (b & 0x3F);
  }
  // E0h 80h 80h decodes to 0, below 800h, so it is refused as overlong.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

TextPiece TextPieceAt(std::string_view text, size_t at) {
  const uint8_t b = uint8_t(text[at]);
  if (b < 0x80) return {1, b < 0x20 || b == 0x7F};
  char32_t code = 0;
  if (size_t n = Utf8CharacterAt(text, at, code)) return {n, code <= 0x9F};
  return {1, b <= 0x9F};
}

std::string ControlsBlanked(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const TextPiece p = TextPieceAt(text, at);
    // A control becomes one blank whatever its length: C2h 9Bh shrinks to a single space.
    if (p.Control) out += ' ';
    else out.append(text.substr(at, p.Length));
    at += p.Length;
  }
  return out;
}

bool IsUtf8(std::string_view text) {
  char32_t code;
  for (size_t at = 0; at < text.size();) {
    if (uint8_t(text[at]) < 0x80) {
      ++at;
      continue;
    }
    const size_t n = Utf8CharacterAt(text, at, code);
    if (n == 0) return false;
    at += n;
  }
  return true;
}

}  // namespace host
