// The soak's reading of SLX.LOG: whole lines of every ending pass, anything torn, cut or
// run together is caught.
#include <gtest/gtest.h>

#include <string>

#include "bench/soak/log_check.h"

namespace {

using soak::Ending;

TEST(SoakLog, EveryEndingsLineIsWhole) {
  struct Case {
    const char* Line;
    Ending Expected;
  };
  const Case cases[] = {
      {"> 02-Jan 13:04:04 SLX Node 1 Newcomer Aborted Port!", Ending::AbortedPort},
      {"> 31-Dec 23:59:59 SLX Node 12 Newcomer Carrier Dropped, returning to BBS.", Ending::CarrierDropped},
      {"> 07-Mar 14:05:09 SLX Node 1 Two Words (*** Time limit exceeded ***)", Ending::TimeLimit},
      {"> 07-Mar 00:00:00 SLX Node 1 Newcomer Keyboard Timeout!", Ending::KeyboardTimeout},
      {"> 07-Mar 14:05:09 SLX Node 1 Newcomer **** Async Error :2922", Ending::AsyncError},
      {"> 07-Mar 14:05:09 SLX Node 1 Newcomer **** Kicked off by Sysop ****!", Ending::Kicked},
      {"> 07-Mar 14:05:09 SLX Node 1 Newcomer Failed To PutChar!", Ending::FailedPutChar},
      {"> 07-Mar 14:05:09 SLX Node 1 Newcomer Async Structure was NOT initialized properly!", Ending::NotInitialized},
  };
  for (const Case& c : cases) {
    Ending e;
    EXPECT_TRUE(soak::ReadLogLine(c.Line, e)) << c.Line;
    EXPECT_EQ(e, c.Expected) << c.Line;
  }
}

TEST(SoakLog, BrokenLinesAreCaught) {
  const char* const broken[] = {
      "",
      "> 02-Jan 13:04:04 SLX Node 1 Newcomer Aborted Po",                  // cut short
      "> 02-Jan 13:04:04 SLX Node 1 Newcomer Abo> 02-Jan 13:04:05 SLX Node 1 Newcomer Aborted Port!",  // run together
      "rt!",                                                               // the rest of a torn line
      "> 02-Jan 13:04:04 SLX Node 1 Newcomer Aborted Port!!",              // a byte too many
      "> 02-Jqn 13:04:04 SLX Node 1 Newcomer Aborted Port!",               // no month
      "> 02-Jan 13:64:04 SLX Node 1 Newcomer Aborted Port!",               // no minute
      "> 02-Jan 13:04:04 SLX Node  Newcomer Aborted Port!",                // no node
      "> 02-Jan 13:04:04 SLX Node 1 New\x01comer Aborted Port!",           // a control character
      "> 02-Jan 13:04:04 SLX Node 1 Newcomer **** Async Error :",          // no error number
      "> 02-Jan 13:04:04 SLX Node 1 Newcomer Something else",             // no ending of the door's
      "02-Jan 13:04:04 SLX Node 1 Newcomer Aborted Port!",                 // no prefix
  };
  for (const char* line : broken) {
    Ending e;
    EXPECT_FALSE(soak::ReadLogLine(line, e)) << line;
  }
}

TEST(SoakLog, TheWholeFileIsCountedAndItsBrokenLinesQuoted) {
  const std::string whole = "> 02-Jan 13:04:04 SLX Node 1 Newcomer Aborted Port!\r\n";
  const std::string timeout = "> 02-Jan 13:07:04 SLX Node 1 Newcomer Keyboard Timeout!\r\n";

  soak::LogFigures f = soak::CheckLog(whole + timeout + whole);
  EXPECT_EQ(f.Lines, 3);
  EXPECT_EQ(f.BrokenCount, 0);
  EXPECT_EQ(f.ByEnding[size_t(Ending::AbortedPort)], 2);
  EXPECT_EQ(f.ByEnding[size_t(Ending::KeyboardTimeout)], 1);

  // A line ended by LF alone (it runs into the next), one written in two pieces with another
  // between, and a last line without its CR LF.
  f = soak::CheckLog(whole + "> 02-Jan 13:04:04 SLX Node 1 Newcomer Aborted Port!\n" + whole.substr(0, 20) + timeout +
                     whole.substr(20) + whole.substr(0, whole.size() - 2));
  EXPECT_EQ(f.Lines, 1);
  EXPECT_EQ(f.BrokenCount, 3);
  ASSERT_EQ(f.Broken.size(), 3u);
  EXPECT_NE(f.Broken.back().find("(no CR LF)"), std::string::npos) << f.Broken.back();
}

}  // namespace
