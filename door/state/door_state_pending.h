// Stand-in for the door state (door/state/door_state.h, written alongside): the fields that
// output routing and key input read and write, with their start-up values. Replaced by the
// door state module when it is merged.
#pragma once
#include <cstdint>

#include "pc/counted_string.h"

enum : uint8_t { Both = 0, LocalOnly = 1, RemoteOnly = 2 };    // OutputRouting
enum : uint8_t { InputLocal = 0, InputRemote = 1, InputNone = 2 };  // InputSource

struct DoorStateRecord {
  uint8_t OutputRouting = Both;
  uint8_t Foreground = 7;
  uint8_t Background = 0;
  bool LocalMode = true;
  uint8_t GraphicsMode = 1;
  uint8_t LeftMargin = 1;
  uint8_t RightMargin = 80;
  uint8_t ScreenRows = 25;
  bool DoorOpen = false;
  bool DirectVideo = false;
  uint8_t InputSource = InputNone;
  pc::CountedString<50> TypeAhead;
  int32_t InactivitySeconds = 180;
};
extern DoorStateRecord Door;

// Sets the console's direct-video switch to the door's setting.
void SyncDirectVideo();
