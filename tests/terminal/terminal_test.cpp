// The sysop's console on a real terminal: the probe door (programs/terminal_probe.cpp), and the
// built program, run in a tmux window of their own under the TERM and locale each test names;
// what tmux shows (capture-pane -e) is read back cell by cell with its colours, keys are typed
// with send-keys, and after every way out the terminal's settings (stty -g) and cursor are what
// they were. Skipped where tmux is not installed.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/grid_fixtures.h"
#include "tests/support/slx_terminal.h"
#include "tests/support/tmux_window.h"

namespace {

using tmux_test::HaveTmux;
using tmux_test::Shell;

// A locale that shows Unicode, whatever the test's own.
const std::string Unicode = "LC_ALL=C.UTF-8";

// One cell as tmux shows it: the glyph, the colours in ANSI numbering (8-15 bright; -1 the
// default) and the attributes. A glyph of the alternate character set is given as the one it
// stands for (q as U+2500) and marked.
struct Look {
  char32_t Glyph = ' ';
  int Fg = -1, Bg = -1;
  bool Bold = false, Blink = false, Alternate = false;
};

// The glyphs of the alternate character set that the console uses, by their terminfo letters.
char32_t AlternateGlyph(char32_t letter) {
  static const char letters[] = "lkmjqxtuvwnah0`~,+.-";
  static const char32_t glyphs[] = U"\u250C\u2510\u2514\u2518\u2500\u2502\u251C\u2524\u2534\u252C\u253C"
                                   U"\u2592\u2591\u2588\u25C6\u00B7\u2190\u2192\u2193\u2191";
  const char* at = letter < 0x80 ? std::strchr(letters, int(letter)) : nullptr;
  return at && *at ? glyphs[at - letters] : letter;
}

// Reads capture-pane -e output into rows of cells.
std::vector<std::vector<Look>> ParseCapture(const std::string& text) {
  std::vector<std::vector<Look>> rows(1);
  Look pen;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = uint8_t(text[i]);
    if (c == '\n') {
      rows.emplace_back();
      ++i;
      continue;
    }
    if (c == 0x0E || c == 0x0F) {  // shift out to the alternate set, and back in
      pen.Alternate = c == 0x0E;
      ++i;
      continue;
    }
    if (c == 0x1b && i + 1 < text.size() && text[i + 1] == '[') {
      size_t end = text.find_first_of("ABCDEFGHJKSTfhlmnsu", i + 2);
      if (end == std::string::npos) break;
      if (text[end] == 'm') {
        std::vector<int> params;
        std::stringstream ps(text.substr(i + 2, end - i - 2));
        std::string p;
        while (std::getline(ps, p, ';')) params.push_back(p.empty() ? 0 : std::stoi(p));
        if (params.empty()) params.push_back(0);
        for (size_t k = 0; k < params.size(); ++k) {
          int v = params[k];
          if (v == 0) pen = Look{.Alternate = pen.Alternate};
          else if (v == 1) pen.Bold = true;
          else if (v == 5) pen.Blink = true;
          else if (v == 22) pen.Bold = false;
          else if (v == 25) pen.Blink = false;
          else if (v >= 30 && v <= 37) pen.Fg = v - 30;
          else if (v == 39) pen.Fg = -1;
          else if (v >= 40 && v <= 47) pen.Bg = v - 40;
          else if (v == 49) pen.Bg = -1;
          else if (v >= 90 && v <= 97) pen.Fg = v - 90 + 8;
          else if (v >= 100 && v <= 107) pen.Bg = v - 100 + 8;
          else if ((v == 38 || v == 48) && k + 2 < params.size() && params[k + 1] == 5) {
            (v == 38 ? pen.Fg : pen.Bg) = params[k + 2];
            k += 2;
          }
        }
      }
      i = end + 1;
      continue;
    }
    char32_t u = c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (extra) u = c & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < text.size(); ++k) u = (u << 6) | (uint8_t(text[i + k]) & 0x3F);
    i += 1 + extra;
    Look cell = pen;
    cell.Glyph = pen.Alternate ? AlternateGlyph(u) : u;
    rows.back().push_back(cell);
  }
  return rows;
}

// A colour as the PC numbers it shows as this ANSI colour, bright either as 8-15 or as bold.
bool ShowsColour(const Look& l, int ansi) {
  if (ansi >= 8) return l.Fg == ansi || (l.Fg == ansi - 8 && l.Bold);
  return l.Fg == ansi && !l.Bold;
}

