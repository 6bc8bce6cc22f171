// The processes a test has started and what they started in turn, read from /proc by their
// parents. The test is made the reaper of every orphan among them, so that a process whose
// parent has ended is still found under the test (as a zombie until reaped: zombies count as
// ended).
#pragma once
#include <dirent.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace process_tree {

struct Process {
  pid_t Pid = 0;
  std::string Name;  // the command's name as the kernel keeps it (15 characters at most)
  char State = 0;    // 'Z': ended, not yet reaped
  pid_t Parent = 0;
};

// Orphans of the test's descendants become the test's children rather than init's.
inline bool AdoptOrphans() { return prctl(PR_SET_CHILD_SUBREAPER, 1) == 0; }

// Every process of the system.
inline std::vector<Process> All() {
  std::vector<Process> all;
  DIR* d = opendir("/proc");
  if (!d) return all;
  while (dirent* e = readdir(d)) {
    Process p;
    p.Pid = std::atoi(e->d_name);
    if (p.Pid <= 0) continue;
    std::ifstream in("/proc/" + std::string(e->d_name) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) continue;
    // "pid (name) state ppid ...": the name may hold spaces and parentheses.
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    p.Name = stat.substr(open + 1, close - open - 1);
    std::istringstream rest(stat.substr(close + 1));
    rest >> p.State >> p.Parent;
    all.push_back(p);
  }
  closedir(d);
  return all;
}

// Every living descendant of root, parents before their children.
inline std::vector<Process> Descendants(pid_t root = getpid()) {
  std::multimap<pid_t, Process> children;
  for (const Process& p : All())
    if (p.State != 'Z' && p.State != 'X') children.emplace(p.Parent, p);
  std::vector<Process> found;
  std::vector<pid_t> todo{root};
  while (!todo.empty()) {
    const pid_t p = todo.back();
    todo.pop_back();
    auto [first, last] = children.equal_range(p);
    for (auto i = first; i != last; ++i) {
      found.push_back(i->second);
      todo.push_back(i->second.Pid);
    }
  }
  return found;
}

// How many of root's descendants go by the name.
inline int Count(const std::string& name, pid_t root = getpid()) {
  auto all = Descendants(root);
  return int(std::count_if(all.begin(), all.end(), [&](const Process& p) { return p.Name == name; }));
}

// The names of root's descendants, for a failure's message: "slx 1234, websockify 1240".
inline std::string Names(pid_t root = getpid()) {
  std::string s;
  for (const Process& p : Descendants(root)) s += (s.empty() ? "" : ", ") + p.Name + " " + std::to_string(p.Pid);
  return s.empty() ? "none" : s;
}

// Reaps the test's children that have ended, but those it waits for itself (keep): the
// orphans it has adopted. Until then they are zombies, which Descendants leaves out.
inline void ReapOrphans(const std::vector<pid_t>& keep = {}) {
  for (const Process& p : All())
    if (p.State == 'Z' && p.Parent == getpid() && std::find(keep.begin(), keep.end(), p.Pid) == keep.end())
      waitpid(p.Pid, nullptr, WNOHANG);
}

}  // namespace process_tree
