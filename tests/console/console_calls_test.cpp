// The sysop's consoles end to end: a fake BBS takes TCP callers and starts slx-door with
// --consoles for each node; slx-console lists the calls and attaches a tmux window, the sysop's
// terminal, to one of them. The sysop sees the board the caller sees, chats in accented letters
// both ways, detaches and comes back to the screen as it is now, and ends the call with F10
// while the other node plays on; what a killed call left is cleaned up by the next listing and
// never stops a new call. Skipped where tmux is not installed.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/console/console_helpers.h"

namespace {

using console_test::Call;
using console_test::ConsoleCommand;
using console_test::Listing;
using console_test::SameRows;
using tmux_test::HaveTmux;
namespace fs = std::filesystem;

class Consoles : public console_test::BbsWithConsoles {};

unsigned Mode(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0;
}

// The listing's line of a node ("" when it has none).
std::string ListingLine(const std::string& listing, const std::string& node) {
  std::istringstream lines(listing);
  for (std::string l; std::getline(lines, l);)
    if (l.rfind(node + " ", 0) == 0 || l.rfind(node + "* ", 0) == 0) return l;
  return "";
}
std::string ListingLine(const std::string& listing, int node) { return ListingLine(listing, std::to_string(node)); }

TEST_F(Consoles, TheSysopWatchesChatsAndEndsOneNodeWhileAnotherPlaysOn) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  auto mary = CallOn(2, "Mary Smith");
  auto john = CallOn(5, "John Doe");
  ASSERT_TRUE(mary->Sees("Your Choice, Mary?")) << mary->Screen() << bbs.DoorStderr(2);
  ASSERT_TRUE(john->Sees("Your Choice, John?")) << john->Screen() << bbs.DoorStderr(5);
  // The calls made the directory theirs alone.
  EXPECT_EQ(Mode(consoles), 0700u);
  EXPECT_EQ(fs::symlink_status(consoles / "node2").type(), fs::file_type::socket);
  EXPECT_EQ(Mode(consoles / "node2") & 077, 0u);

  // The listing: both calls, their callers, lines and status lines.
  std::string listing = Listing(consoles);
  const std::string two = ListingLine(listing, 2), five = ListingLine(listing, 5);
  EXPECT_NE(two.find("Mary Smith"), std::string::npos) << listing;
  EXPECT_NE(two.find("COM1 fd:12,telnet from 127.0.0.1:"), std::string::npos) << listing;
  EXPECT_NE(two.find("Mary Smith  SLX"), std::string::npos) << listing;  // the status line: name, program
  EXPECT_NE(five.find("John Doe"), std::string::npos) << listing;
  EXPECT_NE(five.find("COM1 fd:15,telnet"), std::string::npos) << listing;

  // Mary starts a grid; the sysop attaches and sees her board, the status line below it.
  mary->Type("1\r");
  ASSERT_TRUE(mary->Sees("Your Command :")) << mary->Screen();
  tmux_test::Window sysop("console-sysop");
  sysop.Start(ConsoleCommand(consoles, "2"));
  ASSERT_TRUE(sysop.Shows("Your Command :")) << sysop.Screen();
  EXPECT_EQ(SameRows(sysop, *mary), "");
  EXPECT_TRUE(sysop.RowShows(25, "Mary Smith")) << sysop.Screen();
  EXPECT_NE(ListingLine(Listing(consoles), 2).find("2*"), std::string::npos);

  // F9: the chat, in accented letters both ways.
  sysop.Keys("F9");
  ASSERT_TRUE(mary->Sees("(ESC = Exit)")) << mary->Screen();
  ASSERT_TRUE(sysop.Shows("Clear Window")) << sysop.Screen();
  sysop.Keys("-l 'Grüße, Mary'");
  EXPECT_TRUE(mary->Sees("Grüße, Mary")) << mary->Screen();
  mary->Type("\x87" "a va, merci");  // "ça va" in code page 437
  EXPECT_TRUE(sysop.Shows("ça va, merci")) << sysop.Screen();
  sysop.Keys("Escape");
  ASSERT_TRUE(sysop.WaitFor([&] { return sysop.Screen().find("Clear Window") == std::string::npos; }));
  EXPECT_EQ(SameRows(sysop, *mary), "");

