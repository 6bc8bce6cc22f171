/*
 * Checks a log by cutting recognised pieces off the front of each line until only the handle and
 * message remain. CheckLog splits the text at CR LF and counts each piece under its ending or as
 * broken, as ReadLogLine decides. The message is matched from the end of the line, since the
 * handle before it is free text.
 */
#include "bench/soak/log_check.h"

#include <cctype>

namespace soak {

namespace {

// In the order of Ending: the enum's value is the index here, and ReadLogLine turns the index back
// into an Ending.
const char* const Messages[Endings] = {
    "Carrier Dropped, returning to BBS.",
    "(*** Time limit exceeded ***)",
    "Keyboard Timeout!",
    "Aborted Port!",
    "**** Async Error :",
    "**** Kicked off by Sysop ****!",
    "Failed To PutChar!",
    "Async Structure was NOT initialized properly!",
};

const char* const Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Takes the digits of a field of exactly n digits at most max.
bool Digits(std::string_view& s, size_t n, int max) {
  // With n = 2 and max = 31, "31" passes and "32" fails. A value over max has already been cut off
  // s, so the caller must give up on the line.
  if (s.size() < n) return false;
  int v = 0;
  for (size_t i = 0; i < n; ++i) {
    if (!isdigit(uint8_t(s[i]))) return false;
    v = v * 10 + (s[i] - '0');
  }
  s.remove_prefix(n);
  return v <= max;
}

bool Take(std::string_view& s, std::string_view what) {
  if (s.substr(0, what.size()) != what) return false;
  s.remove_prefix(what.size());
  return true;
}

}  // namespace

const char* EndingMessage(Ending e) { return Messages[size_t(e)]; }

bool ReadLogLine(std::string_view s, Ending& e) {
  if (!Take(s, "> ") || !Digits(s, 2, 31) || !Take(s, "-")) return false;
  bool month = false;
  // Once a month has matched, the short circuit keeps Take from cutting a second name off the
  // line.
  for (const char* m : Months) month = month || Take(s, m);
  if (!month || !Take(s, " ") || !Digits(s, 2, 23) || !Take(s, ":") || !Digits(s, 2, 59) || !Take(s, ":") ||
      !Digits(s, 2, 59) || !Take(s, " SLX Node "))
    return false;
  size_t digits = 0;
  while (digits < s.size() && isdigit(uint8_t(s[digits]))) ++digits;
  if (digits == 0 || digits > 5) return false;
  s.remove_prefix(digits);
  if (!Take(s, " ")) return false;
  // The handle (any printable text), then the message at the end.
  for (size_t i = 0; i < Endings; ++i) {
    const std::string_view m = Messages[i];
    // This message is followed by a number, so it cannot be matched as a suffix: what follows its
    // last occurrence must be one to five digits.
    if (Ending(i) == Ending::AsyncError) {
      size_t at = s.rfind(m);
      if (at == std::string_view::npos) continue;
      std::string_view number = s.substr(at + m.size());
      if (number.empty() || number.size() > 5 || number.find_first_not_of("0123456789") != std::string_view::npos) continue;
      s = s.substr(0, at);
    } else if (s.size() >= m.size() && s.substr(s.size() - m.size()) == m) {
      s.remove_suffix(m.size());
    } else {
      continue;
    }
    // The handle: at most the door's 40 characters, printable, and not the start of another
    // line run into this one.
    if (s.empty() || s.back() != ' ' || s.size() > 41 || s.find(" SLX Node ") != std::string_view::npos) return false;
    // Only control characters and 7Fh are refused; bytes from 80h up pass.
    for (char c : s)
      if (uint8_t(c) < 0x20 || c == 0x7f) return false;
    e = Ending(i);
    return true;
  }
  return false;
}

LogFigures CheckLog(std::string_view text) {
  LogFigures f;
  while (!text.empty()) {
    // A last piece without CR LF counts as broken even if its text is whole, and so does an empty
    // line.
    size_t end = text.find("\r\n");
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 2);
    Ending e;
    if (end != std::string_view::npos && ReadLogLine(line, e)) {
      ++f.Lines;
      ++f.ByEnding[size_t(e)];
      continue;
    }
    ++f.BrokenCount;
    if (f.Broken.size() < 5) {
      std::string quoted;
      for (char c : line.substr(0, 120)) quoted += uint8_t(c) < 0x20 ? '.' : c;
      f.Broken.push_back("\"" + quoted + (line.size() > 120 ? "...\"" : "\"") +
                         (end == std::string_view::npos ? " (no CR LF)" : ""));
    }
  }
  return f;
}

}  // namespace soak