// The probe in a window of the given size on a tmux server of its own; settings are variables
// set for it (such as SLX_CONSOLE=none; a locale that shows Unicode unless they name one).
class TmuxWindow : public tmux_test::Window {
 public:
  TmuxWindow(int columns, int rows, const std::string& term = "", const std::string& settings = Unicode)
      : Window("slx-terminal") {
    Start(settings + " SLX_PROBE_PID=" + Dir().string() + "/pid " + SLX_BUILD_DIR + "/terminal_probe", columns, rows,
          term);
  }
  bool Ready() { return Shows("Keys:"); }
};

// Every test of a TERM first checks that the program really ran under it.
class RealTerminal : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  }
};
std::string TermName(const testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name)
    if (c == '-') c = '_';
  return name;
}

// 16 colours with 256 pairs, and 8 colours with 64 (bright as bold).
TEST_P(RealTerminal, GlyphsAndColours) {
  TmuxWindow w(80, 25, GetParam());
  ASSERT_TRUE(w.Ready()) << w.Screen();
  EXPECT_EQ(w.PaneTerm(), GetParam());
  auto rows = ParseCapture(w.Capture());
  ASSERT_GE(rows.size(), 5u);
  ASSERT_GE(rows[0].size(), 32u);
  ASSERT_GE(rows[3].size(), 27u);
  EXPECT_EQ(rows[0][0].Glyph, U'\u2554');   // C9h
  EXPECT_EQ(rows[0][1].Glyph, U'\u2550');   // CDh
  EXPECT_EQ(rows[0][31].Glyph, U'\u2557');  // BBh
  EXPECT_EQ(rows[2][0].Glyph, U'\u255A');   // C8h
  EXPECT_EQ(rows[2][31].Glyph, U'\u255D');  // BCh
  EXPECT_EQ(rows[1][0].Glyph, U'\u2551');   // BAh
  EXPECT_EQ(rows[1][31].Glyph, U'\u2551');
  // Yellow on blue; bright white on red; light red and light green on black; blinking yellow.
  EXPECT_TRUE(ShowsColour(rows[0][0], 11));
  EXPECT_EQ(rows[0][0].Bg, 4);
  EXPECT_EQ(rows[1][12].Glyph, U'c');
  EXPECT_TRUE(ShowsColour(rows[1][12], 15));
  EXPECT_EQ(rows[1][12].Bg, 1);
  EXPECT_TRUE(ShowsColour(rows[3][0], 9));
  EXPECT_TRUE(ShowsColour(rows[3][4], 10));
  EXPECT_EQ(rows[3][10].Glyph, U'B');
  EXPECT_TRUE(rows[3][10].Blink);
  EXPECT_TRUE(ShowsColour(rows[3][10], 11));
  EXPECT_FALSE(rows[3][16].Blink);
  const char32_t glyphs[] = {U'\u2591', U'\u2592', U'\u2593', U'\u2588', U' ',     U'\u263A',
                             U'\u263B', U'\u2665', U'\u25B2', U' ',      U'\u00E9'};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(rows[3][16 + i].Glyph, glyphs[i]) << i;
  // Grey on black is set as such, not left to the terminal's own colours.
  EXPECT_TRUE(ShowsColour(rows[3][16], 7));
  EXPECT_EQ(rows[3][16].Bg, 0);
}

INSTANTIATE_TEST_SUITE_P(Terminals, RealTerminal,
                         testing::Values("tmux-256color", "screen", "xterm", "xterm-256color", "linux", "ansi"),
                         TermName);

// Keys and the cursor under the TERMs that describe what tmux sends and understands.
class TmuxTerminal : public RealTerminal {};

TEST_P(TmuxTerminal, ExtendedKeysComeAsZeroAndScanCode) {
  TmuxWindow w(80, 25, GetParam());
  ASSERT_TRUE(w.Ready());
  EXPECT_EQ(w.PaneTerm(), GetParam());
  w.Keys("F1 Up NPage Home F10 Enter BSpace Tab Escape C-a x");
  EXPECT_TRUE(w.Shows("Keys: 0 59 0 72 0 81 0 71 0 68 13 8 9 27 1 120")) << w.Screen();
  w.Keys("q");
  ASSERT_TRUE(w.Ended());
  EXPECT_EQ(w.Status(), 0);
}