  // Ctrl-] detaches: the sysop's terminal as it was, the call untouched.
  sysop.Keys("C-]");
  ASSERT_TRUE(sysop.Ended()) << sysop.Screen();
  EXPECT_EQ(sysop.Status(), 0);
  EXPECT_EQ(sysop.SettingsAfter(), sysop.SettingsBefore());
  EXPECT_TRUE(sysop.Shows("Detached from node 2; its call goes on.")) << sysop.Screen();

  // Mary moves block A up; attached again, the sysop sees it where it now is.
  const std::string before = mary->Screen();
  mary->Type("a\x1b[A\r");
  ASSERT_TRUE(mary->Sees("Moves : 1")) << mary->Screen();
  ASSERT_NE(mary->Screen(), before);
  tmux_test::Window again("console-again");
  again.Start(ConsoleCommand(consoles, "2"));
  ASSERT_TRUE(again.Shows("Moves : 1")) << again.Screen();
  EXPECT_EQ(SameRows(again, *mary), "");

  // F10 ends Mary's call: its log line, exit code 0, the console told.
  again.Keys("F10");
  EXPECT_EQ(bbs.WaitDoor(2, 10), 0);
  EXPECT_NE(slx_directory::ReadFile(bbs.Door() / "SLX.LOG").find("**** Kicked off by Sysop ****!"), std::string::npos);
  ASSERT_TRUE(again.Ended()) << again.Screen();
  EXPECT_EQ(again.Status(), 0);
  EXPECT_TRUE(again.Shows("The call on node 2 has ended (exit code 0).")) << again.Screen();
  EXPECT_EQ(again.SettingsAfter(), again.SettingsBefore());
  EXPECT_FALSE(fs::exists(consoles / "node2"));
  EXPECT_FALSE(fs::exists(consoles / "node2.lock"));

  // John plays on, and is the only call listed.
  john->Type("1\r");
  EXPECT_TRUE(john->Sees("Your Command :")) << john->Screen();
  listing = Listing(consoles);
  EXPECT_EQ(ListingLine(listing, 2), "") << listing;
  EXPECT_NE(ListingLine(listing, 5).find("John Doe"), std::string::npos) << listing;
  john->Type("x");
  ASSERT_TRUE(john->Sees("You can play any grid between")) << john->Screen();
  john->Type("0\r");
  EXPECT_EQ(bbs.WaitDoor(5, 10), 0);
  EXPECT_TRUE(fs::is_empty(consoles));
  EXPECT_EQ(bbs.DoorStderr(2) + bbs.DoorStderr(5), "");
}

