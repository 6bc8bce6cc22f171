// The door's hot paths, in-process, in a remote call as the program runs it: the Linux host,
// COM1's UART driven by the UART driver, its line a socket pair whose far end another thread
// reads. Bytes per second are of the bytes that reach the caller (or, for parsing, of the text
// taken in), so that every stage can be held against the whole path's goal of 10 MB/s.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "door/call/port_open.h"
#include "door/io/ansi_terminal.h"
#include "door/io/control_codes.h"
#include "door/io/routing.h"
#include "door/io/saved_screens.h"
#include "door/serial/port_driver.h"
#include "door/startup.h"
#include "door/state/door_state.h"
#include "host/linux_host.h"
#include "host/serial_endpoint_ports.h"
#include "pc/cpu/cpu.h"
#include "pc/cpu/io.h"
#include "pc/cpu/memory.h"
#include "pc/machine/load.h"
#include "pc/runtime/console.h"

using door::AnsiPutChar;
using door::Door;
using door::DoorPort;
using door::DoorStartup;
using door::Driver;
using door::EmitChar;
using door::MoveCursor;
using door::OpenPort;
using door::PortHandle;
using door::PortLayerStartup;
using door::RenderText;
using door::RestoreScreen;
using door::SaveScreen;
using door::SetForeground;
using door::UtilityStartup;
using door::VisibleText;
using door::WriteText;

namespace {

// Bytes handed to the port driver, counted on their way.
uint64_t CallerBytes = 0;
void (*UartTransmit)(PortHandle, uint8_t) = nullptr;
void CountingTransmit(PortHandle port, uint8_t b) {
  ++CallerBytes;
  UartTransmit(port, b);
}

std::atomic<uint64_t> Drained{0};

// The program's start-up up to an open remote call on COM1, once per process.
void OpenCall() {
  static bool open = false;
  if (open) return;
  open = true;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
  std::thread([fd = fds[0]] {
    char buf[1 << 16];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) Drained += uint64_t(n);
  }).detach();
  setenv("SLX_COM1", ("fd:" + std::to_string(fds[1])).c_str(), 1);
  static host::LinuxHost linuxHost;
  pc::ResetToLoadState();
  pc::CurrentHost = &linuxHost;
  host::ApplyMachineSettings();  // the program's directory: the build's
  UtilityStartup();
  PortLayerStartup();
  DoorStartup();
  Door.PortNumber = 1;
  Door.ShowBanner = false;
  OpenPort();
  UartTransmit = Driver.TransmitByte;
  Driver.TransmitByte = CountingTransmit;
}

// Everything queued has gone to the line and been written.
void Settle() {
  while (true) {
    uint16_t inFree, outFree, inUsed, outUsed;
    ReadBufferCounts(DoorPort, inFree, outFree, inUsed, outUsed);
    if (outUsed == 0) break;
    pc::SafePoint();
  }
  pc::PumpDevices();
  host::FlushComLines();
}

// One page of text as the help screens write it: centred lines with colour codes.
const std::string& HelpPage() {
  static const std::string page = [] {
    std::string p;
    for (int i = 0; i < 20; ++i) {
      p += "\x10" "C0B";
      p += "Blocks can go Up and Down, or Left and Right, but not both, line ";
      p += std::to_string(i);
      p += "\x10" "C0E (note)\r\n";
    }
    return p;
  }();
  return page;
}

void ReportCallerBytes(benchmark::State& state, uint64_t before) {
  state.SetBytesProcessed(int64_t(CallerBytes - before));
}

// Control-code parsing alone: the visible characters of a page, nothing performed.
void BM_ControlCodeParsing(benchmark::State& state) {
  OpenCall();
  const std::string& page = HelpPage();
  for (auto _ : state) benchmark::DoNotOptimize(VisibleText(page));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page.size()));
}
BENCHMARK(BM_ControlCodeParsing);

