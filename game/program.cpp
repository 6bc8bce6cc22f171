#include "game/program.h"

#include "door/call/port_open.h"
#include "door/serial/port_driver.h"
#include "door/startup.h"
#include "door/state/door_state.h"
#include "door/util/files.h"
#include "door/util/text.h"
#include "game/choose_grid.h"
#include "game/game_state.h"
#include "game/info_file.h"
#include "game/player_file.h"
#include "pc/files/file_io.h"
#include "pc/runtime/runtime.h"

namespace game {

using namespace door;

namespace {
// The door may end the call inside any wait, and a failed file operation ends the program at
// once: the info lines go back to the heap on those ways out as well.
struct InfoLinesHeld {
  ~InfoLinesHeld() { FreeInfoLines(); }
};
}  // namespace

void ProgramEntry() {
  // The run time and its console have started before the entry is called.
  UtilityStartup();
  PortLayerStartup();
  DoorStartup();
  InfoFileStartup();
  RunExtension();
  pc::Halt(0);
}

void RunExtension() {
  SetProgramName("SLX");
  SetProgramVersion(".5");
  Door.LogFileName = "SLX.LOG";

  pc::CountedString<79> d = GetProgramDirectory();
  Game.InfoFilePath = AddBackslash(d);
  Game.InfoFilePath += "INFO.";
  Game.InfoFilePath += IntToText(Door.NodeNumber);

  // The parent door's directory: the program's directory without its last component. For
  // a program in a drive's root there is none, and the change only selects the drive.
  pc::CountedString<79> parent = d;
  while (!parent.Empty() && parent[parent.Length()] != '\\') parent.SetLength(parent.Length() - 1);
  if (parent.Empty()) parent = d;
  else parent.SetLength(parent.Length() - 1);
  pc::ChDir(parent);

  Game.GridFileName = "GRID.DAT";
  if (!FileExists(Game.InfoFilePath)) return;

  AllocInfoLines();
  const InfoLinesHeld held;
  ReadInfoFile();
  std::array<InfoLine, 4> rest = ApplyInfoFile();
  Game.PlayerRecordNumber = uint16_t(TextToInt(rest[2]));  // line 11
  LoadPlayer(Game.PlayerRecordNumber);
  Door.ShowBanner = false;
  OpenPort();
  ChooseGrid();
  FreeInfoLines();
}

}  // namespace game
