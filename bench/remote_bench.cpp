// Remote calls of the built program with its COM1 on a socket (fd:3), the caller's end here:
// output through the whole path (door output, UART driver, UART, line) into the socket; a
// caller's arrow key to the block's redraw arriving back; the processor time of a call that
// waits at the menu.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bench/cpu_time.h"
#include "tests/support/slx_process.h"

namespace {

using Clock = std::chrono::steady_clock;

// The program with a caller on a socketpair.
class Call {
 public:
  Call() {
    int sv[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv);
    slx_.Start("fd:3", sv[1]);
    close(sv[1]);
    fd_ = sv[0];
  }
  ~Call() { close(fd_); }

  void Send(const std::string& keys) {
    size_t at = 0;
    while (at < keys.size()) {
      ssize_t n = write(fd_, keys.data() + at, keys.size() - at);
      if (n <= 0) return;
      at += size_t(n);
    }
  }
  // Reads until `total` bytes have come since the call began (false on a 10 s stall).
  bool ReadUpTo(size_t total) {
    char buf[65536];
    while (received_.size() < total) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 10000) <= 0) return false;
      ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) return false;
      received_.append(buf, size_t(n));
    }
    return true;
  }
  // Reads until the text has arrived after `from`, and then until the line is quiet a moment.
  bool ReadUntil(const std::string& text, size_t from) {
    while (received_.find(text, from) == std::string::npos)
      if (!ReadUpTo(received_.size() + 1)) return false;
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) return true;
      if (!ReadUpTo(received_.size() + 1)) return false;
    }
  }
  size_t Received() const { return received_.size(); }
  // Processor time the program has used so far, in seconds.
  double CpuSeconds() const { return bench::CpuSeconds(slx_.Pid()); }

 private:
  slx_process::Program slx_;
  int fd_ = -1;
  std::string received_;
};

// Grid 1 on the caller's screen.
bool ToTheBoard(Call& call) {
  if (!call.ReadUntil("Your Choice", 0)) return false;
  size_t from = call.Received();
  call.Send("1\r");
  return call.ReadUntil("Your Command : ", from);
}

// The caller asks for the board to be redrawn, many times over; every byte arrives.
void BM_OutputIntoASocket(benchmark::State& state) {
  Call call;
  if (!ToTheBoard(call)) return state.SkipWithError("no board");
  size_t from = call.Received();
  call.Send("r");
  if (!call.ReadUntil("Your Command : ", from)) return state.SkipWithError("no redraw");
  const size_t redraw = call.Received() - from;
  const int redraws = int(state.range(0));
  size_t bytes = 0;
  double cpu = call.CpuSeconds();
  auto start = Clock::now();
  for (auto _ : state) {
    size_t target = call.Received() + redraw * size_t(redraws);
    call.Send(std::string(size_t(redraws), 'r'));
    if (!call.ReadUpTo(target)) return state.SkipWithError("output stalled");
    bytes += redraw * size_t(redraws);
  }
  state.SetBytesProcessed(int64_t(bytes));
  state.counters["redraw_bytes"] = double(redraw);
  // How busy the program was meanwhile: near 100 % means its own work sets the pace.
  state.counters["program_cpu_percent"] =
      100 * (call.CpuSeconds() - cpu) / std::chrono::duration<double>(Clock::now() - start).count();
}
BENCHMARK(BM_OutputIntoASocket)->Arg(200)->UseRealTime()->Unit(benchmark::kMillisecond);

// Block B in move mode, right and left in turn: from the arrow key's last byte written to the
// last byte of the block's redraw read back.
void BM_ArrowKeyToRedraw(benchmark::State& state) {
  Call call;
  if (!ToTheBoard(call)) return state.SkipWithError("no board");
  size_t from = call.Received();
  call.Send("b");
  if (!call.ReadUntil("Moving Block B", from)) return state.SkipWithError("no move mode");
  size_t sizes[2];
  for (int i = 0; i < 2; ++i) {
    from = call.Received();
    call.Send(i ? "\x1b[D" : "\x1b[C");
    if (!call.ReadUntil("Your Command : ", from)) return state.SkipWithError("no redraw");
    sizes[i] = call.Received() - from;
  }
  std::vector<double> micros;
  int turn = 0;
  for (auto _ : state) {
    size_t target = call.Received() + sizes[turn];
    auto start = Clock::now();
    call.Send(turn ? "\x1b[D" : "\x1b[C");
    if (!call.ReadUpTo(target)) return state.SkipWithError("redraw stalled");
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    micros.push_back(seconds * 1e6);
    turn ^= 1;
  }
  std::sort(micros.begin(), micros.end());
  if (!micros.empty()) state.counters["median_us"] = micros[micros.size() / 2];
}
BENCHMARK(BM_ArrowKeyToRedraw)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

// The call waits at the menu for five seconds: its share of one core.
void BM_IdleCallProcessorTime(benchmark::State& state) {
  Call call;
  if (!call.ReadUntil("Your Choice", 0)) return state.SkipWithError("no menu");
  for (auto _ : state) {
    double cpu = call.CpuSeconds();
    auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    double wall = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(wall);
    state.counters["cpu_percent"] = 100 * (call.CpuSeconds() - cpu) / wall;
  }
}
BENCHMARK(BM_IdleCallProcessorTime)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
