/*
 * Runs UtilityStartup as a program inside the simulated machine and checks the directory it works
 * in, the one it leaves behind, and the exit code. Each test lays out drive D first, then passes
 * m.Start a procedure without arguments. These procedures exchange values with the tests through
 * the file-level variables. A directory that cannot be entered, at startup or at exit, must end
 * the program with run-time error 3.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "door/startup.h"
#include "door/state/door_state.h"
#include "door/util/files.h"
#include "pc/dos/dos_drives.h"
#include "pc/files/file_io.h"
#include "pc/runtime/runtime.h"
#include "sim/dos_setup.h"
#include "sim/machine.h"

using door::BuiltInDefaultText;
using door::FileExists;
using door::PortExitStep;
using door::UtilityExit;
using door::UtilityStartup;

namespace {

std::vector<pc::ExitProcedure> steps;
bool foundDuringRun = false;
bool heapNonFatal = false;

void StartUtilitiesAndLookAround() {
  UtilityStartup();
  foundDuringRun = FileExists("DATA.DAT");  // a bare name: the program's own directory
  heapNonFatal = pc::HeapNonFatal;
  // Installed while the program still runs, so that the exit steps that follow are recorded in
  // order.
  pc::ExitStepObserver = [](pc::ExitProcedure p) { steps.push_back(p); };
}

// The program at D:\DOORS\SLX\SLX, started from D:\ELSEWHERE.
struct StartedElsewhere : testing::Test {
  // Declared before d, so the machine exists when the drive is mounted and is destroyed after the
  // directory.
  sim::Machine m;
  sim::TempDir d;
  StartedElsewhere() {
    sim::MountDrive('D', d);
    d.MakeDir("elsewhere");
    sim::PutProgram("D:\\DOORS\\SLX\\SLX");
    sim::StartIn("D:\\ELSEWHERE");
  }
};

void ExpectRunTimeError(sim::Machine& m, int error) {
  ASSERT_TRUE(m.Ended());
  EXPECT_EQ(m.ExitCode(), error);
  // Stops here unless there is exactly one message, as the next line indexes it.
  ASSERT_EQ(m.Messages().size(), 1u);
  EXPECT_EQ(m.Messages()[0], "Runtime error " + std::to_string(error));
}

TEST_F(StartedElsewhere, RunsInTheProgramsDirectoryAndReturnsToTheStartDirectory) {
  // Written only in the program's directory, so finding it by bare name proves the change of
  // directory.
  d.Write("DOORS/SLX/data.dat", "x");
  steps.clear();
  m.Start(StartUtilitiesAndLookAround);
  ASSERT_TRUE(m.Ended());
  EXPECT_EQ(m.ExitCode(), 0);
  EXPECT_TRUE(foundDuringRun);
  EXPECT_TRUE(heapNonFatal);
  EXPECT_EQ(BuiltInDefaultText, "Newcomer");
  EXPECT_EQ(pc::GetDir(0), "D:\\ELSEWHERE");
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0], PortExitStep);
  EXPECT_EQ(steps[1], UtilityExit);
}

void StartUtilities() { UtilityStartup(); }

TEST(UtilityStartup, AProgramDirectoryThatCannotBeEnteredEndsTheProgram) {
  sim::Machine m;
  sim::TempDir d;
  sim::MountDrive('D', d);
  // Nothing creates GONE on the mounted drive, so entering it fails and the current directory
  // stays C:\.
  pc::ProgramPath = "D:\\GONE\\SLX";
  m.Start(StartUtilities);
  ExpectRunTimeError(m, 3);
  EXPECT_EQ(pc::GetDir(0), "C:\\");
}

std::string goneAtExit;
void StartUtilitiesThenLoseTheStartDirectory() {
  UtilityStartup();
  // Removes the directory only because it is empty; a failure would throw.
  std::filesystem::remove(goneAtExit);
}

TEST_F(StartedElsewhere, AStartDirectoryGoneAtExitEndsWithARunTimeError) {
  goneAtExit = d / "elsewhere";
  m.Start(StartUtilitiesThenLoseTheStartDirectory);
  ExpectRunTimeError(m, 3);
  // Still the program's directory: startup had succeeded and only the return failed.
  EXPECT_EQ(pc::GetDir(0), "D:\\DOORS\\SLX");
}

}  // namespace