TEST_P(TmuxTerminal, CursorFollowsTheBiosCursorAndHides) {
  TmuxWindow w(80, 25, GetParam());
  ASSERT_TRUE(w.Ready());
  EXPECT_EQ(w.PaneTerm(), GetParam());
  EXPECT_NE(Shell("stty -g < " + w.Display("#{pane_tty}")), w.SettingsBefore());  // taken while it runs
  w.Keys("x");
  ASSERT_TRUE(w.Shows("Keys: 120"));
  EXPECT_TRUE(w.WaitFor([&] { return w.Display("#{cursor_x} #{cursor_y}") == "9 4"; }))
      << w.Display("#{cursor_x} #{cursor_y}");
  EXPECT_EQ(w.Display("#{cursor_flag}"), "1");
  w.Keys("h");
  EXPECT_TRUE(w.WaitFor([&] { return w.Display("#{cursor_flag}") == "0"; }));
  w.Keys("h");
  EXPECT_TRUE(w.WaitFor([&] { return w.Display("#{cursor_flag}") == "1"; }));
}

INSTANTIATE_TEST_SUITE_P(Terminals, TmuxTerminal, testing::Values("tmux-256color", "screen"), TermName);

// A locale that cannot show Unicode: box drawing and blocks from the alternate character set
// (the double lines as single ones), the rest as its nearest ASCII; the colours as ever. Under
// the TERMs whose alternate set tmux takes as they name it.
class WithoutUnicode : public RealTerminal {};

TEST_P(WithoutUnicode, TheFrameIsDrawnFromTheAlternateSet) {
  TmuxWindow w(80, 25, GetParam(), "LC_ALL=C");
  ASSERT_TRUE(w.Ready()) << w.Screen();
  EXPECT_EQ(w.PaneTerm(), GetParam());
  auto rows = ParseCapture(w.Capture());
  ASSERT_GE(rows.size(), 5u);
  ASSERT_GE(rows[0].size(), 32u);
  ASSERT_GE(rows[3].size(), 27u);
  const struct {
    int Row, Column;
    char32_t Glyph;
  } frame[] = {{0, 0, U'\u250C'}, {0, 1, U'\u2500'}, {0, 30, U'\u2500'}, {0, 31, U'\u2510'},
               {1, 0, U'\u2502'}, {1, 31, U'\u2502'}, {2, 0, U'\u2514'},  {2, 31, U'\u2518'},
               {3, 17, U'\u2592'}};
  for (const auto& f : frame) {
    const Look& l = rows[f.Row][f.Column];
    EXPECT_EQ(l.Glyph, f.Glyph) << f.Row << "," << f.Column;
    EXPECT_TRUE(l.Alternate) << f.Row << "," << f.Column;
  }
  EXPECT_TRUE(ShowsColour(rows[0][0], 11));
  EXPECT_EQ(rows[0][0].Bg, 4);
  EXPECT_EQ(rows[1][2].Glyph, U'B');
  EXPECT_FALSE(rows[1][2].Alternate);
  EXPECT_EQ(rows[3][21].Glyph, U'o');  // 01h
  EXPECT_EQ(rows[3][26].Glyph, U'e');  // 82h
}

INSTANTIATE_TEST_SUITE_P(Terminals, WithoutUnicode, testing::Values("tmux-256color", "xterm"), TermName);

// No console where the cursor cannot be addressed or the type is unknown: one line says why,
// and the program runs headless with the terminal left alone.
TEST(NoConsole, ATerminalThatCannotHoldItIsSaidAndLeftAlone) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  const struct {
    const char* Term;
    const char* Says;
  } cases[] = {{"dumb", "No sysop console: the terminal (dumb) cannot address the cursor"},
               {"no-such-terminal", "No sysop console: the terminal's type is not known"}};
  for (const auto& c : cases) {
    TmuxWindow w(80, 25, c.Term);
    ASSERT_TRUE(w.Started()) << c.Term;
    EXPECT_EQ(w.PaneTerm(), c.Term);
    EXPECT_TRUE(w.Shows(c.Says)) << w.Screen();
    EXPECT_EQ(Shell("stty -g < " + w.Display("#{pane_tty}")), w.SettingsBefore()) << c.Term;
    EXPECT_EQ(w.Display("#{alternate_on}"), "0");
    ASSERT_EQ(kill(w.Pid(), SIGTERM), 0);
    ASSERT_TRUE(w.Ended()) << c.Term;
    EXPECT_EQ(w.Status(), 128 + SIGTERM);
    EXPECT_EQ(w.SettingsAfter(), w.SettingsBefore());
  }
}

// The built program's console: the status line on row 25 in its magenta, and every block of the
// grid in its own colour (PC colours 10, 15, 4 and 14), on 16- and 8-colour terminals alike;
// under a locale without Unicode the board's frame and blocks from the alternate set.
class ProgramConsole : public RealTerminal {};

