// A whole local call on the simulated machine: the parent door's directory with its grid and
// player files, the program in a subdirectory beside its info file, and the sysop's screen.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/program.h"
#include "sim/dos_setup.h"
#include "sim/machine.h"
#include "sim/screen.h"
#include "tests/support/grid_fixtures.h"

namespace call {

struct Call : ::testing::Test {
  sim::Machine m;
  sim::TempDir d;

  Call() {
    sim::MountDrive('D', d);
    sim::PutProgram("D:\\PUZ\\SLX\\SLX");
  }

  void Grids(const std::vector<game::GridRecord>& grids) { d.Write("PUZ/GRID.DAT", fixture::GridFile(grids)); }
  void Players(const std::string& records) { d.Write("PUZ/PLAYER.DAT", records); }
  void Info(const std::string& recordLine = "0", const std::string& callerLine = "Mary Smith") {
    const std::string lines[12] = {"Joe Sysop", callerLine, "0", "0",        "0",        "60",
                                   "1",         "Test BBS",   "",  "",         recordLine, ""};
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    d.Write("PUZ/SLX/INFO.1", text);
  }
  // The usual call: the grids, Mary's record first in the player file, the info file.
  void Prepare(const std::vector<game::GridRecord>& grids, int speedClass, int gridReached) {
    Grids(grids);
    Players(fixture::PlayerRecord("Mary", speedClass, gridReached));
    Info();
  }

  void Begin() { m.Start(game::ProgramEntry); }
  void Keys(const std::string& keys) {
    m.Type(keys);
    m.RunUntilIdle();
  }
  void Arrow(uint8_t scan) {
    m.Press(scan);
    m.RunUntilIdle();
  }

  static std::string At(int column, int row, int length) { return sim::ScreenText(row, column, length); }
  static std::string Row(int row) { return sim::ScreenLine(row); }
  // The panel's part of a row, from column 40, without trailing blanks.
  static std::string PanelRow(int row) { return Trim(At(40, row, 41)); }
  static uint8_t Colour(int column, int row) { return sim::ScreenAttribute(column, row); }
  // The seconds shown at column 48 of row 6.
  static int Seconds() { return std::stoi("0" + Trim(At(48, 6, 4))); }
  static std::string Trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  // What the eye sees: each cell's character and colour, cells drawn in their background's
  // colour counting as blanks.
  static std::string Picture() {
    std::string s;
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) {
        sim::Cell cell = sim::ScreenCell(c, r);
        bool hidden = (cell.Attribute & 0x0F) == ((cell.Attribute >> 4) & 0x07) || cell.Character == ' ';
        s += hidden ? ' ' : char(cell.Character);
        s += hidden ? char(cell.Attribute & 0x70) : char(cell.Attribute);
      }
    return s;
  }
  static bool ScreenHas(const std::string& text) {
    for (int r = 1; r <= 25; ++r)
      if (sim::ScreenText(r).find(text) != std::string::npos) return true;
    return false;
  }
};

}  // namespace call
