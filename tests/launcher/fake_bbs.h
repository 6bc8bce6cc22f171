// A small BBS for the launcher's tests, run as a socket-door BBS runs a door: it takes a TCP
// caller on the loopback, writes the node's DOOR32.SYS naming the caller's socket (comm type 2,
// telnet) and starts build/slx-door on it with the socket inherited; when the door has ended
// the BBS still has the socket and goes on with the caller. The door's directory holds the
// grids and the players' records the test gives.
#pragma once
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/line_helpers.h"
#include "tests/support/slx_process.h"

namespace fake_bbs {

namespace fs = std::filesystem;
using slx_directory::ReadFile;
using slx_directory::WriteFile;

// One node's call: the BBS's end of the caller's socket, the caller's end, the door's process.
struct Node {
  int BbsEnd = -1;
  int CallerEnd = -1;
  pid_t Door = -1;
  int Stderr = -1;  // read end of the door's stderr
  bool Ended = false;
};

class Bbs {
 public:
  Bbs() : root_(fs::temp_directory_path() / slx_directory::UniqueName("slx-bbs")) {
    fs::create_directories(root_ / "door");
    listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(listen_, reinterpret_cast<sockaddr*>(&a), len) == 0 && listen(listen_, 8) == 0)
      getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    address_ = a;
  }
  ~Bbs() {
    for (auto& [n, node] : nodes_) {
      if (node.Door > 0 && !node.Ended) {
        kill(node.Door, SIGKILL);
        waitpid(node.Door, nullptr, 0);
      }
      for (int fd : {node.BbsEnd, node.CallerEnd, node.Stderr})
        if (fd >= 0) close(fd);
    }
    close(listen_);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  Bbs(const Bbs&) = delete;
  Bbs& operator=(const Bbs&) = delete;

  fs::path Door() const { return root_ / "door"; }
  fs::path NodeDir(int n) const { return root_ / ("node" + std::to_string(n)); }

  // A caller connects and the BBS takes the call on node n; the caller's end of the socket.
  int Answer(int n) {
    Node& node = nodes_[n];
    for (int fd : {node.BbsEnd, node.CallerEnd, node.Stderr})
      if (fd >= 0) close(fd);
    node = Node{};
    node.CallerEnd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(node.CallerEnd, reinterpret_cast<const sockaddr*>(&address_), sizeof address_) != 0) return -1;
    node.BbsEnd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    return node.CallerEnd;
  }

  // The BBS hands node n's door this descriptor in place of a caller's socket (the BBS owns it).
  void HandOver(int n, int fd) {
    Node& node = nodes_[n];
    if (node.BbsEnd >= 0) close(node.BbsEnd);
    node.BbsEnd = fd;
  }

  // The drop file of node n's call, as the BBS writes it: the caller's socket is descriptor
  // 10 + n in the door (comm type 2, telnet; 1 for a serial line).
  void WriteDoor32(int n, const std::string& name, int minutes = 30, const std::string& fileName = "door32.sys",
                   int commType = 2) {
    const std::string lines[] = {std::to_string(commType), std::to_string(Handle(n)), "38400", "Fake BBS 1.0", "1", name, "Alias of " + name,
                                 "20", std::to_string(minutes), "1", std::to_string(n)};
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    WriteFile(NodeDir(n) / fileName, text);
  }

  // Runs slx-door with the arguments given (after its own path), headless, its stderr kept; as
  // the user given (its group the same number) where one is.
  void RunDoor(int n, const std::vector<std::string>& args, uid_t user = 0) {
    Node& node = nodes_[n];
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0) return;
    if (node.Stderr >= 0) close(node.Stderr);
    node.Ended = false;
    node.Stderr = err[0];
    node.Door = fork();
    if (node.Door == 0) {
      signal(SIGPIPE, SIG_DFL);
      // stderr first: the pipe's descriptor may be the number the caller's socket is to have.
      dup2(err[1], 2);
      // Inherited: dup2 clears close-on-exec, which the descriptor keeps when it already has the
      // number it is to have.
      if (node.BbsEnd == Handle(n)) fcntl(node.BbsEnd, F_SETFD, 0);
      else if (node.BbsEnd >= 0) dup2(node.BbsEnd, Handle(n));
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      for (int fd = 3; fd < 1024; ++fd)
        if (fd != Handle(n)) close(fd);
      if (chdir(NodeDir(n).c_str()) != 0) _exit(126);
      if (user != 0 && (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0)) _exit(125);
      setenv("SLX_CONSOLE", "none", 1);
      std::string program = std::string(SLX_BUILD_DIR) + "/slx-door";
      std::vector<char*> argv{program.data()};
      std::vector<std::string> copies = args;
      for (std::string& a : copies) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(err[1]);
  }
  // As a BBS of this kind starts the door: the drop file's path, the door's directory named.
  void StartDoor(int n) { RunDoor(n, {"--door", Door().string(), (NodeDir(n) / "door32.sys").string()}); }

  // The door's exit code, or -1 if it did not end within the time given.
  int WaitDoor(int n, double seconds) {
    Node& node = nodes_[n];
    return slx_process::WaitForExit(node.Door, seconds, node.Ended);
  }
  // What the door wrote on stderr (read once it has ended).
  std::string DoorStderr(int n) { return lines_test::ReadAvailableText(nodes_[n].Stderr); }

  // The BBS goes on with the caller after the door: it writes on its end of the socket.
  bool Write(int n, const std::string& text) {
    return write(nodes_[n].BbsEnd, text.data(), text.size()) == ssize_t(text.size());
  }
  // The caller hangs up.
  void HangUp(int n) {
    Node& node = nodes_[n];
    if (node.CallerEnd >= 0) close(node.CallerEnd);
    node.CallerEnd = -1;
  }

  static int Handle(int n) { return 10 + n; }

 private:
  fs::path root_;
  int listen_ = -1;
  sockaddr_in address_{};
  std::map<int, Node> nodes_;
};

}  // namespace fake_bbs
