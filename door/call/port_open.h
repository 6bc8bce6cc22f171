// Opening the call: the door becomes open, the caller's clock starts from the time limit, a
// port number of 0 makes a local run, a remote call gets its port (port_open_remote.h) and its
// terminal probed when asked, and the screen is cleared (with the banner if asked).
#pragma once

namespace door {

void OpenPort();
void ShowBannerBox();

}  // namespace door
