// The caller's screen taller than the door's text window. The door writes rows 1-24 (row 25 is
// the sysop's status line, never sent) and counts on the caller's screen scrolling at row 24, as
// a screen of 24 rows does: its third help page writes each line at row 24 after a line feed
// there. A screen of 25 rows or more would not scroll there, and each line would overwrite the
// last. So once the line knows the caller's screen is taller (the terminal told its size, or a
// cursor report came from below row 24), the caller gets a scroll region of rows 1-24; a
// caller known to have 24 rows or fewer, or whose size is not known, gets nothing: its bytes stay
// exactly the door's.
//
// The region is set right after the door's next clear screen (ESC [ 2 J), where setting it,
// which homes the cursor, changes nothing: the door positions every line after a clear, and an
// ANSI-BBS terminal homes the cursor there anyway. Cursor moves below row 24 stay absolute, and
// ESC [ 2 J still clears the whole screen. At the end of the call the whole screen scrolls
// again, the cursor kept where it is (saved, region reset, restored). Pure code: bytes in, how
// many go before the region's bytes out.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lines {

// The rows of the door's text window.
constexpr int DoorRows = 24;
constexpr std::string_view DoorRegion = "\x1b[1;24r";
constexpr std::string_view WholeScreenRegion = "\x1b[r";
constexpr std::string_view RegionGivenBack = "\x1b" "7\x1b[r\x1b" "8";

class ScrollRegion {
 public:
  // The caller's terminal told its screen's rows (0: not known).
  void ScreenRows(int rows);
  // A cursor report came from this row: the screen has at least so many.
  void RowSeen(int row);

  // A change of region waits, or its bytes are due: the door's bytes are to be looked at.
  bool Active() const { return Waiting() || due_; }
  // Of the door's next n bytes, how many go out before the region's bytes are due: up to the
  // end of the first clear screen among them while a change of region waits, else all n.
  size_t Before(const uint8_t* bytes, size_t n) const;
  // The door's bytes that went out (a prefix of what Before was asked about).
  void Took(const uint8_t* bytes, size_t n);
  // The region's bytes due now (after a clear screen that went out), empty when none.
  std::string_view Due() const { return due_ && Waiting() ? Wanted() : std::string_view(); }
  // They went out.
  void Sent();
  // What gives the caller back a whole screen that scrolls: empty unless a region is set.
  std::string_view GiveBack() const { return set_ ? RegionGivenBack : std::string_view(); }

 private:
  std::string_view Wanted() const { return want_ ? DoorRegion : WholeScreenRegion; }
  bool Waiting() const { return want_ != set_ || unsure_; }
  // How far ESC [ 2 J has come (0-3) after the state at, and the byte b.
  static int Matched(int at, uint8_t b);

  bool want_ = false;    // the caller's screen is taller than the door's window
  bool set_ = false;     // the caller has the region now
  bool unsure_ = false;  // the terminal told a size again: it may have reset its region
  bool due_ = false;     // a clear screen went out: the region's bytes are next
  int matched_ = 0;
};

}  // namespace lines
