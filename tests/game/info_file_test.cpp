/*
 * Runs the info file code as a small program inside a simulated machine and checks what reaches
 * the door state. Each test mounts a temporary directory as drive D, optionally writes INFO.1
 * there, and starts the machine on a function that allocates, reads, applies, frees and halts.
 * Results are checked after the run through globals.
 */
#include <gtest/gtest.h>

#include <string>

#include "door/state/door_state.h"
#include "game/game_state.h"
#include "game/info_file.h"
#include "pc/runtime/runtime.h"
#include "sim/dos_setup.h"
#include "sim/machine.h"

using door::Door;
using door::GetSysopFullName;
using door::GetUserFullName;
using game::AllocInfoLines;
using game::ApplyInfoFile;
using game::FreeInfoLines;
using game::Game;
using game::InfoLine;
using game::InfoLines;
using game::ReadInfoFile;

namespace {

std::array<InfoLine, 4> rest;

void ReadAndApply() {
  pc::HeapNonFatal = true;
  AllocInfoLines();
  ReadInfoFile();
  // Taken before the block is freed.
  rest = ApplyInfoFile();
  FreeInfoLines();
  pc::Halt(0);
}

struct InfoFileTest : ::testing::Test {
  sim::Machine m;
  sim::TempDir d;
  InfoFileTest() {
    sim::MountDrive('D', d);
    Game.InfoFilePath = "D:\\INFO.1";
    // This global outlives a test, so lines from an earlier one are cleared.
    rest = {};
  }
  ~InfoFileTest() override { pc::ConsoleWrite = nullptr; }
};

TEST_F(InfoFileTest, AShortFileLeavesTheOtherLinesEmpty) {
  d.Write("INFO.1", "Sysop\r\nCaller\r\n0\r\n2400\r\n2400\r\n30\r\n0\r\n" + std::string(90, 'B'));
  m.Start(ReadAndApply);
  ASSERT_TRUE(m.RunToEnd(10));
  EXPECT_EQ(GetSysopFullName(), "Sysop");
  EXPECT_EQ(GetUserFullName(), "Caller");
  EXPECT_EQ(Door.PortNumber, 0);
  EXPECT_EQ(Door.ConnectSpeed, 2400);
  EXPECT_EQ(Door.TimeLimit, 30);
  EXPECT_EQ(Door.GraphicsMode, 0);
  EXPECT_EQ(Door.BbsName, std::string(50, 'B'));
  for (auto& line : rest) EXPECT_EQ(line, "");
}

TEST_F(InfoFileTest, LinesAreCutTo80Characters) {
  std::string s;
  for (int k = 1; k <= 11; ++k) s += "\r\n";
  s += std::string(100, '7') + "\r\nline 13\r\n";
  d.Write("INFO.1", s);
  m.Start(ReadAndApply);
  ASSERT_TRUE(m.RunToEnd(10));
  EXPECT_EQ(rest[3], std::string(80, '7'));
  EXPECT_EQ(rest[2], "");
}

TEST_F(InfoFileTest, AVanishedFileIsReportedOnTheLocalScreenAfterAPause) {
  static std::string shown;
  shown.clear();
  pc::ConsoleWrite = [](std::string_view t) { shown += t; };
  // A nonzero start value makes the later check for 0 meaningful.
  Door.PortNumber = 7;
  int64_t start = m.Now();
  m.Start(ReadAndApply);
  ASSERT_TRUE(m.RunToEnd(10));
  EXPECT_EQ(shown, "No EXT Drop file!\r\n");
  EXPECT_GE(m.Now() - start, 500000);
  EXPECT_LT(m.Now() - start, 700000);
  EXPECT_EQ(Door.PortNumber, 0);
  EXPECT_EQ(GetUserFullName(), "");
}

void ReadWithoutHeap() {
  pc::FailAllocationAt = 1;
  ReadAndApply();
}

TEST_F(InfoFileTest, WithoutTheBlockEveryLineReadsAsEmpty) {
  // Port 2 here against the expected 0 shows that nothing was taken from the file.
  d.Write("INFO.1", "Sysop\r\nCaller\r\n2\r\n");
  m.Start(ReadWithoutHeap);
  ASSERT_TRUE(m.RunToEnd(10));
  EXPECT_EQ(m.ExitCode(), 0);
  EXPECT_EQ(InfoLines, nullptr);
  EXPECT_EQ(Door.PortNumber, 0);
  EXPECT_EQ(GetUserFullName(), "");
}

}  // namespace
