// What the grid's panel beside the board shows, read from a screen's text.
#pragma once
#include <cstdlib>
#include <string>

namespace grid_panel {

// The seconds the panel shows ("Time  : 237"); -1 when it shows none.
inline int GridSecondsShown(const std::string& screen) {
  size_t at = screen.find("Time  : ");
  return at == std::string::npos ? -1 : std::atoi(screen.c_str() + at + 8);
}

}  // namespace grid_panel
