// The Debian package as a sysop's machine has it: build/deb/slx_VERSION_ARCH.deb (make deb)
// unpacked with dpkg-deb -x into a scratch directory and laid over /usr and /etc in a private
// mount namespace of the test, as dpkg would install it (the state directory /var/lib a layer
// of the test's own), in a network namespace of its own, so that the units' ports are free.
// Nothing in the package names the build tree; every program has a man page that renders
// and names every option; dpkg installs, removes and purges it; the units verify; and the
// units' commands, run for real with systemd-socket-activate in systemd's place (as an
// unprivileged user, the build tree hidden), give a telnet caller a whole call on the shipped
// grids, whose console root watches, and a visitor of the web page a call of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/browser.h"
#include "tests/support/far_end.h"
#include "tests/support/grid_keys.h"
#include "tests/support/process_tree.h"
#include "tests/support/shell.h"
#include "tests/support/slx_process.h"
#include "tests/support/tmux_window.h"
#include "tests/support/wait_until.h"

namespace {

namespace fs = std::filesystem;
using support::Ran;
using support::RunCommand;
using support::Shell;
using slx_directory::ReadFile;

constexpr uid_t Nobody = 65534;  // the calls' user, as DynamicUser= gives them one
const fs::path Units = "/usr/lib/systemd/system";

// A unit file's settings: each key's values in order ("ExecStartPre" -> the lines).
std::multimap<std::string, std::string> ReadUnit(const fs::path& path) {
  std::multimap<std::string, std::string> unit;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#' || line[0] == '[') continue;
    const size_t eq = line.find('=');
    if (eq != std::string::npos) unit.emplace(line.substr(0, eq), line.substr(eq + 1));
  }
  return unit;
}
std::string One(const std::multimap<std::string, std::string>& unit, const std::string& key) {
  auto i = unit.find(key);
  return i == unit.end() ? "" : i->second;
}

// A command line of a unit as sh runs it: the specifiers this package's units use expanded
// (%S the state directories' root, %% a percent sign) and $$ a dollar sign, as systemd does.
std::string Expanded(std::string line) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '%' && i + 1 < line.size()) {
      out += line[i + 1] == 'S' ? "/var/lib" : line[i + 1] == '%' ? "%" : "%?";
      ++i;
    } else if (line[i] == '$' && i + 1 < line.size() && line[i + 1] == '$') {
      out += '$';
      ++i;
    } else {
      out += line[i];
    }
  }
  return out;
}

std::string ShellQuoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The machine as the installed package leaves it, made once for the test process.
struct Machine : testing::Environment {
  std::string Error;  // why it could not be made
  fs::path Deb, Scratch, Root;
  std::vector<std::string> Layered;

  void SetUp() override {
    Deb = fs::path(SLX_BUILD_DIR) / "deb" /
          ("slx_" + std::string(SLX_VERSION) + "_" + Shell("dpkg --print-architecture | tr -d '\\n'") + ".deb");
    if (!fs::exists(Deb)) return Fail(Deb.string() + " is missing: make deb builds it (make test does, first)");
    char scratch[] = "/tmp/slx-package-XXXXXX";
    if (!mkdtemp(scratch)) return Fail("no scratch directory");
    Scratch = scratch;
    Root = Scratch / "root";
    Ran unpack = RunCommand("dpkg-deb -x " + ShellQuoted(Deb) + " " + ShellQuoted(Root));
    if (unpack.Status != 0) return Fail("dpkg-deb -x: " + unpack.Err);
    // On a system whose /lib is /usr/lib, dpkg puts the package's /lib there.
    if (fs::is_symlink("/lib") && fs::exists(Root / "lib")) {
      Ran merge = RunCommand("cp -a " + ShellQuoted(Root / "lib") + "/. " + ShellQuoted(Root / "usr/lib") +
                             " && rm -r " + ShellQuoted(Root / "lib"));
      if (merge.Status != 0) return Fail("cannot merge /lib into /usr/lib: " + merge.Err);
    }
    if (unshare(CLONE_NEWNS | CLONE_NEWNET) != 0)
      return Fail(std::string("no private mount and network namespace (the test needs root): ") + std::strerror(errno));
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return Fail("cannot make the mounts private");
    for (const char* dir : {"usr", "etc"})
      if (!Overlay("/" + std::string(dir), "lowerdir=" + (Root / dir).string() + ":/" + dir)) return;
    fs::create_directories(Scratch / "var-lib");
    fs::create_directories(Scratch / "var-lib-work");
    if (!Overlay("/var/lib", "lowerdir=/var/lib,upperdir=" + (Scratch / "var-lib").string() +
                                 ",workdir=" + (Scratch / "var-lib-work").string()))
      return;
    Ran lo = RunCommand("ip link set lo up");
    if (lo.Status != 0) return Fail("ip link set lo up: " + lo.Err);
  }
  bool Overlay(const std::string& dir, const std::string& layers) {
    if (mount("overlay", dir.c_str(), "overlay", 0, layers.c_str()) == 0) {
      Layered.push_back(dir);
      return true;
    }
    Fail("cannot lay the package over " + dir + ": " + std::strerror(errno));
    return false;
  }
  void Fail(const std::string& why) { Error = why; }
  void TearDown() override {
    for (auto d = Layered.rbegin(); d != Layered.rend(); ++d) umount2(d->c_str(), MNT_DETACH);
    if (!Scratch.empty()) fs::remove_all(Scratch);
  }
};
Machine* const machine = static_cast<Machine*>(testing::AddGlobalTestEnvironment(new Machine));

