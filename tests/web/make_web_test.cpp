// make web as a newcomer types it, in a tmux window: the page and its bridge on a loopback
// port, each visitor a guest's call of its own behind them; two visitors at once are shown the
// menu, and Ctrl-C in the window ends both calls and stops everything that listened.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>

#include "tests/support/browser.h"
#include "tests/support/slx_process.h"
#include "tests/support/tmux_window.h"

namespace {

namespace fs = std::filesystem;

TEST(MakeWeb, GivesEachVisitorACallOfItsOwnUntilCtrlC) {
  signal(SIGPIPE, SIG_IGN);  // a driver that died answers no more, it does not end the test
  ASSERT_TRUE(tmux_test::HaveTmux()) << "tmux is not installed (scripts/bootstrap installs it)";
  for (const char* c : {"websockify", "systemd-socket-activate"})
    ASSERT_TRUE(web_test::HaveCommand(c)) << c << " is not installed (scripts/bootstrap installs it)";
  ASSERT_TRUE(fs::exists(fs::path(SLX_BUILD_DIR) / "web/www/page.js")) << "the web page is not built";
  const uint16_t page = slx_process::FreePort(), door = slx_process::FreePort();
  const std::string address = "127.0.0.1:" + std::to_string(page);

  tmux_test::Window console("slx-make-web");
  console.Start(std::string("cd ") + SLX_SOURCE_DIR + " && make -s web BUILD=" + SLX_BUILD_DIR +
                " WEB_ADDRESS=" + address + " WEB_DOOR=127.0.0.1:" + std::to_string(door));
  ASSERT_TRUE(console.Shows("web: callers open http://" + address + "/")) << console.Screen();

  web_test::Browser browser;
  ASSERT_EQ(browser.Start(), "");
  for (int visitor = 1; visitor <= 2; ++visitor) {
    web_test::Reply open = browser.Command("open http://" + address + "/");
    ASSERT_TRUE(open.Ok) << "the browser did not open the page: " << open.Error;
    web_test::Reply menu = browser.Command("wait 10 Your Choice, Guest?");
    ASSERT_TRUE(menu.Ok) << "visitor " << visitor << ": " << menu.Error;
  }

  console.Keys("C-c");
  for (int visitor = 1; visitor <= 2; ++visitor) {
    ASSERT_TRUE(browser.Command("tab " + std::to_string(visitor)).Ok);
    web_test::Reply closed = browser.Command("status 10 Connection closed");
    EXPECT_TRUE(closed.Ok) << "visitor " << visitor << ": " << closed.Error;
  }
  EXPECT_TRUE(console.WaitFor([&] { return !web_test::ListeningOn(page) && !web_test::ListeningOn(door); }))
      << console.Screen();
}

}  // namespace
