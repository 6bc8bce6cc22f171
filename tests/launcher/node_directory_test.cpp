// What slx-door takes of the node's directory and of the descriptor a BBS hands it: a node
// directory that is a link, another user's or writable by others is refused and nothing is
// written through it; a node that another call holds is busy; no link planted among the
// node's files is written through; a DOOR32.SYS handle that is not the line its comm type
// says is refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "tests/launcher/door_calls.h"

namespace {

using door_calls::Call;
using door_calls::LayOutTheDoor;
using fake_bbs::Bbs;
using far_end::FarEnd;
using slx_directory::ReadFile;
using slx_directory::WriteFile;
namespace fs = std::filesystem;

// The door's directory as the launcher names it (links resolved).
std::string DoorPath(const Bbs& bbs) { return fs::canonical(bbs.Door()).string(); }

// Runs the door for Ann on node 1 and expects it to refuse the call with that line.
void ExpectRefused(Bbs& bbs, const std::string& said) {
  int caller = bbs.Answer(1);
  ASSERT_GE(caller, 0);
  bbs.WriteDoor32(1, "Ann Lee");
  bbs.RunDoor(1, {"--door", bbs.Door().string(), (bbs.NodeDir(1) / "door32.sys").string()});
  EXPECT_EQ(bbs.WaitDoor(1, 10), 1);
  EXPECT_EQ(bbs.DoorStderr(1), "slx-door: " + said + "\n");
  EXPECT_TRUE(lines_test::ReadAvailable(caller).empty());
}

TEST(NodeDirectory, OneThatIsNotTheNodesOwnIsRefusedAndNothingIsWrittenThere) {
  Bbs bbs;
  LayOutTheDoor(bbs);
  const fs::path node = bbs.Door() / "SLXNODE1", elsewhere = bbs.Door().parent_path() / "elsewhere";
  const std::string quoted = "\"" + DoorPath(bbs) + "/SLXNODE1\"";
  struct Case {
    const char* What;
    void (*Make)(const fs::path& node, const fs::path& elsewhere);
    std::string Said;
  };
  const Case cases[] = {
      {"a link to another directory",
       [](const fs::path& n, const fs::path& e) { fs::create_directory_symlink(e, n); },
       quoted + " is a symbolic link, not the node's own directory"},
      {"a file", [](const fs::path& n, const fs::path&) { WriteFile(n, "x"); }, quoted + " is not a directory"},
      {"writable by others",
       [](const fs::path& n, const fs::path&) {
         fs::create_directory(n);
         fs::permissions(n, fs::perms::all);
       },
       quoted + " is writable by others"},
      {"another user's",
       [](const fs::path& n, const fs::path&) {
         fs::create_directory(n);
         EXPECT_EQ(chown(n.c_str(), 4242, 4242), 0);
       },
       quoted + " belongs to another user (uid 4242) than slx-door's"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    if (std::string(c.What) == "another user's" && geteuid() != 0) continue;  // only root can give it away
    fs::remove_all(node);
    fs::remove_all(elsewhere);
    fs::create_directories(elsewhere);
    c.Make(node, elsewhere);
    ExpectRefused(bbs, c.Said);
    EXPECT_TRUE(fs::is_empty(elsewhere));
    if (fs::is_directory(node) && !fs::is_symlink(node)) {
      EXPECT_TRUE(fs::is_empty(node));
    }
  }
  fs::remove_all(elsewhere);
}

TEST(NodeDirectory, ANodeThatAnotherCallHoldsIsBusy) {
  Bbs bbs;
  LayOutTheDoor(bbs);
  const fs::path node = bbs.Door() / "SLXNODE1";
  fs::create_directory(node);
  fs::permissions(node, fs::perms::owner_all);
  int held = open(node.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);  // as a call's program holds it
  ExpectRefused(bbs, "node 1 is busy: another call holds \"" + DoorPath(bbs) + "/SLXNODE1\"");
  EXPECT_FALSE(fs::exists(node / "INFO.1"));
  close(held);

  auto end = Call(bbs, 1, "Ann Lee");
  ASSERT_TRUE(end->Sees("Your Choice, Ann?")) << end->Screen() << bbs.DoorStderr(1);
  end->Type("0\r");
  EXPECT_EQ(bbs.WaitDoor(1, 10), 0);
}

TEST(NodeDirectory, ALinkPlantedAmongTheNodesFilesIsNotWrittenThrough) {
  Bbs bbs;
  LayOutTheDoor(bbs);
  const fs::path node = bbs.Door() / "SLXNODE1", victim = bbs.Door().parent_path() / "victim";
  fs::create_directory(node);
  fs::permissions(node, fs::perms::owner_all);
  WriteFile(victim, "precious");
  // Under the temporary name an older launcher used, and under the info file's own.
  fs::create_hard_link(victim, node / "INFO.1.new");
  fs::create_hard_link(victim, node / "INFO.1");
  auto end = Call(bbs, 1, "Ann Lee");
  ASSERT_TRUE(end->Sees("Your Choice, Ann?")) << end->Screen() << bbs.DoorStderr(1);
  end->Type("0\r");
  EXPECT_EQ(bbs.WaitDoor(1, 10), 0);
  EXPECT_EQ(ReadFile(victim), "precious");
  EXPECT_TRUE(ReadFile(node / "INFO.1").starts_with("Sysop\r\nAnn Lee\r\n"));
  // Nothing of the launcher's own is left behind.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(node)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"INFO.1", "INFO.1.new"}));
  fs::remove(victim);
}

TEST(NodeDirectory, AHandleThatIsNotTheLineItsCommTypeSaysIsRefused) {
  Bbs bbs;
  LayOutTheDoor(bbs);
  const std::string file = (bbs.Door().parent_path() / "a-file").string();
  WriteFile(file, "keys?");
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  close(pair[1]);
  struct Case {
    const char* What;
    int Fd;
    int CommType;
    const char* Said;
  };
  const Case cases[] = {
      {"a file", open(file.c_str(), O_RDWR | O_CLOEXEC), 2, "is not a socket (comm type 2 is a telnet socket)"},
      {"/dev/zero", open("/dev/zero", O_RDWR | O_CLOEXEC), 2, "is not a socket (comm type 2 is a telnet socket)"},
      {"a socket as a serial line", pair[0], 1, "is not a tty (comm type 1 is a serial line)"},
  };
  const std::string drop = (bbs.NodeDir(1) / "door32.sys").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    ASSERT_GE(c.Fd, 0);
    bbs.HandOver(1, c.Fd);
    bbs.WriteDoor32(1, "Ann Lee", 30, "door32.sys", c.CommType);
    bbs.RunDoor(1, {"--door", bbs.Door().string(), drop});
    EXPECT_EQ(bbs.WaitDoor(1, 10), 1);
    EXPECT_EQ(bbs.DoorStderr(1), "slx-door: descriptor 11 of \"" + drop + "\" " + c.Said + "\n");
  }
  EXPECT_EQ(ReadFile(file), "keys?");
  EXPECT_FALSE(fs::exists(bbs.Door() / "SLXNODE1"));
  fs::remove(file);
}

}  // namespace
