// The drop-file readers, each field of both formats, and what the program then reads of the
// info file the launcher writes from them, with its own reader on the simulated machine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/state/door_state.h"
#include "game/game_state.h"
#include "game/info_file.h"
#include "pc/runtime/runtime.h"
#include "programs/slx-door/drop_file.h"
#include "programs/slx-door/launch.h"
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
using game::InfoLineCount;
using game::InfoLines;
using game::ReadInfoFile;

namespace {

using launcher::DropFile;
using launcher::DropFormat;
using launcher::DropLine;

// Each line gets the ending, the last one too, so no text stops in the middle of a line. An empty
// list gives an empty text, which serves as the empty file in the error cases.
std::string Join(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const std::string& l : lines) text += l + end;
  return text;
}

// DOOR32.SYS: comm type, handle, baud, BBS software, record, real name, alias, security, time
// left, emulation, node.
std::vector<std::string> Door32(const std::string& type = "2", const std::string& emulation = "1") {
  // Element n is line n + 1 of the file. The single baud line, 38400, has to serve as both the
  // connect speed and the port speed.
  return {type, "5", "38400", "Mystery BBS 1.0", "17", "Mary Smith", "Puzzler", "20", "42", emulation, "3"};
}

// DOOR.SYS in its 52-line form, with the lines read set.
std::vector<std::string> DoorSys(const std::string& port = "COM2:", const std::string& graphics = "GR") {
  std::vector<std::string> l(52, "0");
  l[0] = port;
  l[1] = "28800";
  l[3] = "4";
  l[4] = "57600";
  l[9] = "John Doe";
  l[18] = "25";
  l[19] = graphics;
  l[34] = "Jane Sysop";
  l[35] = "Jd";
  return l;
}

// For texts that must be accepted. A refusal fails the test with the reader's own message but does
// not stop it; cases that expect a refusal call ReadDropFile directly.
DropFile Read(DropFormat f, const std::string& text, bool alias = false) {
  DropFile d;
  std::string error;
  EXPECT_TRUE(launcher::ReadDropFile(f, text, alias, d, error)) << error;
  return d;
}

// What the program reads back of the info file written for a call.
struct ReadBack {
  // ReadAndApply fills one element per info line, so the array may not be shorter than
  // InfoLineCount.
  std::string Lines[12];  // as the program read them
  std::string Sysop, Caller, Bbs, Record;
  // -1 means never filled in. 0 would not do as the mark, since it is a real answer here: port 0
  // for a local call, graphics 0 for plain text.
  int Port = -1, Graphics = -1;
  int32_t ConnectSpeed = -1, PortSpeed = -1, TimeLimit = -1;
};

// ReadAndApply takes no arguments and returns nothing, so what it read comes out through this
// variable. ThroughTheProgram clears it before each run, so a run that fails early cannot show the
// values of the one before.
ReadBack Result;

// Runs as the program on the simulated machine. Everything is copied into Result before
// FreeInfoLines and Halt, because the test looks at it only after the run has ended.
void ReadAndApply() {
  AllocInfoLines();
  ReadInfoFile();
  // Taken between reading and applying, so these are the lines as they came from the file, before
  // names are respelled or numbers converted.
  for (int k = 0; k < InfoLineCount; ++k) Result.Lines[k] = InfoLines[k].View();
  // Most values are picked up from the door's state afterwards; the player's record number is
  // taken from element 2 of the lines handed back.
  std::array<InfoLine, 4> rest = ApplyInfoFile();
  Result.Sysop = GetSysopFullName().View();
  Result.Caller = GetUserFullName().View();
  Result.Bbs = Door.BbsName.View();
  Result.Record = rest[2].View();
  Result.Port = Door.PortNumber;
  Result.Graphics = Door.GraphicsMode;
  Result.ConnectSpeed = Door.ConnectSpeed;
  Result.PortSpeed = Door.PortSpeed;
  Result.TimeLimit = Door.TimeLimit;
  FreeInfoLines();
  pc::Halt(0);
}

// Writes the info file as the launcher would, lets the program read it, and returns what it
// understood. Each call has its own machine and its own temporary directory, mounted as drive D,
// so cases in a loop do not share a file.
ReadBack ThroughTheProgram(const launcher::InfoFile& info) {
  sim::Machine m;
  sim::TempDir d;
  sim::MountDrive('D', d);
  d.Write("INFO.1", launcher::InfoFileText(info));
  // The path as the program sees it: drive D is the temporary directory, so this is the INFO.1
  // just written there.
  Game.InfoFilePath = "D:\\INFO.1";
  Result = {};
  m.Start(ReadAndApply);
  EXPECT_TRUE(m.RunToEnd(10));
  return Result;
}

