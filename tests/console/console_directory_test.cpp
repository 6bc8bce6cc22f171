// The consoles' directory: only a directory of this user's that no one else may enter is used
// (made so when it is missing), and a node's lock tells a running call's console from what a
// call that has ended left, which is removed and never a running call's.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "host/console_directory.h"
#include "tests/support/slx_directory.h"

namespace {

namespace fs = std::filesystem;

struct Scratch {
  fs::path Root = fs::temp_directory_path() / slx_directory::UniqueName("slx-consoles");
  Scratch() { fs::create_directories(Root); }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(Root, ec);
  }
};

unsigned Mode(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0;
}

TEST(ConsolesDirectory, OnlyAPrivateDirectoryOfThisUsersIsUsed) {
  Scratch s;
  struct Case {
    const char* What;
    std::function<void(const fs::path&)> Make;
    bool Create;
    std::string Error;  // "" when the directory is used; else what the error says
  };
  const Case cases[] = {
      {"missing, looked for", [](const fs::path&) {}, false, "no directory \""},
      {"missing, made", [](const fs::path&) {}, true, ""},
      {"private", [](const fs::path& p) { fs::create_directory(p); fs::permissions(p, fs::perms::owner_all); }, false, ""},
      {"open to others", [](const fs::path& p) { fs::create_directory(p); fs::permissions(p, fs::perms(0755)); }, true,
       "is open to other users (mode 0755; chmod 700 makes it private)"},
      {"a link to a private directory",
       [&](const fs::path& p) {
         fs::create_directory(s.Root / "target");
         fs::permissions(s.Root / "target", fs::perms::owner_all);
         fs::create_directory_symlink(s.Root / "target", p);
       },
       true, "is a symbolic link, not the directory itself"},
      {"a file", [](const fs::path& p) { slx_directory::WriteFile(p, "x"); }, true, "is not a directory"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const fs::path dir = s.Root / ("d" + std::to_string(n++));
    c.Make(dir);
    std::string error;
    bool used = host::PrivateConsoleDirectory(dir, c.Create ? host::ConsoleUse::Publish : host::ConsoleUse::Watch, error);
    EXPECT_EQ(used, c.Error.empty()) << c.What << ": " << error;
    EXPECT_NE(error.find(c.Error), std::string::npos) << c.What << ": " << error;
    if (used) {
      EXPECT_EQ(Mode(dir), 0700u) << c.What;
    }
  }
}

// Root watches the calls of another user (a service's dynamic user), in a directory that is
// private to that user all the same; a call publishes only in its own, and any other user is
// refused another's directory.
TEST(ConsolesDirectory, RootWatchesInAnotherUsersPrivateDirectoryAndNoOneElseDoes) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to make a directory of another user's";
  Scratch s;
  fs::permissions(s.Root, fs::perms(0755));
  const fs::path theirs = s.Root / "theirs", open = s.Root / "open", mine = s.Root / "mine";
  for (const fs::path& d : {theirs, open, mine}) {
    fs::create_directory(d);
    fs::permissions(d, d == open ? fs::perms(0750) : fs::perms::owner_all);
    if (d != mine) {
      ASSERT_EQ(::chown(d.c_str(), 65534, 65534), 0);
    }
  }
  std::string error;
  uid_t owner = 0;
  EXPECT_TRUE(host::PrivateConsoleDirectory(theirs, host::ConsoleUse::Watch, error, &owner)) << error;
  EXPECT_EQ(owner, 65534u);
  EXPECT_FALSE(host::PrivateConsoleDirectory(theirs, host::ConsoleUse::Publish, error));
  EXPECT_EQ(error, "not the owner of \"" + theirs.string() + "\" (it belongs to uid 65534)");
  EXPECT_FALSE(host::PrivateConsoleDirectory(open, host::ConsoleUse::Watch, error));
  EXPECT_EQ(error, "\"" + open.string() + "\" is open to other users (mode 0750; chmod 700 makes it private)");

  // Another user than root is refused root's directory.
  int said[2];
  ASSERT_EQ(::pipe(said), 0);
  pid_t child = fork();
  if (child == 0) {
    ::close(said[0]);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(3);
    std::string why;
    bool used = host::PrivateConsoleDirectory(mine, host::ConsoleUse::Watch, why);
    (void)!::write(said[1], why.data(), why.size());
    _exit(used ? 4 : 0);
  }
  ::close(said[1]);
  char buf[256];
  ssize_t n = ::read(said[0], buf, sizeof buf);
  ::close(said[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(std::string(buf, size_t(std::max<ssize_t>(n, 0))),
            "not the owner of \"" + mine.string() + "\" (it belongs to uid 0)");

  // What a call of theirs left is removed by root, who makes nothing there: a lock that is not a
  // plain file of the owner's is not taken.
  const host::ConsoleNode two{false, 2}, three{false, 3};
  slx_directory::WriteFile(host::ConsoleLockPath(theirs, two), "");
  ASSERT_EQ(::chown(host::ConsoleLockPath(theirs, two).c_str(), 65534, 65534), 0);
  EXPECT_TRUE(host::CleanUpEndedConsole(theirs, two));
  slx_directory::WriteFile(host::ConsoleLockPath(theirs, three), "");  // root's
  EXPECT_FALSE(host::CleanUpEndedConsole(theirs, three));
  fs::remove(host::ConsoleLockPath(theirs, three));
  EXPECT_FALSE(host::CleanUpEndedConsole(theirs, three));
  EXPECT_TRUE(fs::is_empty(theirs));
}

TEST(ConsolesDirectory, ARunningCallsFilesAreKeptAndAnEndedCallsRemoved) {
  Scratch s;
  const std::string dir = s.Root.string();
  const host::ConsoleNode two{false, 2}, three{false, 3}, guestTwo{true, 2};
  std::string error;
  int held = host::LockConsoleNode(dir, two, error);
  ASSERT_GE(held, 0) << error;
  slx_directory::WriteFile(host::ConsoleSocketPath(dir, two), "");  // stands for its socket
  // While the call runs, nobody else takes the node or removes its files.
  EXPECT_EQ(host::LockConsoleNode(dir, two, error), -1);
  EXPECT_EQ(error, "");
  bool socketRemoved = true;
  EXPECT_FALSE(host::CleanUpEndedConsole(dir, two, &socketRemoved));
  EXPECT_FALSE(socketRemoved);
  EXPECT_TRUE(fs::exists(host::ConsoleSocketPath(dir, two)));
  EXPECT_EQ(host::ConsoleNodes(dir), std::vector<host::ConsoleNode>{two});
  // A guest's node of the same number is another console.
  int guest = host::LockConsoleNode(dir, guestTwo, error);
  EXPECT_GE(guest, 0) << error;
  EXPECT_EQ(host::ConsoleSocketPath(dir, guestTwo), dir + "/guest2");
  ::close(guest);
  EXPECT_TRUE(host::CleanUpEndedConsole(dir, guestTwo));

  // The call ends without removing them (SIGKILL: its lock goes with the process).
  ::close(held);
  EXPECT_TRUE(host::CleanUpEndedConsole(dir, two, &socketRemoved));
  EXPECT_TRUE(socketRemoved);
  EXPECT_TRUE(fs::is_empty(s.Root));

  // A lock file left alone (a call ended between removing its two files) goes quietly; the next
  // call on the node takes the lock as new.
  slx_directory::WriteFile(host::ConsoleLockPath(dir, three), "");
  EXPECT_TRUE(host::CleanUpEndedConsole(dir, three, &socketRemoved));
  EXPECT_FALSE(socketRemoved);
  int next = host::LockConsoleNode(dir, three, error);
  EXPECT_GE(next, 0) << error;
  ::close(next);
}

TEST(ConsolesDirectory, NodesAreNumbersOrGuestNumbers) {
  struct Case {
    const char* Text;
    bool Taken, Guest;
    int Number;
  };
  const Case cases[] = {{"2", true, false, 2},      {"guest3", true, true, 3}, {"65535", true, false, 65535},
                        {"0", true, false, 0},      {"65536", false, false, 0}, {"guest", false, false, 0},
                        {"", false, false, 0},      {"2x", false, false, 0},    {"-1", false, false, 0},
                        {"node2", false, false, 0}, {"guest3.lock", false, false, 0}};
  for (const Case& c : cases) {
    host::ConsoleNode node;
    EXPECT_EQ(host::ParseConsoleNode(c.Text, node), c.Taken) << c.Text;
    if (!c.Taken) continue;
    EXPECT_EQ(node.Guest, c.Guest) << c.Text;
    EXPECT_EQ(node.Number, c.Number) << c.Text;
    EXPECT_EQ(host::NodeText(node), c.Text);
  }
  // The listing's order: the BBS's nodes by number, then the guests'; other files are not nodes.
  Scratch s;
  for (const char* f : {"node10", "guest1.lock", "node2.lock", "node2", "nodes", "guest", "x.lock"})
    slx_directory::WriteFile(s.Root / f, "");
  EXPECT_EQ(host::ConsoleNodes(s.Root.string()),
            (std::vector<host::ConsoleNode>{{false, 2}, {false, 10}, {true, 1}}));
}

}  // namespace
