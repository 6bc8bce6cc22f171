/*
 * Reads the command line and chooses between the two uses: one argument lists the calls, two
 * attach to a node. Both go through the same directory check first, which also supplies the owner
 * that later connections are compared with. Exit code 2 means a wrong command line and 1 a refused
 * directory; attaching returns its own code.
 */
#include "programs/slx-console/slx_console.h"

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "host/console_directory.h"
#include "programs/slx-console/attach.h"
#include "programs/slx-console/listing.h"

namespace console {

namespace {

constexpr const char* Usage =
    "usage: slx-console DIR [NODE]\n"
    "  DIR        the consoles' directory the calls publish in (slx-door --consoles, SLX_CONSOLES)\n"
    "  NODE       attach this terminal to the console of the call on that node (2, or\n"
    "             guest3 for a guest call on slx-door's own node 3);\n"
    "             without it, list the running calls\n"
    "Attached, the keys go to the call as its sysop's (F1-F10, typing in the chat);\n"
    "Ctrl-] detaches and leaves the call as it is.\n";

}  // namespace

int RunConsole(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Help wins wherever it stands, even among too many arguments, since the count is checked only
    // after this loop.
    if (a == "--help" || a == "-h") {
      std::fputs(Usage, stdout);
      return 0;
    }
    args.push_back(a);
  }
  if (args.empty() || args.size() > 2) {
    std::fprintf(stderr, "slx-console: %s\n%s", args.empty() ? "no directory given" : "too many arguments", Usage);
    return 2;
  }
  host::ConsoleNode node;
  // With one argument node stays unparsed and is not used below.
  if (args.size() == 2 && !host::ParseConsoleNode(args[1], node)) {
    std::fprintf(stderr, "slx-console: not a node: %s\n%s", args[1].c_str(), Usage);
    return 2;
  }
  ConsoleDirectory dir{args[0]};
  std::string error;
  // Has to succeed before either use, as it fills in dir.Owner, which is 0 until then.
  if (!host::PrivateConsoleDirectory(dir.Path, host::ConsoleUse::Watch, error, &dir.Owner)) {
    std::fprintf(stderr, "slx-console: %s\n", error.c_str());
    return 1;
  }
  if (args.size() == 2) return AttachToNode(dir, node);
  std::fputs(ListingText(ListCalls(dir), dir.Path, int64_t(std::time(nullptr))).c_str(), stdout);
  return 0;
}

}  // namespace console