// Both formats are read in three forms each, six readings in all, and every form must give the
// same fields.
TEST(DropFileReaders, EachFormatGivesEveryFieldItNeeds) {
  struct Case {
    DropFormat Format;
    std::vector<std::string> Lines;
    DropFile Expected;
  };
  // Only what DOOR32.SYS supplies is set. SysopName keeps its default because the format has no
  // such line, and the comparison below then checks that the reader leaves it alone.
  DropFile door32;
  door32.Format = DropFormat::Door32;
  door32.Line = DropLine::Telnet;
  door32.Handle = 5;
  door32.ConnectSpeed = door32.PortSpeed = 38400;
  door32.RealName = "Mary Smith";
  door32.Alias = "Puzzler";
  door32.MinutesLeft = 42;
  door32.Graphics = 1;
  door32.Node = 3;
  DropFile doorSys;
  doorSys.Format = DropFormat::DoorSys;
  doorSys.Line = DropLine::ComPort;
  doorSys.ComPort = 2;
  doorSys.ConnectSpeed = 28800;
  doorSys.PortSpeed = 57600;
  doorSys.RealName = "John Doe";
  doorSys.Alias = "Jd";
  doorSys.SysopName = "Jane Sysop";
  doorSys.MinutesLeft = 25;
  doorSys.Graphics = 1;
  doorSys.Node = 4;
  const Case cases[] = {{DropFormat::Door32, Door32(), door32}, {DropFormat::DoorSys, DoorSys(), doorSys}};
  for (const Case& c : cases) {
    // CR LF or LF, and the byte-order mark an editor may put at the start of a UTF-8 file.
    for (const auto& [end, mark] : {std::pair{"\r\n", ""}, {"\n", ""}, {"\r\n", "\xEF\xBB\xBF"}}) {
      SCOPED_TRACE(std::string(c.Format == DropFormat::Door32 ? "DOOR32.SYS" : "DOOR.SYS") +
                   (end[0] == '\r' ? ", CR LF" : ", LF") + (*mark ? ", byte-order mark" : ""));
      DropFile d = Read(c.Format, mark + Join(c.Lines, end), true);
      const DropFile& e = c.Expected;
      EXPECT_EQ(d.Format, e.Format);
      EXPECT_EQ(d.Line, e.Line);
      // A COM port has a number and the other lines have a handle, so only the one that belongs to
      // the line is compared.
      if (e.Line == DropLine::ComPort) EXPECT_EQ(d.ComPort, e.ComPort);
      else EXPECT_EQ(d.Handle, e.Handle);
      EXPECT_EQ(d.ConnectSpeed, e.ConnectSpeed);
      EXPECT_EQ(d.PortSpeed, e.PortSpeed);
      EXPECT_EQ(d.RealName, e.RealName);
      EXPECT_EQ(d.Alias, e.Alias);
      EXPECT_EQ(d.SysopName, e.SysopName);
      EXPECT_EQ(d.MinutesLeft, e.MinutesLeft);
      EXPECT_EQ(d.Graphics, e.Graphics);
      EXPECT_EQ(d.Node, e.Node);
    }
  }
}

// The port is checked twice over: the line the reader chose, and the port number the program ends
// up with. A serial or telnet handle gives port 1, not the handle's own 5, while a COM port keeps
// its number, so com3 gives 3.
TEST(DropFileReaders, CommTypesAndPortsMapToTheLine) {
  struct Case {
    DropFormat Format;
    std::vector<std::string> Lines;
    DropLine Line;
    int Port;  // the info file's
  };
  const Case cases[] = {
      {DropFormat::Door32, Door32("0"), DropLine::Local, 0},
      {DropFormat::Door32, Door32("1"), DropLine::Serial, 1},
      {DropFormat::Door32, Door32("2"), DropLine::Telnet, 1},
      {DropFormat::DoorSys, DoorSys("COM0:"), DropLine::Local, 0},
      {DropFormat::DoorSys, DoorSys("COM1:"), DropLine::ComPort, 1},
      {DropFormat::DoorSys, DoorSys("com3"), DropLine::ComPort, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Lines[0]);
    DropFile d = Read(c.Format, Join(c.Lines, "\r\n"));
    EXPECT_EQ(d.Line, c.Line);
    EXPECT_EQ(ThroughTheProgram(launcher::InfoFileFor(d, {}, 0)).Port, c.Port);
  }
  // The line option outweighs the drop file: COM0: alone means a local call and port 0, but with
  // stdio the same file gives port 1.
  launcher::Options stdio;
  stdio.Line = "stdio";
  EXPECT_EQ(launcher::PortOf(Read(DropFormat::DoorSys, Join(DoorSys("COM0:"), "\r\n")), stdio), 1);
}