class Package : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(machine->Error, ""); }
};

TEST_F(Package, NothingInItNamesTheBuildTree) {
  std::vector<std::string> trees{SLX_SOURCE_DIR, SLX_BUILD_DIR};
  std::string found;
  for (const auto& entry : fs::recursive_directory_iterator(machine->Root)) {
    std::string bytes = entry.is_symlink() ? fs::read_symlink(entry.path()).string()
                        : entry.is_regular_file() ? ReadFile(entry.path())
                                                  : "";
    if (entry.path().extension() == ".gz") bytes = Shell("zcat " + ShellQuoted(entry.path()));
    for (const std::string& tree : trees)
      if (bytes.find(tree) != std::string::npos) found += fs::relative(entry.path(), machine->Root).string() + " ";
  }
  EXPECT_EQ(found, "") << "name " << SLX_SOURCE_DIR;
}

// Each program's page: found by man, rendered without a warning, with the sections a sysop
// looks for, and naming every option the program's own usage lists.
struct Page {
  const char* Program;
  const char* Usage;  // the command that prints the program's usage ("" for none)
};
void PrintTo(const Page& p, std::ostream* os) { *os << p.Program; }
class ManPage : public Package, public testing::WithParamInterface<Page> {};

TEST_P(ManPage, RendersAndNamesEveryOption) {
  const std::string program = GetParam().Program;
  const fs::path page = "/usr/share/man/man1/" + program + ".1.gz";
  ASSERT_TRUE(fs::exists(page));
  EXPECT_EQ(Shell("man -w " + program), page.string() + "\n");
  Ran shown = RunCommand("MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l " + page.string());
  ASSERT_EQ(shown.Status, 0) << shown.Err;
  EXPECT_EQ(shown.Err, "");
  for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "EXAMPLES", "SEE ALSO"})
    EXPECT_NE(shown.Out.find("\n" + std::string(section) + "\n"), std::string::npos) << section;
  if (*GetParam().Usage) {
    const Ran run = RunCommand(GetParam().Usage);
    const std::string usage = run.Out + run.Err;
    std::set<std::string> options;
    const std::regex option("--[a-z][a-z-]*");
    for (auto i = std::sregex_iterator(usage.begin(), usage.end(), option); i != std::sregex_iterator(); ++i)
      options.insert(i->str());
    EXPECT_FALSE(options.empty()) << usage;
    for (const std::string& o : options) EXPECT_NE(shown.Out.find(o), std::string::npos) << o;
  }
}

// The machine settings, the one reader of the environment names each: the program's page
// names every one.
TEST_F(Package, TheProgramsPageNamesEveryMachineSetting) {
  const std::string settings = ReadFile(fs::path(SLX_SOURCE_DIR) / "host/settings.h");
  const std::string page = Shell("MANWIDTH=200 man -l /usr/share/man/man1/slx.1.gz");
  std::set<std::string> names;
  const std::regex name("\"(SLX_[A-Z_]*)\"");
  for (auto i = std::sregex_iterator(settings.begin(), settings.end(), name); i != std::sregex_iterator(); ++i)
    names.insert((*i)[1].str());
  EXPECT_GE(names.size(), 4u);
  for (const std::string& n : names) EXPECT_NE(page.find(n), std::string::npos) << n;
}

