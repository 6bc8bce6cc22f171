// The program's info file ("INFO.1") as the launcher writes it for a call: the 12 lines the
// program reads (game/info_file.h), each cleaned of control characters and cut to what the
// program keeps of it, in DOS lines.
#pragma once
#include <cstdint>
#include <string>

namespace launcher {

struct InfoFile {
  std::string SysopName;
  std::string CallerName;
  int Port = 0;  // 0: a local call
  uint32_t ConnectSpeed = 0;
  uint32_t PortSpeed = 0;
  uint32_t MinutesLeft = 0;
  int Graphics = 0;  // 0 ASCII, 1 ANSI, 3 RIP, 4 MAX
  std::string BbsName;
  uint16_t PlayerRecord = 0;  // the caller's record in PLAYER.DAT
};

// The file's text.
std::string InfoFileText(const InfoFile& info);

}  // namespace launcher