// RenderText performing a page: colours, text and line ends to both screens.
void BM_RenderTextBothScreens(benchmark::State& state) {
  OpenCall();
  const std::string& page = HelpPage();
  uint64_t before = CallerBytes;
  for (auto _ : state) {
    pc::GotoXY(1, 1);
    RenderText(page, true);
  }
  Settle();
  ReportCallerBytes(state, before);
}
BENCHMARK(BM_RenderTextBothScreens);

// EmitChar of plain characters to both screens.
void BM_EmitCharBothScreens(benchmark::State& state) {
  OpenCall();
  const std::string line = "The quick brown fox jumps over the lazy dog, again and again and again";
  uint64_t before = CallerBytes;
  for (auto _ : state) {
    pc::GotoXY(1, 5);
    for (char c : line) EmitChar(c);
  }
  Settle();
  ReportCallerBytes(state, before);
}
BENCHMARK(BM_EmitCharBothScreens);

// The local terminal interpreter on what a board repaint sends the caller.
void BM_LocalAnsiInterpreter(benchmark::State& state) {
  OpenCall();
  static std::string stream = [] {
    std::string s;
    auto keep = Driver.TransmitByte;
    static std::string* into = nullptr;
    into = &s;
    Driver.TransmitByte = [](PortHandle, uint8_t b) { *into += char(b); };
    for (int r = 1; r <= 18; ++r)
      for (int c = 1; c <= 6; ++c) {
        MoveCursor(uint8_t(3 * c - 1), uint8_t(r + 1));
        SetForeground(uint8_t(9 + (r + c) % 7));
        WriteText("\xB1\xB1\xB1");
      }
    Driver.TransmitByte = keep;
    return s;
  }();
  for (auto _ : state)
    for (char c : stream) AnsiPutChar(c);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
}
BENCHMARK(BM_LocalAnsiInterpreter);

// The UART path: TransmitByte into the driver's buffer, the interrupt handler feeding the UART,
// the UART handing bytes to the Linux host's line, the line writing them into the socket.
void BM_UartTransmitToLine(benchmark::State& state) {
  OpenCall();
  uint64_t before = CallerBytes;
  uint8_t b = 0;
  for (auto _ : state) {
    for (int i = 0; i < 256; ++i) {
      while (!TransmitReady(DoorPort)) pc::SafePoint();
      TransmitByte(DoorPort, b++);
    }
  }
  Settle();
  ReportCallerBytes(state, before);
}
BENCHMARK(BM_UartTransmitToLine);

// A full screen of coloured text saved, then restored on both screens.
void BM_RestoreScreenFull(benchmark::State& state) {
  OpenCall();
  for (int i = 0; i < 80 * 24; ++i) {
    pc::Memory[pc::Linear(pc::TextSegment(), uint16_t(2 * i))] = uint8_t('A' + i % 26);
    pc::Memory[pc::Linear(pc::TextSegment(), uint16_t(2 * i + 1))] = uint8_t(1 + i / 7 % 15);
  }
  SaveScreen(7);
  uint64_t before = CallerBytes;
  for (auto _ : state) RestoreScreen(7);
  Settle();
  ReportCallerBytes(state, before);
}
BENCHMARK(BM_RestoreScreenFull);

// The emulated PC's two most frequent operations on these paths.
void BM_TickCounterRead(benchmark::State& state) {
  OpenCall();
  for (auto _ : state) {
    benchmark::DoNotOptimize(pc::PeekL(pc::BiosDataSeg, pc::BdaTickCounter));
    pc::NoteActivity();  // a program that is busy: the reads never add up to a wait
  }
}
BENCHMARK(BM_TickCounterRead);

void BM_UartRegisterRead(benchmark::State& state) {
  OpenCall();
  uint16_t lsr = uint16_t(PortBaseAddress(DoorPort) + 5);
  for (auto _ : state) benchmark::DoNotOptimize(pc::PortIn(lsr));
}
BENCHMARK(BM_UartRegisterRead);

}  // namespace

BENCHMARK_MAIN();
