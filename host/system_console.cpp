/*
 * Compares a device with each name in the kernel's list of active consoles; a list that cannot be
 * opened gives false.
 */
#include "host/system_console.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace host {

namespace {
constexpr const char* ActiveConsoles = "/sys/class/tty/console/active";

bool SameDevice(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  // st_rdev identifies the device behind a node, so a symlink to /dev/ttyS0 matches it too.
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode) &&
         sa.st_rdev == sb.st_rdev;
}
}  // namespace

bool IsSystemConsole(const std::string& devicePath) {
  std::ifstream in(ActiveConsoles);
  std::string name;
  while (in >> name) {
    const std::string console = "/dev/" + name;
    if (devicePath == console || SameDevice(devicePath, console)) return true;
  }
  return false;
}

}  // namespace host
