// make web as a newcomer types it, in a tmux window that is the sysop's console: the page and
// its bridge on a loopback port, the demo call behind them, a browser that opens the page and
// is shown the demo's menu; the sysop's F10 ends the call for the page, and the next caller is
// awaited.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>

#include "tests/support/slx_process.h"
#include "tests/support/tmux_window.h"
#include "tests/web/browser.h"

namespace {

namespace fs = std::filesystem;

TEST(MakeWeb, ServesTheDemoCallToABrowserThenAwaitsTheNextCaller) {
  signal(SIGPIPE, SIG_IGN);  // a driver that died answers no more, it does not end the test
  ASSERT_TRUE(tmux_test::HaveTmux()) << "tmux is not installed (scripts/bootstrap installs it)";
  ASSERT_TRUE(web_test::HaveCommand("websockify")) << "websockify is not installed (scripts/bootstrap installs it)";
  ASSERT_TRUE(fs::exists(fs::path(SLX_BUILD_DIR) / "web/www/page.js")) << "the web page is not built";
  const std::string page = "127.0.0.1:" + std::to_string(slx_process::FreePort());
  const std::string door = "127.0.0.1:" + std::to_string(slx_process::FreePort());

  tmux_test::Window console("slx-make-web");
  console.Start(std::string("cd ") + SLX_SOURCE_DIR + " && make -s web BUILD=" + SLX_BUILD_DIR +
                " WEB_ADDRESS=" + page + " WEB_DOOR=" + door);
  ASSERT_TRUE(console.WaitFor([&] { return console.Screen().find("Waiting for a caller on " + door) != std::string::npos; }))
      << console.Screen();

  web_test::Browser browser;
  ASSERT_EQ(browser.Start(), "");
  web_test::Reply open = browser.Command("open http://" + page + "/");
  ASSERT_TRUE(open.Ok) << "the browser did not open the page: " << open.Error;
  web_test::Reply menu = browser.Command("wait 10 Your Choice, Demo?");
  ASSERT_TRUE(menu.Ok) << menu.Error;
  EXPECT_TRUE(console.Shows("Your Choice, Demo?")) << console.Screen();

  console.Keys("F10");
  web_test::Reply closed = browser.Command("status 10 Connection closed");
  EXPECT_TRUE(closed.Ok) << closed.Error;
  EXPECT_TRUE(console.Shows("the call ended (exit code 0); waiting for the next caller")) << console.Screen();
  EXPECT_TRUE(console.WaitFor([&] {
    const std::string screen = console.Screen();
    const size_t ended = screen.find("waiting for the next caller");
    return ended != std::string::npos && screen.find("Waiting for a caller on " + door, ended) != std::string::npos;
  })) << console.Screen();
}

}  // namespace
