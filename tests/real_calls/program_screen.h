// The screen of a running build/slx read from outside, headless or not: the emulated PC's video
// memory and BIOS data area (the adapter, the cursor) copied out of the process's memory
// (process_vm_readv; the address of pc::Memory from the program's symbol table and where the
// executable is mapped) into this process's pc::Memory, where the screen readers of sim/screen.h
// look. A test compares a terminal's screen with it by sim::CompareScreens.
#pragma once
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "pc/bios/video.h"
#include "pc/cpu/memory.h"

namespace program_screen {

// Where pc::Memory lies in the executable: the symbol's value, and whether the executable is
// position-independent (then the value counts from where its first part is mapped). 0 when the
// symbol table does not have it.
struct MemorySymbol {
  uint64_t Value = 0;
  bool Relative = false;
};

inline MemorySymbol FindMemorySymbol(const std::string& executable) {
  MemorySymbol s;
  if (FILE* p = popen(("nm -P --defined-only '" + executable + "' 2>/dev/null").c_str(), "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
      char name[256], type;
      unsigned long long value;
      if (std::sscanf(line, "%255s %c %llx", name, &type, &value) == 3 && std::string(name) == "_ZN2pc6MemoryE")
        s.Value = value;
    }
    pclose(p);
  }
  std::ifstream elf(executable, std::ios::binary);
  unsigned char header[18] = {};
  elf.read(reinterpret_cast<char*>(header), sizeof header);
  s.Relative = header[16] == 3;  // ET_DYN
  return s;
}

// Where the process's executable is mapped from its start; 0 when not found, or when the
// process is not the program (yet: the launcher becomes it).
inline uint64_t MappedAt(pid_t pid) {
  char exe[4096];
  ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), exe, sizeof exe - 1);
  if (n <= 0) return 0;
  const std::string path(exe, size_t(n));
  if (path.size() < 4 || path.compare(path.size() - 4, 4, "/slx") != 0) return 0;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(maps, line);) {
    unsigned long long start, end, offset;
    char perms[8];
    int at = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx %7s %llx %*s %*s %n", &start, &end, perms, &offset, &at) < 4) continue;
    if (offset == 0 && at > 0 && line.substr(size_t(at)) == path) return start;
  }
  return 0;
}

// Copies the running program's BIOS data area and text screen into this process's pc::Memory;
// false when they cannot be read (the process has ended, or is not the program yet).
inline bool Read(pid_t pid) {
  static const MemorySymbol symbol = FindMemorySymbol(std::string(SLX_BUILD_DIR) + "/slx");
  if (symbol.Value == 0) return false;
  uint64_t base = symbol.Value;
  if (symbol.Relative) {
    uint64_t mapped = MappedAt(pid);
    if (mapped == 0) return false;
    base += mapped;
  }
  auto copy = [&](uint32_t linear, size_t size) {
    iovec local{&pc::Memory[linear], size};
    iovec remote{reinterpret_cast<void*>(base + linear), size};
    return process_vm_readv(pid, &local, 1, &remote, 1, 0) == ssize_t(size);
  };
  const uint32_t bda = pc::Linear(pc::BiosDataSeg, 0);
  if (!copy(bda, 0x100)) return false;
  return copy(pc::Linear(pc::TextSegment(), 0), size_t(pc::TextBytes));
}

}  // namespace program_screen
