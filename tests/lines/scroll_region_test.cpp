// The caller's scroll region: what a caller whose screen is taller than the door's 24 rows gets
// around the door's bytes, and that a caller of 24 rows or of a size not known gets the door's
// bytes exactly.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "lines/scroll_region.h"

namespace {

using lines::DoorRegion;
using lines::RegionGivenBack;
using lines::WholeScreenRegion;

// The door's bytes in the pieces given, as a line sends them: the region's bytes where they are
// due, each piece taken in as many parts as Before says.
std::string Through(lines::ScrollRegion& r, const std::vector<std::string>& pieces) {
  std::string out;
  for (const std::string& piece : pieces) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(piece.data());
    size_t at = 0;
    while (at < piece.size()) {
      size_t k = r.Before(bytes + at, piece.size() - at);
      EXPECT_GT(k, 0u);
      out.append(piece, at, k);
      r.Took(bytes + at, k);
      at += k;
      if (!r.Due().empty()) {
        out += r.Due();
        r.Sent();
      }
    }
  }
  return out;
}

const std::string Clear = "\x1b[2J";
const std::string Region = std::string(DoorRegion);

TEST(ScrollRegion, ACallerTallerThanTheDoorsWindowGetsTheRegionAfterTheNextClear) {
  struct Case {
    const char* What;
    std::function<void(lines::ScrollRegion&)> Told;
    std::vector<std::string> Door;
    std::string Out;
    std::string_view GiveBack;
  };
  const std::string page = "A" + Clear + "\x1b[1;30HB\r\n" + Clear + "C";
  const Case cases[] = {
      {"size not known", [](lines::ScrollRegion&) {}, {page}, page, ""},
      {"24 rows", [](lines::ScrollRegion& r) { r.ScreenRows(24); }, {page}, page, ""},
      {"fewer rows", [](lines::ScrollRegion& r) { r.ScreenRows(20); }, {page}, page, ""},
      {"25 rows: once, after the first clear", [](lines::ScrollRegion& r) { r.ScreenRows(25); }, {page},
       "A" + Clear + Region + "\x1b[1;30HB\r\n" + Clear + "C", RegionGivenBack},
      {"50 rows, the clear in pieces", [](lines::ScrollRegion& r) { r.ScreenRows(50); },
       {"A\x1b", "[", "2", "J", "B"}, "A" + Clear + Region + "B", RegionGivenBack},
      {"a cursor report from row 25", [](lines::ScrollRegion& r) { r.RowSeen(25); }, {page},
       "A" + Clear + Region + "\x1b[1;30HB\r\n" + Clear + "C", RegionGivenBack},
      {"a cursor report from row 24", [](lines::ScrollRegion& r) { r.RowSeen(24); }, {page}, page, ""},
      {"25 rows, then a size not known", [](lines::ScrollRegion& r) { r.ScreenRows(25); r.ScreenRows(0); },
       {"A" + Clear}, "A" + Clear + Region, RegionGivenBack},
      {"25 rows, then 24 before any clear", [](lines::ScrollRegion& r) { r.ScreenRows(25); r.ScreenRows(24); },
       {page}, page, ""},
      {"other sequences are no clear", [](lines::ScrollRegion& r) { r.ScreenRows(25); },
       {"\x1b[0J\x1b[2K\x1b[22J\x1b[\x1b[2J"}, "\x1b[0J\x1b[2K\x1b[22J\x1b[" + Clear + Region, RegionGivenBack},
  };
  for (const Case& c : cases) {
    lines::ScrollRegion r;
    c.Told(r);
    EXPECT_EQ(Through(r, c.Door), c.Out) << c.What;
    EXPECT_EQ(r.GiveBack(), c.GiveBack) << c.What;
  }
}

TEST(ScrollRegion, ATerminalTellingItsSizeAgainGetsTheRegionAgainOrTheWholeScreen) {
  lines::ScrollRegion r;
  r.ScreenRows(25);
  EXPECT_EQ(Through(r, {Clear + "a"}), Clear + Region + "a");
  // Its window grew: it may have reset its region.
  r.ScreenRows(30);
  EXPECT_EQ(Through(r, {"b" + Clear}), "b" + Clear + Region);
  // Down to 24 rows: the whole screen scrolls again, and nothing is left to give back.
  r.ScreenRows(24);
  EXPECT_EQ(Through(r, {Clear + "c" + Clear}), Clear + std::string(WholeScreenRegion) + "c" + Clear);
  EXPECT_EQ(r.GiveBack(), "");
}

}  // namespace
