// Real calls for every way a BBS hands a caller over: build/slx, or build/slx-door where the BBS
// writes a drop file, as a real process, across the endpoint (listen:, an inherited socket,
// tcp:, stdio, a pty), telnet or not, the code page (none, ,utf8, ,detect), the caller's
// terminal (answering as UTF-8 or as code page 437, never answering, answering late) and the
// sysop's console (none, or on a pty). The caller's terminal is libvterm at 80 x 25; the
// program's own screen is its video memory, read out of the process; a console on a pty is read
// through libvterm as well. Each cell is one test: the menu, Backspace at the menu, grid 1's
// board, Backspace at its prompt, a move, with a console the chat and Backspace in it, then the
// caller hangs up and the call ends with its log line and exit code 0. A cell that cannot be
// is skipped with the reason, by name.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/real_calls/console_pty.h"
#include "tests/real_calls/program_screen.h"
#include "tests/support/far_end.h"
#include "tests/support/slx_process.h"

namespace {

namespace fs = std::filesystem;
using far_end::Answers;
using far_end::FarEnd;
using slx_process::Program;

enum class Endpoint { Listen, Socket, Tcp, Stdio, Pty };
enum class CodePage { None, Utf8, Detect };
enum class Terminal { Utf8, Cp437, Silent, Late };

struct Cell {
  Endpoint Line;
  bool Telnet;
  CodePage Page;
  Terminal Caller;
  bool Console;
};

// The cell's name, which ends its ctest name (listen_telnet_detect_late_console), so that
// `ctest -R` picks cells by what they are and a name stays the cell's when cells are added.
std::string Name(const Cell& c) {
  static const char* lines[] = {"listen", "fd", "tcp", "stdio", "pty"};
  static const char* pages[] = {"none", "utf8", "detect"};
  static const char* callers[] = {"utf8", "cp437", "silent", "late"};
  return std::string(lines[int(c.Line)]) + (c.Telnet ? "_telnet_" : "_raw_") + pages[int(c.Page)] + "_" +
         callers[int(c.Caller)] + (c.Console ? "_console" : "_headless");
}
// A failure names the cell by this.
void PrintTo(const Cell& c, std::ostream* o) { *o << Name(c); }

// Why a cell cannot be; empty when it can.
std::string WhyNot(const Cell& c) {
  if (c.Line == Endpoint::Pty && c.Telnet) return "a pty carries no telnet: whoever made the pty speaks it";
  if (c.Line == Endpoint::Stdio && c.Console) return "the caller on stdin and stdout leaves no terminal for a console";
  if (c.Page == CodePage::None && c.Caller == Terminal::Utf8)
    return "a line without ,utf8 or ,detect sends code page 437, which a UTF-8 terminal does not show";
  if (c.Page == CodePage::Utf8 && c.Caller == Terminal::Cp437)
    return "a ,utf8 line sends UTF-8, which a code page 437 terminal does not show";
  return "";
}

std::vector<Cell> AllCells() {
  std::vector<Cell> cells;
  for (Endpoint line : {Endpoint::Listen, Endpoint::Socket, Endpoint::Tcp, Endpoint::Stdio, Endpoint::Pty})
    for (bool telnet : {false, true})
      for (CodePage page : {CodePage::None, CodePage::Utf8, CodePage::Detect})
        for (Terminal caller : {Terminal::Utf8, Terminal::Cp437, Terminal::Silent, Terminal::Late})
          for (bool console : {false, true}) cells.push_back({line, telnet, page, caller, console});
  return cells;
}

// What the terminal shows: a terminal that does not answer shows what the line gives it then.
sim::Charset CharsetOf(const Cell& c) {
  if (c.Caller == Terminal::Utf8) return sim::Charset::Utf8;
  if (c.Caller == Terminal::Cp437) return sim::Charset::Cp437;
  return c.Page == CodePage::Utf8 ? sim::Charset::Utf8 : sim::Charset::Cp437;
}

Answers AnswersOf(const Cell& c) {
  return c.Caller == Terminal::Silent ? Answers::Never : c.Caller == Terminal::Late ? Answers::Late : Answers::AtOnce;
}

// What the program says on stderr of the question, with ,detect (a terminal ends the line with
// its own line end).
std::string AnswerSaid(const Cell& c) {
  if (c.Caller == Terminal::Utf8) return "SLX_COM1: the caller's terminal takes UTF-8";
  if (c.Caller == Terminal::Cp437) return "SLX_COM1: the caller's terminal takes code page 437";
  return "SLX_COM1: the caller's terminal did not answer: code page 437";
}

constexpr double Wait = 10;  // seconds: the longest any step of a call may take to show

const bool IgnoreSigpipe = [] {
  signal(SIGPIPE, SIG_IGN);  // a write to a caller's line the program has closed fails instead
  return true;
}();

// A listening socket of the test's on the loopback (for tcp:), its port.
int ListenLoopback(uint16_t& port) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(s, 1) != 0) return -1;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return s;
}