TEST_F(Package, EveryProgramHasAPage) {
  for (const auto& entry : fs::directory_iterator(machine->Root / "usr/bin")) {
    const std::string program = entry.path().filename().string();
    EXPECT_TRUE(fs::exists(machine->Root / "usr/share/man/man1" / (program + ".1.gz"))) << program;
    EXPECT_TRUE(program.rfind("slx", 0) == 0) << program << ": a name that could clash with other packages'";
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, ManPage,
                         testing::Values(Page{"slx", ""}, Page{"slx-door", "slx-door --help"},
                                         Page{"slx-console", "slx-console --help"},
                                         Page{"slx-gridtool", "slx-gridtool --help"}),
                         [](const testing::TestParamInfo<Page>& i) {
                           std::string name = i.param.Program;
                           for (char& c : name) c = c == '-' ? '_' : c;
                           return name;
                         });

TEST_F(Package, TheUnitsVerify) {
  std::vector<fs::path> units;
  for (const auto& entry : fs::directory_iterator(Units))
    if (entry.path().filename().string().rfind("slx-", 0) == 0) units.push_back(entry.path());
  EXPECT_EQ(units.size(), 6u);
  for (const fs::path& unit : units) {
    Ran verify = RunCommand("systemd-analyze verify --man=yes --generators=no " + unit.string());
    EXPECT_EQ(verify.Status, 0) << unit << ": " << verify.Err;
    EXPECT_EQ(verify.Out + verify.Err, "") << unit;
  }
}

// dpkg itself, its maintainer scripts included, in a mount namespace of its own whose /usr,
// /etc and /var are layers over the system's: installed, the programs run and man finds the
// pages; removed, the settings stay; purged, they go.
// The start of a script for unshare -m that lays writable layers of its own (in `layers`) over
// /usr, /etc and /var, for dpkg to change.
std::string WritableLayers(const fs::path& layers) {
  std::string script = "set -e; mount --make-rprivate /; ";
  for (const char* d : {"usr", "etc", "var"}) {
    fs::create_directories(layers / d / "up");
    fs::create_directories(layers / d / "work");
    script += std::string("mount -t overlay overlay -o lowerdir=/") + d + ",upperdir=" + (layers / d / "up").string() +
              ",workdir=" + (layers / d / "work").string() + " /" + d + "; ";
  }
  return script;
}

TEST_F(Package, DpkgInstallsRemovesAndPurgesIt) {
  std::string script = WritableLayers(machine->Scratch / "dpkg");
  script += "dpkg -i " + machine->Deb.string() + " >/dev/null; echo installed; man -w slx-door; "
            "slx-gridtool check /usr/share/slx/GRID.DAT; "
            "dpkg -r slx >/dev/null; echo removed; test -e /etc/slx/slx-door.conf && echo settings kept; "
            "test ! -e /usr/bin/slx-door && echo programs gone; "
            "dpkg -P slx >/dev/null; echo purged; test ! -e /etc/slx && echo settings gone";
  Ran dpkg = RunCommand("unshare -m sh -c " + ShellQuoted(script));
  EXPECT_EQ(dpkg.Status, 0) << dpkg.Err;
  EXPECT_EQ(dpkg.Out,
            "installed\n/usr/share/man/man1/slx-door.1.gz\n/usr/share/slx/GRID.DAT: 50 grids, sound\n"
            "removed\nsettings kept\nprograms gone\npurged\nsettings gone\n")
      << dpkg.Err;
}

// The maintainer scripts with systemd running (a systemctl of the test's own that keeps the
// units' state in files and notes what it is asked to do, under Debian's deb-systemd-invoke):
// installing starts and enables nothing; an upgrade restarts the unit the sysop has enabled and
// started, rather than leaving it stopped; removing the package stops its units, so that no
// socket is left listening for a service that is gone.
TEST_F(Package, AnUpgradeRestartsTheUnitsTheSysopRunsAndRemovingStopsThem) {
  const fs::path state = machine->Scratch / "systemd";
  fs::create_directories(state);
  slx_directory::WriteFile(state / "enabled", "");
  slx_directory::WriteFile(state / "active", "");
  slx_directory::WriteFile(state / "log", "");
  const std::string systemctl =
      "#!/bin/sh\n"
      "state=" + state.string() + "\n"
      "while [ $# -gt 0 ]; do case $1 in --*) shift ;; *) break ;; esac; done\n"
      "verb=$1; shift; [ \"$1\" = -- ] && shift\n"
      "case $verb in\n"
      "  daemon-reload) ;;\n"
      "  is-enabled) if grep -qx \"$1\" $state/enabled; then echo enabled; else echo disabled; exit 1; fi ;;\n"
      "  is-active) grep -qx \"$1\" $state/active ;;\n"
      "  *) echo \"$verb $*\" >>$state/log ;;\n"
      "esac\n";
  slx_directory::WriteFile(state / "systemctl", systemctl);
  std::string script = WritableLayers(machine->Scratch / "dpkg-systemd");
  script += "mount -t tmpfs none /run; mkdir -p /run/systemd/system; rm -f /usr/sbin/policy-rc.d; "
            "install -m 755 " + (state / "systemctl").string() + " /usr/bin/systemctl; "
            "dpkg -P slx >/dev/null 2>&1; : >" + (state / "log").string() + "; "  // this machine's own, if any
            "dpkg -i " + machine->Deb.string() + " >/dev/null; echo installed: $(ls /etc/systemd/system/*.wants | grep slx); "
            "echo slx-telnet.socket >" + (state / "enabled").string() + "; "
            "echo slx-telnet.socket >" + (state / "active").string() + "; "
            "echo upgrade >>" + (state / "log").string() + "; "
            "dpkg -i " + machine->Deb.string() + " >/dev/null; "
            "echo remove >>" + (state / "log").string() + "; "
            "dpkg -r slx >/dev/null";
  Ran dpkg = RunCommand("unshare -m sh -c " + ShellQuoted(script));
  EXPECT_EQ(dpkg.Status, 0) << dpkg.Err;
  EXPECT_EQ(dpkg.Out, "installed:\n") << dpkg.Err;
  EXPECT_EQ(ReadFile(state / "log"),
            "upgrade\n"
            "restart slx-telnet.socket\n"
            "remove\n"
            "stop slx-telnet.socket slx-web-call.socket slx-web.service slx-web.socket\n")
      << dpkg.Err;
}

// A socket unit and its service run as systemd would, with systemd-socket-activate in its
// place: the socket's address, a service started for each connection (Accept=yes) or once with
// the listening socket on its standard input (StandardInput=socket); the service's state
// directory, environment, umask, ExecStartPre and ExecStart, as an unprivileged user; the build
// tree hidden from it all.
class Spawner {
 public:
  std::string Start(const std::string& socketUnit, const std::string& serviceUnit) {
    auto socket = ReadUnit(Units / socketUnit), service = ReadUnit(Units / serviceUnit);
    const bool accept = One(socket, "Accept") == "yes";
    std::string script;
    if (const std::string state = One(service, "StateDirectory"); !state.empty()) {
      const fs::path dir = "/var/lib/" + state;
      fs::create_directories(dir);
      if (chown(dir.c_str(), Nobody, Nobody) != 0) return "cannot give " + dir.string() + " to the calls' user";
    }
    if (const std::string wd = One(service, "WorkingDirectory"); !wd.empty()) script += "cd " + Expanded(wd) + " && ";
    if (const std::string umask = One(service, "UMask"); !umask.empty()) script += "umask " + umask + " && ";
    auto [first, last] = service.equal_range("Environment");
    for (auto i = first; i != last; ++i) script += "export " + i->second + " && ";
    auto [pre, preEnd] = service.equal_range("ExecStartPre");
    for (auto i = pre; i != preEnd; ++i) script += Expanded(i->second) + " && ";
    script += "exec " + Expanded(One(service, "ExecStart"));
    if (!accept && One(service, "StandardInput") != "socket") return serviceUnit + " takes no socket";

    std::vector<std::string> args{"unshare", "-m", "--propagation", "private", "sh", "-c",
                                  "mount -t tmpfs -o mode=000 none \"$0\" && exec \"$@\"", SLX_SOURCE_DIR,
                                  "systemd-socket-activate", "-l", One(socket, "ListenStream")};
    args.push_back(accept ? "--accept" : "--inetd");
    const std::string user = std::to_string(Nobody);
    args.insert(args.end(), {"setpriv", "--reuid=" + user, "--regid=" + user, "--clear-groups", "/bin/sh", "-c"});
    args.push_back(script);
    log_ = "/tmp/" + slx_directory::UniqueName("slx-package-" + socketUnit) + ".log";
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      const int log = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(log, 1);
      dup2(log, 2);
      for (int fd = 3; fd < 1024; ++fd) close(fd);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    setpgid(pid_, pid_);
    // Listening once it says so.
    if (support::WaitUntil([&] { return ReadFile(log_).find("Listening on") != std::string::npos; }, 10)) return "";
    return socketUnit + " did not listen: " + ReadFile(log_);
  }
  ~Spawner() {
    if (pid_ > 0) web_test::EndGroup(pid_, 10);
    if (!log_.empty()) unlink(log_.c_str());
  }
  pid_t Pid() const { return pid_; }
  std::string Log() const { return ReadFile(log_); }

 private:
  pid_t pid_ = -1;
  std::string log_;
};

TEST_F(Package, ATelnetCallerPlaysAWholeCallThroughTheUnits) {
  signal(SIGPIPE, SIG_IGN);
  ASSERT_TRUE(process_tree::AdoptOrphans());
  Spawner telnet;
  ASSERT_EQ(telnet.Start("slx-telnet.socket", "slx-telnet@.service"), "");
  const int fd = far_end::ConnectLoopback(2323, 10);
  ASSERT_GE(fd, 0);
  far_end::FarEnd caller(fd, true, sim::Charset::Utf8);
  ASSERT_TRUE(caller.Sees("Your Choice, Guest?", 15)) << caller.Screen() << telnet.Log();
  EXPECT_NE(caller.Screen().find("1 and 50"), std::string::npos) << caller.Screen();
  // The caller's terminal was asked and takes UTF-8: the board's frame arrives as such.
  caller.Type("1\r");
  ASSERT_TRUE(caller.Sees("Your Command :", 15)) << caller.Screen();
  EXPECT_NE(caller.Fed().find("\xE2\x95"), std::string::npos);

  const std::vector<std::string> moves = grid_keys::KeysOfGrid("/usr/bin/slx-gridtool", "/usr/share/slx/GRID.DAT", 1);
  ASSERT_FALSE(moves.empty());
  for (const std::string& keys : moves) caller.Type(keys);
  ASSERT_TRUE(caller.Sees("You finished this grid.", 15)) << caller.Screen();
  EXPECT_NE(caller.Screen().find("Moves : " + std::to_string(moves.size())), std::string::npos) << caller.Screen();
  caller.Type("x");
  ASSERT_TRUE(caller.Sees("You can play any grid between", 15)) << caller.Screen();
  caller.Type("0\r");
  ASSERT_TRUE(caller.Closed(15)) << caller.Screen();
  close(fd);
  EXPECT_TRUE(support::WaitUntil([&] { return process_tree::Count("slx", telnet.Pid()) == 0; }, 10))
      << process_tree::Names();

  // The door's directory is the state directory: the shipped grids copied there, the guest's
  // node, no player file, no log line for a call the caller ended.
  EXPECT_EQ(ReadFile("/var/lib/slx/GRID.DAT"), ReadFile("/usr/share/slx/GRID.DAT"));
  EXPECT_FALSE(fs::exists("/var/lib/slx/PLAYER.DAT"));
  EXPECT_EQ(ReadFile("/var/lib/slx/SLX.LOG"), "");
  struct stat node;
  ASSERT_EQ(stat("/var/lib/slx/SLXGUEST1", &node), 0);
  EXPECT_EQ(node.st_uid, Nobody);
  EXPECT_EQ(node.st_mode & 077, 0u);
}

// A unit's call publishes its console in the state directory, whatever slx-door.conf says for a
// BBS's calls, and root watches it there with the ordinary tool though the call runs as a user
// of its own: the board, the sysop's keys (F10 throws the caller out).
TEST_F(Package, TheSysopWatchesAUnitsCallAsRoot) {
  if (!tmux_test::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  signal(SIGPIPE, SIG_IGN);
  ASSERT_TRUE(process_tree::AdoptOrphans());
  const fs::path settings = "/etc/slx/slx-door.conf", bbs = machine->Scratch / "slx-door.conf";
  slx_directory::WriteFile(bbs, "consoles = /srv/bbs/consoles\n");
  ASSERT_EQ(mount(bbs.c_str(), settings.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
  struct Unbind {
    const fs::path& Path;
    ~Unbind() { umount2(Path.c_str(), MNT_DETACH); }
  } unbind{settings};
  Spawner telnet;
  ASSERT_EQ(telnet.Start("slx-telnet.socket", "slx-telnet@.service"), "");
  const int fd = far_end::ConnectLoopback(2323, 10);
  ASSERT_GE(fd, 0);
  far_end::FarEnd caller(fd, true, sim::Charset::Utf8);
  ASSERT_TRUE(caller.Sees("Your Choice, Guest?", 15)) << caller.Screen() << telnet.Log();

  const std::string consoles = "/var/lib/slx/consoles";
  struct stat dir;
  ASSERT_EQ(lstat(consoles.c_str(), &dir), 0);
  EXPECT_EQ(dir.st_uid, Nobody);
  EXPECT_EQ(dir.st_mode & 07777, 0700u);
  const std::string listing = Shell("slx-console " + consoles + " 2>&1");
  EXPECT_NE(listing.find("guest1  Guest"), std::string::npos) << listing;
  tmux_test::Window sysop("package-console");
  sysop.Start("LC_ALL=C.UTF-8 slx-console " + consoles + " guest1");
  ASSERT_TRUE(sysop.Shows("Your Choice, Guest?")) << sysop.Screen();
  EXPECT_TRUE(sysop.RowShows(25, "Guest")) << sysop.Screen();
  sysop.Keys("F10");
  ASSERT_TRUE(caller.Closed(15)) << caller.Screen();
  close(fd);
  ASSERT_TRUE(sysop.Ended()) << sysop.Screen();
  EXPECT_TRUE(sysop.Shows("The call on node guest1 has ended (exit code 0).")) << sysop.Screen();
  EXPECT_NE(ReadFile("/var/lib/slx/SLX.LOG").find("**** Kicked off by Sysop ****!"), std::string::npos);
  EXPECT_TRUE(support::WaitUntil([&] { return process_tree::Count("slx", telnet.Pid()) == 0; }, 10))
      << process_tree::Names();
  EXPECT_TRUE(fs::is_empty(consoles));
  // The settings' directory, a BBS's, is not the call's: nothing said of it.
  EXPECT_EQ(telnet.Log().find("SLX_CONSOLES"), std::string::npos) << telnet.Log();
}

TEST_F(Package, AVisitorOfThePageGetsACallThroughTheWebUnits) {
  signal(SIGPIPE, SIG_IGN);
  ASSERT_TRUE(process_tree::AdoptOrphans());
  Spawner calls, bridge;
  ASSERT_EQ(calls.Start("slx-web-call.socket", "slx-web-call@.service"), "");
  ASSERT_EQ(bridge.Start("slx-web.socket", "slx-web.service"), "");
  web_test::Browser browser;
  ASSERT_EQ(browser.Start(), "");
  auto Do = [&](const std::string& command) {
    web_test::Reply r = browser.Command(command);
    return r.Ok ? testing::AssertionSuccess() : testing::AssertionFailure() << command << ": " << r.Error;
  };
  ASSERT_TRUE(Do("open http://127.0.0.1:8023/"));
  ASSERT_TRUE(Do("wait 15 Your Choice, Guest?")) << calls.Log() << bridge.Log();
  ASSERT_TRUE(Do("type 2"));
  ASSERT_TRUE(Do("press Enter"));
  ASSERT_TRUE(Do("wait 15 Grid  : 2"));
  ASSERT_TRUE(Do("type x"));
  ASSERT_TRUE(Do("wait 15 You can play any grid between"));
  ASSERT_TRUE(Do("type 0"));
  ASSERT_TRUE(Do("press Enter"));
  ASSERT_TRUE(Do("status 15 Connection closed"));
  EXPECT_TRUE(support::WaitUntil([&] { return process_tree::Count("slx", calls.Pid()) == 0; }, 10))
      << process_tree::Names();
  // The bridge serves the page's directory and nothing above it.
  const std::string page = Shell("curl -s http://127.0.0.1:8023/");
  EXPECT_NE(page.find("<html"), std::string::npos) << page;
  EXPECT_EQ(page.find("Directory listing"), std::string::npos) << page;
  for (const char* path : {"/../GRID.DAT", "/GRID.DAT", "/slx-door.conf", "/web/page.js"})
    EXPECT_EQ(Shell(std::string("curl -s -o /dev/null -w '%{http_code}' --path-as-is http://127.0.0.1:8023") + path), "404")
        << path;
}

}  // namespace
