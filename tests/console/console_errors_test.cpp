// What goes wrong, said in one line: slx-console's own errors (no such directory, a directory
// open to others, no such node, the node busy, no terminal to attach; not the owner is in the
// calls' tests, which run slx-console as another user), and a call's console that cannot be
// published, which leaves the call to run as it would without it. Another user gets nothing
// from a console, even where the socket is left reachable.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/console/console_helpers.h"

namespace {

using console_test::Call;
using console_test::ConsoleCommand;
using console_test::Program;
using tmux_test::HaveTmux;
using tmux_test::Shell;
namespace fs = std::filesystem;

class ConsoleErrors : public console_test::BbsWithConsoles {};

// What slx-console writes on stderr (stdout left out) and its exit code.
std::string Said(const std::string& args) {
  return Shell(Program() + " " + args + " 2>&1 >/dev/null </dev/null; echo \"exit $?\"");
}

std::string Quoted(const fs::path& p) { return "\"" + p.string() + "\""; }

TEST_F(ConsoleErrors, EachIsOneLineAndStartsNothing) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  const fs::path open = bbs.Door().parent_path() / "open";
  fs::create_directory(open);
  fs::permissions(open, fs::perms(0755));
  auto mary = CallOn(2, "Mary Smith");
  ASSERT_TRUE(mary->Sees("Your Choice, Mary?")) << mary->Screen() << bbs.DoorStderr(2);
  tmux_test::Window sysop("console-first");
  sysop.Start(ConsoleCommand(consoles, "2"));
  ASSERT_TRUE(sysop.Shows("Your Choice, Mary?")) << sysop.Screen();

  struct Case {
    std::string Args, Said;
  };
  const Case cases[] = {
      {(consoles / "missing").string(), "slx-console: no directory " + Quoted(consoles / "missing") + "\nexit 1\n"},
      {open.string(),
       "slx-console: " + Quoted(open) + " is open to other users (mode 0755; chmod 700 makes it private)\nexit 1\n"},
      {consoles.string() + " 7", "slx-console: no call on node 7 in " + Quoted(consoles) + "\nexit 1\n"},
      {consoles.string() + " 2", "slx-console: node 2 is busy: another console is attached\nexit 1\n"},
      {consoles.string() + " 2x", "slx-console: not a node: 2x\n"},
  };
  for (const Case& c : cases) {
    std::string said = Said(c.Args);
    if (c.Args.ends_with("2x")) {  // a wrong command line: the line, the usage, exit code 2
      EXPECT_EQ(said.substr(0, c.Said.size()), c.Said);
      EXPECT_TRUE(said.ends_with("exit 2\n")) << said;
      continue;
    }
    EXPECT_EQ(said, c.Said) << c.Args;
  }

  // The first console detaches; with no terminal to show it on, an attachment is refused, and
  // the call goes on for the next.
  sysop.Keys("C-]");
  ASSERT_TRUE(sysop.Ended());
  EXPECT_EQ(Said(consoles.string() + " 2"), "slx-console: attaching needs a terminal on stdin and stdout\nexit 1\n");
  tmux_test::Window next("console-next");
  next.Start(ConsoleCommand(consoles, "2"));
  EXPECT_TRUE(next.Shows("Your Choice, Mary?")) << next.Screen();
  EXPECT_EQ(bbs.DoorStderr(2), "");
}

TEST_F(ConsoleErrors, ACallWhoseConsoleCannotBePublishedRunsWithoutIt) {
  const fs::path open = bbs.Door().parent_path() / "open";
  fs::create_directory(open);
  fs::permissions(open, fs::perms(0755));
  auto mary = CallOn(2, "Mary Smith");
  ASSERT_TRUE(mary->Sees("Your Choice, Mary?")) << mary->Screen() << bbs.DoorStderr(2);
  const std::string notPublished = "; this call's console is not published\n";
  struct Case {
    int Node;
    fs::path Dir;
    std::string Said;
  };
  const Case cases[] = {
      {3, open, "SLX_CONSOLES: " + Quoted(open) + " is open to other users (mode 0755; chmod 700 makes it private)" +
                    notPublished},
      {4, bbs.Door().parent_path() / "no/such", "SLX_CONSOLES: cannot make " + Quoted(bbs.Door().parent_path() / "no/such") +
                                                    ": No such file or directory" + notPublished},
  };
  for (const Case& c : cases) {
    auto caller = Call(bbs, c.Node, "John Doe", c.Dir);
    ASSERT_TRUE(caller->Sees("Your Choice, John?")) << caller->Screen() << bbs.DoorStderr(c.Node);
    caller->Type("0\r");
    EXPECT_EQ(bbs.WaitDoor(c.Node, 10), 0);
    EXPECT_EQ(bbs.DoorStderr(c.Node), c.Said);
  }
  EXPECT_TRUE(fs::is_empty(open));
  // A second call on the node of a running one: the launcher refuses it (the node's directory
  // is held), but a parent door starting the program itself may number two calls alike.
  slx_process::Program second;
  ::setenv("SLX_CONSOLES", consoles.c_str(), 1);
  ::setenv("SLX_NODE", "2", 1);
  int line[2], err[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, line), 0);
  ASSERT_EQ(pipe(err), 0);
  second.Start("fd:3", slx_process::Descriptors{-1, -1, line[1], err[1]});
  ::unsetenv("SLX_CONSOLES");
  ::unsetenv("SLX_NODE");
  close(line[1]);
  close(err[1]);
  far_end::FarEnd caller(line[0]);
  ASSERT_TRUE(caller.Sees("Your Choice,")) << caller.Screen();
  caller.Type("0\r");
  EXPECT_EQ(second.Wait(10), 0);
  EXPECT_EQ(lines_test::ReadAvailableText(err[0]),
            "SLX_CONSOLES: node 2's console is published by a call that is still running" + notPublished);
  close(err[0]);
  EXPECT_NE(console_test::Listing(consoles).find("Mary Smith"), std::string::npos);  // Mary's, untouched
}

TEST_F(ConsoleErrors, AnotherUserGetsNothingEvenWhereTheSocketIsReachable) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to be another user";
  auto mary = CallOn(2, "Mary Smith");
  ASSERT_TRUE(mary->Sees("Your Choice, Mary?")) << mary->Screen() << bbs.DoorStderr(2);
  // A sysop's mistake opens the way: the directory enterable and the socket writable by all.
  fs::permissions(consoles, fs::perms(0711));
  fs::permissions(consoles / "node2", fs::perms(0666));
  pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", (consoles / "node2").c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) _exit(4);
    if (::send(fd, "L", 1, MSG_NOSIGNAL) != 1 && errno != EPIPE) _exit(5);
    char buf[64];
    timeval limit{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    _exit(n == 0 || (n < 0 && errno == ECONNRESET) ? 0 : 6);  // closed, not a byte said
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The call goes on for its own sysop, once the directory is private again.
  fs::permissions(consoles, fs::perms::owner_all);
  EXPECT_NE(console_test::Listing(consoles).find("Mary Smith"), std::string::npos);
}

}  // namespace
