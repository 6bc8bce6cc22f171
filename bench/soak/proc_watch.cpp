#include "bench/soak/proc_watch.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace soak {

bool LookAt(pid_t pid, ProcLook& look) {
  const std::string dir = "/proc/" + std::to_string(pid);
  FILE* f = std::fopen((dir + "/status").c_str(), "re");
  if (!f) return false;
  char line[256];
  look = ProcLook{};
  bool rss = false;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "VmRSS:", 6) == 0) {
      look.RssKiB = std::atol(line + 6);
      rss = true;
    } else if (std::strncmp(line, "VmHWM:", 6) == 0) {
      look.HwmKiB = std::atol(line + 6);
    }
  }
  std::fclose(f);
  if (!rss) return false;
  DIR* d = opendir((dir + "/fd").c_str());
  if (!d) return false;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') ++look.Fds;
  closedir(d);
  return true;
}

void ProcFigures::Add(const ProcLook& l) {
  ++Looks;
  RssSumKiB += double(l.RssKiB);
  RssMaxKiB = std::max(RssMaxKiB, l.RssKiB);
  HwmMaxKiB = std::max(HwmMaxKiB, l.HwmKiB);
  FdsMax = std::max(FdsMax, l.Fds);
}

}  // namespace soak