// Each value goes the whole way through reader, info file and program. Emulations 1 and 2 both
// come out as 1, and 7E counts as no graphics, like NG.
TEST(DropFileReaders, GraphicsLevelsMapToTheInfoFilesNumbers) {
  auto graphicsRead = [](const DropFile& d) { return ThroughTheProgram(launcher::InfoFileFor(d, {}, 0)).Graphics; };
  const std::pair<std::string, int> door32[] = {{"0", 0}, {"1", 1}, {"2", 1}, {"3", 3}, {"4", 4}};
  for (const auto& [emulation, graphics] : door32)
    EXPECT_EQ(graphicsRead(Read(DropFormat::Door32, Join(Door32("2", emulation), "\r\n"))), graphics) << emulation;
  const std::pair<std::string, int> doorSys[] = {{"GR", 1}, {"gr", 1}, {"NG", 0}, {"7E", 0}, {"RIP", 3}};
  for (const auto& [mode, graphics] : doorSys)
    EXPECT_EQ(graphicsRead(Read(DropFormat::DoorSys, Join(DoorSys("COM1:", mode), "\r\n"))), graphics) << mode;
}

TEST(DropFileReaders, TheOriginalDoorSysHasNoSysopOrAlias) {
  std::vector<std::string> l = DoorSys();
  l.resize(31);
  DropFile d = Read(DropFormat::DoorSys, Join(l, "\r\n"));
  EXPECT_EQ(d.SysopName, "");
  EXPECT_EQ(d.RealName, "John Doe");
  std::string error;
  EXPECT_FALSE(launcher::ReadDropFile(DropFormat::DoorSys, Join(l, "\r\n"), true, d, error));
  EXPECT_EQ(error, "line 36 (the caller's alias) is missing");
}