// A PC colour as ANSI numbers it.
int AnsiColour(int pc) {
  static const int order[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return order[pc & 7] + (pc & 8);
}

// The blocks of the grid played, with their colours.
const struct {
  char Letter;
  int Colour;
} GridBlocks[] = {{'A', 10}, {'B', 15}, {'L', 4}, {'M', 14}};

// A block's letter on the board: between two cells of its body.
const Look* BlockLetter(const std::vector<std::vector<Look>>& rows, char letter) {
  for (int r = 1; r < 19 && r < int(rows.size()); ++r)
    for (int c = 1; c + 1 < 20 && c + 1 < int(rows[r].size()); ++c)
      if (rows[r][c].Glyph == char32_t(letter) && rows[r][c - 1].Glyph == U'\u2592' &&
          rows[r][c + 1].Glyph == U'\u2592')
        return &rows[r][c];
  return nullptr;
}

// The program in a window of the TERM and locale given, in grid 1: what the window shows then.
// The call is ended by SIGTERM when the test is done with it.
struct GridAtTheConsole : slx_terminal::Call {
  GridAtTheConsole(const std::string& locale, const std::string& term) {
    slx_terminal::WriteFile(Path("puz/GRID.DAT"), fixture::GridFile({fixture::ThreeMoveGrid()}));
    slx_terminal::WriteFile(Path("puz/PLAYER.DAT"), fixture::PlayerRecord("Mary", 1, 2));
    Start(locale, term);
  }
  bool InTheGrid() {
    if (!Shows("Your Choice, Mary?")) return false;
    Keys("1 Enter");
    return Shows("Your Command :");
  }
  void End() {
    ASSERT_EQ(kill(Pid(), SIGTERM), 0);
    ASSERT_TRUE(Ended());
    EXPECT_EQ(SettingsAfter(), SettingsBefore());
  }
};

TEST_P(ProgramConsole, StatusLineAndBlocksInTheirColours) {
  GridAtTheConsole call(Unicode, GetParam());
  ASSERT_TRUE(call.InTheGrid()) << call.Screen();
  EXPECT_EQ(call.PaneTerm(), GetParam());
  auto rows = ParseCapture(call.Capture());
  ASSERT_GE(rows.size(), 25u);
  ASSERT_EQ(rows[24].size(), 80u);
  for (int c = 0; c < 80; ++c) ASSERT_EQ(rows[24][c].Bg, AnsiColour(5)) << "row 25, column " << c + 1;
  EXPECT_TRUE(ShowsColour(rows[24][0], AnsiColour(15)));   // the caller's name
  EXPECT_TRUE(ShowsColour(rows[24][36], AnsiColour(11)));  // the program's
  for (const auto& b : GridBlocks) {
    const Look* letter = BlockLetter(rows, b.Letter);
    ASSERT_TRUE(letter) << b.Letter << "\n" << call.Screen();
    EXPECT_TRUE(ShowsColour(*letter, AnsiColour(b.Colour)))
        << b.Letter << ": " << letter->Fg << (letter->Bold ? " bold" : "");
    EXPECT_EQ(letter->Bg, 0) << b.Letter;
  }
  call.End();
}

INSTANTIATE_TEST_SUITE_P(Terminals, ProgramConsole,
                         testing::Values("tmux-256color", "xterm", "screen", "linux", "xterm-256color"), TermName);

TEST(ProgramConsoleWithoutUnicode, TheBoardsFrameAndBlocksAreDrawn) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  GridAtTheConsole call("LC_ALL=C", "xterm");
  ASSERT_TRUE(call.InTheGrid()) << call.Screen();
  auto rows = ParseCapture(call.Capture());
  ASSERT_GE(rows.size(), 20u);
  const struct {
    int Row, Column;
    char32_t Glyph;
  } frame[] = {{0, 0, U'\u250C'},  {0, 1, U'\u2500'},   {0, 19, U'\u2510'}, {1, 0, U'\u2502'},
               {6, 19, U'\u2534'}, {10, 19, U'\u252C'}, {19, 0, U'\u2514'}, {19, 19, U'\u2518'}};
  for (const auto& f : frame) {
    ASSERT_LT(f.Column, int(rows[f.Row].size()));
    const Look& l = rows[f.Row][f.Column];
    EXPECT_EQ(l.Glyph, f.Glyph) << f.Row + 1 << "," << f.Column + 1 << "\n" << call.Screen();
    EXPECT_TRUE(l.Alternate && ShowsColour(l, AnsiColour(9))) << f.Row + 1 << "," << f.Column + 1;
  }
  for (const auto& b : GridBlocks) {
    const Look* letter = BlockLetter(rows, b.Letter);
    ASSERT_TRUE(letter) << b.Letter << "\n" << call.Screen();
    EXPECT_TRUE(ShowsColour(*letter, AnsiColour(b.Colour))) << b.Letter;
  }
  call.End();
}