// A call run as another user (as the service units' calls run as a dynamic user) is watched by
// root with the ordinary tool, in a directory private to that user; an ordinary user is refused
// any directory but their own.
TEST_F(Consoles, RootWatchesTheCallOfAnotherUserAndNoOtherUserDoes) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run a call as another user";
  constexpr uid_t Nobody = 65534;
  ASSERT_EQ(::chown(bbs.Door().c_str(), Nobody, Nobody), 0);
  const fs::path theirs = bbs.Door() / "consoles";
  int guestsEnd = bbs.Answer(9);
  fs::create_directories(bbs.NodeDir(9));
  bbs.RunDoor(9, {"--guest", "3", "--door", bbs.Door().string(), "--line",
                  "fd:" + std::to_string(fake_bbs::Bbs::Handle(9)) + ",telnet", "--consoles", theirs.string()},
              Nobody);
  far_end::FarEnd guest(guestsEnd, true);
  ASSERT_TRUE(guest.Sees("Your Choice, Guest?")) << guest.Screen() << bbs.DoorStderr(9);
  struct stat st;
  ASSERT_EQ(::lstat(theirs.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, Nobody);
  EXPECT_EQ(st.st_mode & 07777, 0700u);

  EXPECT_NE(ListingLine(Listing(theirs), "guest1").find("Guest"), std::string::npos) << Listing(theirs);
  tmux_test::Window sysop("console-root");
  sysop.Start(ConsoleCommand(theirs, "guest1"));
  ASSERT_TRUE(sysop.Shows("Your Choice, Guest?")) << sysop.Screen();
  guest.Type("1\r");
  ASSERT_TRUE(guest.Sees("Your Command :")) << guest.Screen();
  EXPECT_EQ(SameRows(sysop, guest), "");
  sysop.Keys("C-]");
  ASSERT_TRUE(sysop.Ended()) << sysop.Screen();
  EXPECT_EQ(sysop.Status(), 0);

  // Another user than root: neither root's calls nor those of the user who runs these.
  auto mary = CallOn(2, "Mary Smith");
  ASSERT_TRUE(mary->Sees("Your Choice, Mary?")) << mary->Screen() << bbs.DoorStderr(2);
  auto as = [](uid_t user, const fs::path& dir) {
    const std::string u = std::to_string(user);
    return tmux_test::Shell("setpriv --reuid=" + u + " --regid=" + u + " --clear-groups " + console_test::Program() +
                            " " + dir.string() + " 2 2>&1; echo \"exit $?\"");
  };
  EXPECT_EQ(as(Nobody, consoles),
            "slx-console: not the owner of \"" + consoles.string() + "\" (it belongs to uid 0)\nexit 1\n");
  EXPECT_EQ(as(Nobody - 1, theirs),
            "slx-console: not the owner of \"" + theirs.string() + "\" (it belongs to uid 65534)\nexit 1\n");
  guest.Type("x");
  ASSERT_TRUE(guest.Sees("You can play any grid between")) << guest.Screen();
  guest.Type("0\r");
  EXPECT_EQ(bbs.WaitDoor(9, 10), 0);
  EXPECT_EQ(bbs.DoorStderr(9), "");
  mary->Type("0\r");
  EXPECT_EQ(bbs.WaitDoor(2, 10), 0);
}

// The process serving a node's console socket (its credentials, as the kernel gives them).
pid_t ServingPid(const fs::path& socket) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", socket.c_str());
  ucred peer{};
  socklen_t len = sizeof peer;
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0;
  ::close(fd);
  return ok ? peer.pid : -1;
}

TEST_F(Consoles, WhatAKilledCallLeftIsCleanedUpAndNeverStopsANewCall) {
  auto mary = CallOn(3, "Mary Smith");
  auto john = CallOn(4, "John Doe");
  ASSERT_TRUE(mary->Sees("Your Choice, Mary?")) << mary->Screen() << bbs.DoorStderr(3);
  ASSERT_TRUE(john->Sees("Your Choice, John?")) << john->Screen() << bbs.DoorStderr(4);
  for (int node : {3, 4}) {
    pid_t pid = ServingPid(consoles / ("node" + std::to_string(node)));
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    EXPECT_EQ(bbs.WaitDoor(node, 10), 128 + SIGKILL);
  }
  ASSERT_TRUE(fs::exists(consoles / "node3"));
  ASSERT_TRUE(fs::exists(consoles / "node4.lock"));

  // A new call on node 4 publishes its console over what the killed one left.
  auto ann = CallOn(4, "Ann Lee");
  ASSERT_TRUE(ann->Sees("Your Choice, Ann?")) << ann->Screen() << bbs.DoorStderr(4);
  EXPECT_EQ(bbs.DoorStderr(4), "");

  // A guest on a node of the launcher's own, which is never a BBS node's console; the name in
  // code page 437, as the program takes it.
  int guestsEnd = bbs.Answer(9);
  fs::create_directories(bbs.NodeDir(9));
  bbs.RunDoor(9, {"--guest", "3", "--door", bbs.Door().string(), "--line",
                  "fd:" + std::to_string(fake_bbs::Bbs::Handle(9)) + ",telnet", "--consoles", consoles.string(),
                  "--name", "Fran\x87ois Zed"});
  far_end::FarEnd guest(guestsEnd, true);
  ASSERT_TRUE(guest.Sees("Your Choice, Fran")) << guest.Screen() << bbs.DoorStderr(9);

  // The listing shows Ann's call and the guest's, and removes node 3's leftovers, saying so.
  const std::string listing = Listing(consoles);
  EXPECT_NE(ListingLine(listing, 4).find("Ann Lee"), std::string::npos) << listing;
  const std::string guests = ListingLine(listing, "guest1");
  EXPECT_NE(guests.find("guest1  Fran\xC3\xA7ois Zed"), std::string::npos) << listing;
  EXPECT_NE(guests.find("COM1 fd:19,telnet"), std::string::npos) << listing;
  EXPECT_EQ(ListingLine(listing, 3), "") << listing;
  EXPECT_NE(listing.find("Node 3: its call has ended without closing its console; removed."), std::string::npos)
      << listing;
  EXPECT_FALSE(fs::exists(consoles / "node3"));
  EXPECT_FALSE(fs::exists(consoles / "node3.lock"));
  EXPECT_TRUE(fs::exists(consoles / "node4"));
  ann->Type("0\r");
  EXPECT_EQ(bbs.WaitDoor(4, 10), 0);
  guest.Type("0\r");
  EXPECT_EQ(bbs.WaitDoor(9, 10), 0);
}