int AcceptWithin(int listener, double seconds) {
  pollfd p{listener, POLLIN, 0};
  if (poll(&p, 1, int(seconds * 1000)) <= 0) return -1;
  return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

// One call of a cell: the program started as the cell says, the caller's end of its line, the
// console when there is one.
class RealCall {
 public:
  explicit RealCall(const Cell& c) : cell_(c) {}
  ~RealCall() {
    for (int fd : {caller_, err_, listener_})
      if (fd >= 0) close(fd);
  }

  // Starts the program and connects the caller; false (with the reason) when that fails.
  bool Start(std::string& why) {
    if (cell_.Console && !console_.Open()) return (why = "no pty for the console"), false;
    std::string page = cell_.Page == CodePage::Utf8 ? ",utf8" : cell_.Page == CodePage::Detect ? ",detect" : "";
    std::string telnet = cell_.Telnet ? ",telnet" : "";
    // The launcher's options. Its cells start with SLX_COM1 set to nothing (no UART): the line
    // the call has is the one the launcher sets.
    std::vector<std::string> options = {"--door", slx_.Door().string()};
    if (cell_.Page == CodePage::Utf8) options.push_back("--utf8");
    if (cell_.Page == CodePage::Detect) options.push_back("--detect");
    slx_process::Descriptors fds;
    int err[2] = {-1, -1};
    if (cell_.Console) {
      fds.In = fds.Out = fds.Err = console_.Slave();
      slx_.WithConsole();
      slx_.Set("TERM", console_pty::Term);
      slx_.Set("LC_ALL", "C.UTF-8");
    } else {
      if (pipe(err) != 0) return (why = "no pipe"), false;
      fds.Err = err[1];
      err_ = err[0];
    }
    int sv[2] = {-1, -1};
    const bool socketPair = cell_.Line == Endpoint::Socket || cell_.Line == Endpoint::Stdio;
    if (socketPair && socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return (why = "no socketpair"), false;
    uint16_t port = 0;
    switch (cell_.Line) {
      case Endpoint::Listen:
        port = slx_process::FreePort();
        slx_.Start("listen:127.0.0.1:" + std::to_string(port) + telnet + page, fds);
        break;
      case Endpoint::Socket:
        // A socket-door BBS: DOOR32.SYS names the socket (comm type 2 speaks telnet).
        WriteDrop("DOOR32.SYS", {"2", "3", "38400", "Test BBS", "0", "Mary", "Mary", "20", "60", "1", "1"});
        if (!cell_.Telnet) options.push_back("--no-telnet");
        options.push_back(Drop("DOOR32.SYS"));
        fds.Fd3 = sv[1];
        slx_.StartDoor("", options, fds);
        break;
      case Endpoint::Tcp:
      case Endpoint::Stdio: {
        // A BBS that writes DOOR.SYS for COM1 and gives the door its line by --line.
        std::vector<std::string> doorSys(52, "0");
        doorSys[0] = "COM1:";
        doorSys[1] = "28800";
        doorSys[3] = "1";
        doorSys[4] = "38400";
        doorSys[9] = "Mary";
        doorSys[18] = "60";
        doorSys[19] = "GR";
        doorSys[34] = "Joe Sysop";
        WriteDrop("DOOR.SYS", doorSys);
        std::string line = "stdio";
        if (cell_.Line == Endpoint::Tcp) {
          listener_ = ListenLoopback(port);
          if (listener_ < 0) return (why = "no listening socket"), false;
          line = "tcp:127.0.0.1:" + std::to_string(port);
        } else {
          fds.In = fds.Out = sv[1];
        }
        options.insert(options.end(), {"--line", line + telnet, Drop("DOOR.SYS")});
        slx_.StartDoor("", options, fds);
        break;
      }
      case Endpoint::Pty:
        if (!pty_.Open()) return (why = "no pty for the caller"), false;
        slx_.Start(std::string(pty_.Name) + page, fds);
        break;
    }
    if (err[1] >= 0) close(err[1]);
    if (sv[1] >= 0) close(sv[1]);
    if (cell_.Console) console_.Started();
    switch (cell_.Line) {
      case Endpoint::Listen: caller_ = far_end::ConnectLoopback(port, Wait); break;
      case Endpoint::Socket:
      case Endpoint::Stdio: caller_ = sv[0]; break;
      case Endpoint::Tcp: caller_ = AcceptWithin(listener_, Wait); break;
      case Endpoint::Pty:
        caller_ = pty_.Master;
        pty_.Master = -1;
        break;
    }
    if (caller_ < 0) return (why = "the caller could not connect"), false;
    far_ = std::make_unique<FarEnd>(caller_, cell_.Telnet, CharsetOf(cell_), AnswersOf(cell_));
    return true;
  }

  FarEnd& Far() { return *far_; }
  console_pty::Console& Console() { return console_; }
  Program& Slx() { return slx_; }

  // Looks, after what came on the line (and on the console), until done says so; false when it
  // has not within the wait.
  bool Until(const std::function<bool()>& done) {
    auto until = far_end::Clock::now() + std::chrono::duration<double>(Wait);
    do {
      far_->Pump();
      if (cell_.Console) console_.Update();
      if (done()) return true;
      pollfd p{caller_, POLLIN, 0};
      poll(&p, 1, 5);
    } while (far_end::Clock::now() < until);
    return false;
  }

  // Waits until the caller's rows 1-24 equal the program's screen (and the console's rows 1-25
  // do, with a console); what still differs otherwise. chat: the chat's help line (row 23) is
  // the caller's alone.
  std::string Same(bool chat = false) {
    std::string diffs;
    Until([&] {
      if (!program_screen::Read(slx_.Pid())) {
        diffs = "the program's screen cannot be read\n";
        return false;
      }
      const sim::CallerScreen& caller = far_->Terminal();
      diffs = chat ? sim::CompareScreens(caller, 1, 22) + sim::CompareScreens(caller, 24, 24, false)
                   : sim::CompareScreens(caller, 1, 24);
      if (cell_.Console) {
        std::string console = sim::CompareScreens(console_.Screen(), 1, 25);
        if (!console.empty()) diffs += "--- the console differs:\n" + console;
      }
      return diffs.empty();
    });
    return diffs;
  }

  // Waits until the program's screen shows the text (or no longer does).
  bool ProgramShows(const std::string& text, bool shows = true) {
    return Until([&] {
      return program_screen::Read(slx_.Pid()) && (sim::ScreenDump().find(text) != std::string::npos) == shows;
    });
  }

  // Waits until the caller's terminal shows what the test looks for.
  bool CallerShows(const std::function<bool(FarEnd&)>& shows) {
    return Until([&] { return shows(*far_); });
  }

  // Lets a terminal that answers late answer, if it was asked.
  bool LateAnswerGone() {
    return cell_.Caller != Terminal::Late || Until([&] { return !far_->Asked() || far_->AnsweredLate(); });
  }

  // The caller hangs up.
  void HangUp() {
    far_.reset();
    close(caller_);
    caller_ = -1;
  }
  // What the program said on stderr (headless; with a console, what came there after its end).
  std::string Said() {
    if (cell_.Console) {
      console_.Update();
      return console_.Fed();
    }
    return lines_test::ReadAvailableText(err_);
  }

 private:
  fs::path DropDir() const { return slx_.Door().parent_path() / "node1"; }
  std::string Drop(const std::string& name) const { return (DropDir() / name).string(); }
  void WriteDrop(const std::string& name, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    slx_directory::WriteFile(DropDir() / name, text);
  }

  Cell cell_;
  console_pty::Console console_;  // before the program, which it outlives
  slx_process::CallerPty pty_;
  Program slx_;
  int caller_ = -1, err_ = -1, listener_ = -1;
  std::unique_ptr<FarEnd> far_;
};

// What the caller has typed at the menu's prompt, as the caller's terminal shows it.
std::string Entry(FarEnd& far) {
  const std::string prompt = "Your Choice, Mary?";
  for (int r = 1; r <= 24; ++r) {
    std::string row = far.Row(r);
    if (size_t at = row.find(prompt); at != std::string::npos) {
      row.erase(0, at + prompt.size());
      return row.empty() ? row : row.substr(1);
    }
  }
  return "(no prompt)";
}

class RealCalls : public ::testing::TestWithParam<Cell> {};

TEST_P(RealCalls, Cell) {
  const Cell c = GetParam();
  if (std::string why = WhyNot(c); !why.empty()) GTEST_SKIP() << Name(c) << " cannot be: " << why;
  RealCall call(c);
  std::string why;
  ASSERT_TRUE(call.Start(why)) << why;
  FarEnd& far = call.Far();

  // The menu, and no answer of the terminal's typed into it.
  ASSERT_TRUE(far.Sees("Your Choice, Mary?", Wait)) << far.Screen();
  ASSERT_TRUE(call.LateAnswerGone());
  ASSERT_EQ(call.Same(), "") << "the menu";
  EXPECT_EQ(Entry(far), "0") << far.Screen();  // the default, until the first key

  // Backspace erases at the menu, as 7Fh and as 08h: "1" alone is left, grid 1.
  for (const char* backspace : {"\x7f", "\b"}) {
    far.Type("4");
    ASSERT_TRUE(far.Sees("Mary? 4", Wait)) << far.Screen();
    far.Type(backspace);
    ASSERT_TRUE(call.CallerShows([](FarEnd& f) { return Entry(f).empty(); })) << int(backspace[0]) << "\n"
                                                                               << far.Screen();
    EXPECT_EQ(call.Same(), "") << "the menu after Backspace " << int(backspace[0]);
  }
  far.Type("1\r");
  ASSERT_TRUE(far.Sees("Your Command :", Wait)) << far.Screen();
  EXPECT_EQ(call.Same(), "") << "grid 1's board";

  // Backspace is no command at the grid's prompt; then A goes up one: its letter moves from
  // row 6 to row 3, and the cells it left are erased.
  far.Type("\x7f\b");
  EXPECT_EQ(call.Same(), "") << "the board after Backspace";
  EXPECT_EQ(far.Terminal().At(12, 6).Character, 'A') << far.Screen();
  far.Type("a\x1b[A\r");
  ASSERT_TRUE(call.CallerShows([](FarEnd& f) { return f.Terminal().At(12, 3).Character == 'A'; })) << far.Screen();
  EXPECT_EQ(call.Same(), "") << "after the move";
  for (int row = 8; row <= 10; ++row) EXPECT_EQ(far.Terminal().At(12, row).Attribute & 0x77, 0) << row;

  if (c.Console) {
    // The sysop's chat (F9 on the console): the caller's Backspace, 7Fh and 08h, erases there.
    call.Console().Keys("\x1b[20~");
    ASSERT_TRUE(call.ProgramShows("(Ctl+W = Clear Window)")) << sim::ScreenDump();
    far.Type("hix\x7fy\b!");
    EXPECT_TRUE(call.ProgramShows("hi!")) << sim::ScreenDump();
    EXPECT_EQ(call.Same(true), "") << "the chat";
    call.Console().Keys("\x1b");
    ASSERT_TRUE(call.ProgramShows("(Ctl+W = Clear Window)", false)) << sim::ScreenDump();
    EXPECT_EQ(call.Same(), "") << "after the chat";
  }

  // The caller hangs up: the call ends with its log line and exit code 0.
  call.HangUp();
  EXPECT_EQ(call.Slx().Wait(Wait), 0);
  EXPECT_TRUE(slx_process::LoggedALostCarrier(call.Slx().Log())) << call.Slx().Log();
  const std::string said = call.Said();
  if (c.Page == CodePage::Detect) {
    EXPECT_NE(said.find(AnswerSaid(c)), std::string::npos) << said;
  }
}

INSTANTIATE_TEST_SUITE_P(Matrix, RealCalls, ::testing::ValuesIn(AllCells()),
                         [](const ::testing::TestParamInfo<Cell>& info) { return Name(info.param); });

}  // namespace