TEST(DropFileReaders, WhatIsWrongIsNamedByItsLine) {
  struct Case {
    const char* Name;
    DropFormat Format;
    std::vector<std::string> Lines;
    std::string Error;
  };
  auto door32 = [](int line, const std::string& value) {
    auto l = Door32();
    l[size_t(line - 1)] = value;
    return l;
  };
  auto doorSys = [](int line, const std::string& value) {
    auto l = DoorSys();
    l[size_t(line - 1)] = value;
    return l;
  };
  std::vector<std::string> short32 = Door32();
  short32.resize(8);
  std::vector<std::string> shortSys = DoorSys();
  shortSys.resize(18);
  // The messages are compared whole. A minus sign makes a handle not a number rather than out of
  // range, and a name of blanks counts as empty. The last three cases fix the limit for quoting:
  // 81 characters are cut to 80 and followed by dots, exactly 80 are shown in full without them.
  const Case cases[] = {
      {"a short DOOR32.SYS", DropFormat::Door32, short32, "line 9 (the minutes left) is missing"},
      {"an empty file", DropFormat::Door32, {}, "line 1 (the comm type) is missing"},
      {"a non-numeric time", DropFormat::Door32, door32(9, "lots"), "line 9 (the minutes left) is not a number: \"lots\""},
      {"an unknown comm type", DropFormat::Door32, door32(1, "3"), "line 1 (the comm type) is out of range: 3"},
      {"an unknown emulation", DropFormat::Door32, door32(10, "7"), "line 10 (the emulation) is out of range: 7"},
      {"node 0", DropFormat::Door32, door32(11, "0"), "line 11 (the node number) is 0"},
      {"no name", DropFormat::Door32, door32(6, "  "), "line 6 (the caller's real name) is empty"},
      {"a negative handle", DropFormat::Door32, door32(2, "-1"), "line 2 (the comm or socket handle) is not a number: \"-1\""},
      {"a short DOOR.SYS", DropFormat::DoorSys, shortSys, "line 19 (the minutes left) is missing"},
      {"a port that is none", DropFormat::DoorSys, doorSys(1, "LPT1:"), "line 1 (the comm port) is not COM0: to COM8: \"LPT1:\""},
      {"COM9", DropFormat::DoorSys, doorSys(1, "COM9:"), "line 1 (the comm port) is not COM0: to COM8: \"COM9:\""},
      {"a non-numeric speed", DropFormat::DoorSys, doorSys(2, "fast"), "line 2 (the baud rate) is not a number: \"fast\""},
      {"an unknown graphics mode", DropFormat::DoorSys, doorSys(20, "VT"), "line 20 (the graphics mode) is not GR, NG, 7E or RIP: \"VT\""},
      // A line quoted is cut to its first 80 characters.
      {"a time of 64 KiB", DropFormat::Door32, door32(9, std::string(65536, '7') + "x"),
       "line 9 (the minutes left) is not a number: \"" + std::string(80, '7') + "\"..."},
      {"a port of 81 characters", DropFormat::DoorSys, doorSys(1, std::string(81, 'C')),
       "line 1 (the comm port) is not COM0: to COM8: \"" + std::string(80, 'C') + "\"..."},
      {"a mode of 80 characters", DropFormat::DoorSys, doorSys(20, std::string(80, 'G')),
       "line 20 (the graphics mode) is not GR, NG, 7E or RIP: \"" + std::string(80, 'G') + "\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    DropFile d;
    std::string error;
    EXPECT_FALSE(launcher::ReadDropFile(c.Format, Join(c.Lines, "\r\n"), false, d, error));
    EXPECT_EQ(error, c.Error);
  }
}

TEST(DropFileReaders, BlanksAroundNumbersAndTheOldLockedRateAreTaken) {
  auto l = DoorSys();
  l[18] = " 30 ";
  l[4] = "Y";
  DropFile d = Read(DropFormat::DoorSys, Join(l, "\r\n"));
  EXPECT_EQ(d.MinutesLeft, 30u);
  EXPECT_EQ(d.PortSpeed, 19200u);
  l[4] = "N";
  EXPECT_EQ(Read(DropFormat::DoorSys, Join(l, "\r\n")).PortSpeed, 28800u);
}

TEST(DropFileNames, EitherFormatIsKnownByItsNameInAnyCase) {
  const std::pair<const char*, DropFormat> names[] = {{"DOOR32.SYS", DropFormat::Door32},
                                                      {"door32.sys", DropFormat::Door32},
                                                      {"DOOR.SYS", DropFormat::DoorSys},
                                                      {"Door.Sys", DropFormat::DoorSys}};
  for (const auto& [name, format] : names) {
    DropFormat f;
    ASSERT_TRUE(launcher::DropFormatOf(name, f)) << name;
    EXPECT_EQ(f, format) << name;
  }
  DropFormat f;
  EXPECT_FALSE(launcher::DropFormatOf("DORINFO1.DEF", f));
}

TEST(DropFileNames, AFileIsFoundWhateverItsCase) {
  sim::TempDir d;
  d.Write("door32.sys", "x");
  d.Write("NODE/DOOR.SYS", "y");
  // The answer carries the name as it is spelled on disk, not as it was asked for, so the launcher
  // can open it on a file system that tells cases apart.
  EXPECT_EQ(launcher::FindAnyCase(d.Path(), "DOOR32.SYS"), d / "door32.sys");
  EXPECT_EQ(launcher::FindAnyCase(d.Path(), "door32.sys"), d / "door32.sys");
  EXPECT_EQ(launcher::FindAnyCase(d / "NODE", "door.sys"), d / "NODE/DOOR.SYS");
  // Only the directory given is searched: NODE holds a DOOR.SYS, but it is not found from the
  // level above.
  EXPECT_EQ(launcher::FindAnyCase(d.Path(), "door.sys"), "");
  EXPECT_EQ(launcher::FindAnyCase(d.Path(), "NODE"), "");  // a directory is no file
}

// The sysop's name comes from the options first, then from the drop file, and is "Sysop" when
// neither has one. Record 65535 is the largest the type holds and must come back unchanged.
TEST(DropFileToInfoFile, TheProgramReadsBackWhatEachDropFileSays) {
  launcher::Options named;
  named.Sysop = "Joe Sysop";
  named.Bbs = "The Puzzle Box";
  launcher::Options alias;
  alias.Alias = true;
  struct Case {
    const char* What;
    DropFormat Format;
    std::string Text;
    launcher::Options Options;
    uint16_t Record;
    ReadBack Expected;  // all but Lines
  };
  // Lines stays empty here, since these cases compare only the values the program derived.
  auto expect = [](std::string sysop, std::string caller, int port, int32_t speed, int32_t portSpeed, int32_t time,
                   int graphics, std::string bbs, std::string record) {
    ReadBack r;
    r.Sysop = sysop;
    r.Caller = caller;
    r.Port = port;
    r.ConnectSpeed = speed;
    r.PortSpeed = portSpeed;
    r.TimeLimit = time;
    r.Graphics = graphics;
    r.Bbs = bbs;
    r.Record = record;
    return r;
  };
  const Case cases[] = {
      {"DOOR32.SYS, the names from the options", DropFormat::Door32, Join(Door32(), "\r\n"), named, 7,
       expect("Joe Sysop", "Mary Smith", 1, 38400, 38400, 42, 1, "The Puzzle Box", "7")},
      {"DOOR.SYS by alias, its own sysop", DropFormat::DoorSys, Join(DoorSys("COM2:", "RIP"), "\r\n"), alias, 0,
       expect("Jane Sysop", "Jd", 2, 28800, 57600, 25, 3, "", "0")},
      {"DOOR.SYS with the sysop's name in the options, which win", DropFormat::DoorSys, Join(DoorSys(), "\r\n"), named,
       2, expect("Joe Sysop", "John Doe", 2, 28800, 57600, 25, 1, "The Puzzle Box", "2")},
      {"DOOR32.SYS of a local call", DropFormat::Door32, Join(Door32("0", "0"), "\n"), {}, 65535,
       expect("Sysop", "Mary Smith", 0, 38400, 38400, 42, 0, "", "65535")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // The alias option is needed in both steps: the reader then insists on the alias line, and
    // InfoFileFor gets the same options to choose which name becomes the caller's.
    DropFile d = Read(c.Format, c.Text, c.Options.Alias);
    ReadBack r = ThroughTheProgram(launcher::InfoFileFor(d, c.Options, c.Record));
    const ReadBack& e = c.Expected;
    EXPECT_EQ(r.Sysop, e.Sysop);
    EXPECT_EQ(r.Caller, e.Caller);
    EXPECT_EQ(r.Port, e.Port);
    EXPECT_EQ(r.ConnectSpeed, e.ConnectSpeed);
    EXPECT_EQ(r.PortSpeed, e.PortSpeed);
    EXPECT_EQ(r.TimeLimit, e.TimeLimit);
    EXPECT_EQ(r.Graphics, e.Graphics);
    EXPECT_EQ(r.Bbs, e.Bbs);
    EXPECT_EQ(r.Record, e.Record);
  }
}

TEST(DropFileToInfoFile, OutsideTextsStayTextsCutToWhatTheProgramKeeps) {
  launcher::InfoFile info;
  // A caller's name with the program's control-code lead byte, an escape sequence and line
  // breaks: none of it may reach the program as anything but the name's letters.
  info.CallerName = "Mary\x10" "C0E\r\nSmith\x1b[2J\x7f";
  info.SysopName = std::string(100, 'S');
  info.BbsName = "The " + std::string(60, 'B');
  info.Port = 1;
  const std::string text = launcher::InfoFileText(info);
  // Twelve line ends for twelve lines: the CR LF inside the name has not added one, which would
  // have shifted every later value onto the wrong line.
  int lines = 0;
  for (char c : text) lines += c == '\n';
  EXPECT_EQ(lines, 12);
  ReadBack r = ThroughTheProgram(info);
  // Only the control bytes are gone. The printable characters that followed them, C0E and [2J,
  // stay as ordinary text, and with the line break removed the two names run together.
  EXPECT_EQ(r.Lines[1], "MaryC0ESmith[2J");
  EXPECT_EQ(r.Caller, "Maryc0esmith[2j");  // one word, as the program spells names
  EXPECT_EQ(r.Lines[0], std::string(80, 'S'));
  // The name is 64 characters long and is cut to 50: "The " and 46 of the 60 letters.
  EXPECT_EQ(r.Lines[7], ("The " + std::string(60, 'B')).substr(0, 50));
  EXPECT_EQ(r.Bbs, r.Lines[7]);
  EXPECT_EQ(r.Port, 1);
}

}  // namespace