struct WayOut {
  const char* Name;
  int Signal;  // 0: the "q" key
  int Status;
};
void PrintTo(const WayOut& w, std::ostream* os) { *os << w.Name; }

class HandBack : public testing::TestWithParam<WayOut> {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  }
};

TEST_P(HandBack, TerminalIsAsFoundAfterTheEnd) {
  const WayOut& way = GetParam();
  TmuxWindow w(80, 25);
  ASSERT_TRUE(w.Ready());
  w.Keys("h");  // the cursor hidden while the door runs
  ASSERT_TRUE(w.Shows("Keys: 104"));
  ASSERT_TRUE(w.WaitFor([&] { return w.Display("#{cursor_flag}") == "0"; }));
  if (way.Signal) ASSERT_EQ(kill(w.Pid(), way.Signal), 0);
  else w.Keys("q");
  ASSERT_TRUE(w.Ended());
  EXPECT_EQ(w.Status(), way.Status);
  EXPECT_FALSE(w.SettingsBefore().empty());
  EXPECT_EQ(w.SettingsAfter(), w.SettingsBefore());
  EXPECT_EQ(w.Display("#{cursor_flag}"), "1");
  EXPECT_EQ(w.Display("#{alternate_on}"), "0");
}

INSTANTIATE_TEST_SUITE_P(WaysOut, HandBack,
                         testing::Values(WayOut{"NormalEnd", 0, 0}, WayOut{"Sigterm", SIGTERM, 128 + SIGTERM},
                                         WayOut{"Sighup", SIGHUP, 128 + SIGHUP},
                                         WayOut{"Sigint", SIGINT, 128 + SIGINT},
                                         WayOut{"Segfault", SIGSEGV, 128 + SIGSEGV},
                                         WayOut{"Abort", SIGABRT, 128 + SIGABRT},
                                         WayOut{"Sigquit", SIGQUIT, 128 + SIGQUIT},
                                         WayOut{"Sigpipe", SIGPIPE, 128 + SIGPIPE},
                                         WayOut{"Sigusr1", SIGUSR1, 128 + SIGUSR1},
                                         WayOut{"Sigalrm", SIGALRM, 128 + SIGALRM}),
                         [](const testing::TestParamInfo<WayOut>& info) { return std::string(info.param.Name); });

TEST(HandBackAfterAnError, TheMessageComesAfterTheScreenIsHandedBack) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  TmuxWindow w(80, 25);
  ASSERT_TRUE(w.Ready());
  w.Keys("e");
  ASSERT_TRUE(w.Ended());
  EXPECT_EQ(w.Status(), 5);
  EXPECT_EQ(w.SettingsAfter(), w.SettingsBefore());
  EXPECT_EQ(w.Display("#{alternate_on}"), "0");
  EXPECT_TRUE(w.Shows("Runtime error 5")) << w.Screen();
}

TEST(Headless, NoConsoleLeavesTheTerminalAlone) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  TmuxWindow w(80, 25, "", "SLX_CONSOLE=none");
  ASSERT_TRUE(w.Started());  // past the point where it would have taken the terminal
  std::string tty = w.Display("#{pane_tty}");
  EXPECT_EQ(Shell("stty -g < " + tty), w.SettingsBefore());
  EXPECT_EQ(w.Display("#{alternate_on}"), "0");
  ASSERT_EQ(kill(w.Pid(), SIGTERM), 0);  // ended through the exit chain all the same
  ASSERT_TRUE(w.Ended());
  EXPECT_EQ(w.Status(), 128 + SIGTERM);
  EXPECT_EQ(w.SettingsAfter(), w.SettingsBefore());
}

TEST(SmallTerminal, ShowsWhatFitsAndTheSizeItNeedsThenRedrawsOnResize) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  TmuxWindow w(30, 20);
  ASSERT_TRUE(w.Shows("Needs 80 x 25, this is 30 x 20")) << w.Screen();
  std::string screen = w.Screen();
  EXPECT_NE(screen.find("\u2554"), std::string::npos);  // the box's left end fits,
  EXPECT_EQ(screen.find("\u2557"), std::string::npos);  // its right end (column 32) does not
  w.Resize(80, 25);
  EXPECT_TRUE(w.WaitFor([&] { return w.Screen().find("80 x 25") == std::string::npos; })) << w.Screen();
  EXPECT_TRUE(w.Shows("\u2557"));
  EXPECT_TRUE(w.Shows("Keys:"));
}

}  // namespace