// slx-console's process in a window (the child of the window's shell).
pid_t ConsolePid(tmux_test::Window& w) {
  const std::string shell = w.Display("#{pane_pid}");
  pid_t pid = 0;
  w.WaitFor([&] {
    pid = std::atoi(slx_directory::ReadFile("/proc/" + shell + "/task/" + shell + "/children").c_str());
    return pid > 0;
  });
  return pid;
}

TEST_F(Consoles, EveryWayOutHandsTheSysopsTerminalBack) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  auto mary = CallOn(2, "Mary Smith");
  ASSERT_TRUE(mary->Sees("Your Choice, Mary?")) << mary->Screen() << bbs.DoorStderr(2);
  struct Way {
    const char* What;
    int Signal;  // to slx-console (SIGINT as Ctrl-C sends it); SIGKILL goes to the call instead
    int Status;
    const char* Said;
  };
  const Way ways[] = {
      {"SIGINT", SIGINT, 128 + SIGINT, "Detached from node 2; its call goes on."},
      {"SIGTERM", SIGTERM, 128 + SIGTERM, "Detached from node 2; its call goes on."},
      {"SIGHUP", SIGHUP, 128 + SIGHUP, "Detached from node 2; its call goes on."},
      {"a crash", SIGSEGV, 128 + SIGSEGV, ""},
      {"the call killed", SIGKILL, 0, "The call on node 2 has ended."},
  };
  int n = 0;
  for (const Way& w : ways) {
    tmux_test::Window sysop("console-way" + std::to_string(n++));
    sysop.Start(ConsoleCommand(consoles, "2"));
    ASSERT_TRUE(sysop.Shows("Your Choice, Mary?")) << w.What << "\n" << sysop.Screen();
    if (w.Signal == SIGKILL) ::kill(ServingPid(consoles / "node2"), SIGKILL);
    else ::kill(ConsolePid(sysop), w.Signal);
    ASSERT_TRUE(sysop.Ended()) << w.What << "\n" << sysop.Screen();
    EXPECT_EQ(sysop.Status(), w.Status) << w.What;
    EXPECT_EQ(sysop.SettingsAfter(), sysop.SettingsBefore()) << w.What;
    EXPECT_EQ(sysop.Display("#{cursor_flag}#{alternate_on}"), "10") << w.What;
    EXPECT_TRUE(sysop.Shows(w.Said)) << w.What << "\n" << sysop.Screen();
    if (w.Signal != SIGKILL) {
      EXPECT_NE(ListingLine(Listing(consoles), 2).find("2  "), std::string::npos) << w.What;  // running, unwatched
    }
  }
  EXPECT_EQ(bbs.WaitDoor(2, 10), 128 + SIGKILL);
}

}  // namespace
