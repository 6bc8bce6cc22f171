/*
 * Builds the table of running calls in two steps. ListCalls goes through the directory's nodes,
 * sets aside those whose call has ended, and asks each other one in turn over a short connection
 * of its own. ListingText then turns the result into text without further contact with the calls,
 * measuring all rows before it pads any. A call that gives no answer keeps its row, so it is not
 * mistaken for an absent one.
 */
#include "programs/slx-console/listing.h"

#include <unistd.h>

#include <algorithm>
#include <ctime>

#include "host/console_directory.h"
#include "host/console_protocol.h"
#include "host/settings.h"
#include "programs/slx-console/connection.h"

namespace console {

namespace {

// How long a call has to answer: it answers when it next waits, which a call does within
// moments unless it is stopped.
constexpr int AnswerMs = 2000;

// Every failure returns the same record, with the node set and Answered still false; the other
// fields are filled only from an Info message.
CallInfo AskCall(const ConsoleDirectory& dir, const host::ConsoleNode& node) {
  CallInfo info;
  info.Node = node;
  std::string error;
  int fd = ConnectToNode(dir, node, error);
  if (fd < 0) return info;
  std::string in, text;
  host::ShownScreen shown;
  host::CallMessage kind;
  int code;
  if (SendAll(fd, std::string(1, host::console_message::List)) &&
      NextMessage(fd, in, shown, kind, code, text, AnswerMs) && kind == host::CallMessage::Info) {
    info.Answered = true;
    info.Caller = host::InfoField(text, "caller");
    info.Line = host::InfoField(text, "line");
    info.Status = host::InfoField(text, "status");
    info.Since = std::atoll(host::InfoField(text, "since").c_str());
    info.Watched = host::InfoField(text, "watched") == "yes";
  }
  ::close(fd);
  return info;
}

// A status line read at a glance: its long runs of blanks as two.
std::string Squeezed(const std::string& s) {
  std::string out;
  size_t blanks = 0;
  for (char c : s) {
    // Counts the current run of blanks and starts again at any other character, so a run of five
    // keeps its first two and single blanks stay.
    blanks = c == ' ' ? blanks + 1 : 0;
    if (blanks <= 2) out += c;
  }
  return out;
}

std::string StartText(int64_t since, int64_t now) {
  time_t t = time_t(since), n = time_t(now);
  tm start{}, today{};
  localtime_r(&t, &start);
  localtime_r(&n, &today);
  char buf[32];
  // The day of the year alone would match the same date in another year, so the year is compared
  // too. Both are local time.
  bool sameDay = start.tm_year == today.tm_year && start.tm_yday == today.tm_yday;
  std::strftime(buf, sizeof buf, sameDay ? "%H:%M:%S" : "%d %b %H:%M", &start);
  return buf;
}

// Columns as wide as their widest entry (UTF-8 counted in characters).
size_t Width(const std::string& s) {
  // Skips UTF-8 continuation bytes (10xxxxxx): a two-byte letter counts as one column.
  return size_t(std::count_if(s.begin(), s.end(), [](char c) { return (uint8_t(c) & 0xC0) != 0x80; }));
}

}  // namespace

Listing ListCalls(const ConsoleDirectory& dir) {
  Listing l;
  for (const host::ConsoleNode& node : host::ConsoleNodes(dir.Path)) {
    bool socketRemoved = false;
    if (host::CleanUpEndedConsole(dir.Path, node, &socketRemoved)) {
      // Only a node whose socket was really removed is reported; other ended ones are left out
      // silently.
      if (socketRemoved) l.Ended.push_back(node);
      continue;
    }
    l.Calls.push_back(AskCall(dir, node));
  }
  return l;
}

std::string ListingText(const Listing& l, const std::string& dir, int64_t now) {
  std::string out;
  if (l.Calls.empty()) {
    out = "No calls in " + host::Quoted(dir) + ".\n";
  } else {
    std::vector<std::vector<std::string>> rows = {{"NODE", "CALLER", "LINE", "SINCE", "STATUS LINE"}};
    bool watched = false;
    for (const CallInfo& c : l.Calls) {
      std::string node = host::NodeText(c.Node) + (c.Watched ? "*" : "");
      watched = watched || c.Watched;
      // Each row needs five cells, like the heading, because the widths are indexed by cell.
      if (!c.Answered) rows.push_back({node, "", "", "", "(does not answer)"});
      else rows.push_back({node, c.Caller.empty() ? "-" : c.Caller, c.Line, StartText(c.Since, now), Squeezed(c.Status)});
    }
    std::vector<size_t> widths(5, 0);
    for (const auto& r : rows)
      for (size_t i = 0; i < r.size(); ++i) widths[i] = std::max(widths[i], Width(r[i]));
    for (const auto& r : rows) {
      std::string line;
      for (size_t i = 0; i < r.size(); ++i) {
        line += r[i];
        // The width is the column's maximum, so the subtraction cannot go below zero. Under NODE,
        // 4 wide if nothing is wider, "2" gets 3 + 2 blanks. The last column gets none.
        if (i + 1 < r.size()) line += std::string(widths[i] - Width(r[i]) + 2, ' ');
      }
      while (!line.empty() && line.back() == ' ') line.pop_back();
      out += line + "\n";
    }
    if (watched) out += "* a console is attached\n";
  }
  for (const host::ConsoleNode& node : l.Ended)
    out += "Node " + host::NodeText(node) + ": its call has ended without closing its console; removed.\n";
  return out;
}

}  // namespace console
