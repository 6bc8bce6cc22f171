// Text from outside on its way to the sysop's terminal: the C0 and C1 controls in it, as UTF-8
// or as raw bytes, are escaped in a message's quotes and blanked in a listing; every other
// character, a UTF-8 one whose bytes include 80h-9Fh among them, shows as itself.
#include <gtest/gtest.h>

#include <string>

#include "host/settings.h"
#include "host/terminal_text.h"

namespace {

TEST(TerminalText, ControlsAreEscapedOrBlankedAndNothingElse) {
  struct Case {
    const char* What;
    std::string Text, Quoted, Blanked;
  };
  const Case cases[] = {
      {"plain", "Mary Smith", "\"Mary Smith\"", "Mary Smith"},
      {"C0 and DEL", "a\x1b[2J\x7f", "\"a\\x1B[2J\\x7F\"", "a [2J "},
      {"CSI in UTF-8", "a\xC2\x9B" "2J", "\"a\\xC2\\x9B2J\"", "a 2J"},
      {"CSI as a raw byte", "a\x9B" "2J", "\"a\\x9B2J\"", "a 2J"},
      {"the first and last C1", "\xC2\x80\xC2\x9F", "\"\\xC2\\x80\\xC2\\x9F\"", "  "},
      {"UTF-8 letters ending in 84h, 9Ch", "\xC3\x84pfel, Gr\xC3\x9C" "n", "\"\xC3\x84pfel, Gr\xC3\x9C" "n\"",
       "\xC3\x84pfel, Gr\xC3\x9C" "n"},
      {"no-break space, the first after C1", "a\xC2\xA0" "b", "\"a\xC2\xA0" "b\"", "a\xC2\xA0" "b"},
      {"a three-byte character with 9Bh", "\xE2\x82\x9B", "\"\xE2\x82\x9B\"", "\xE2\x82\x9B"},
      {"a four-byte character", "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\"", "\xF0\x9F\x98\x80"},
      {"code page 437 ue, a raw 81h", "J\x81rgen", "\"J\\x81rgen\"", "J rgen"},
      {"Latin-1 bytes A0h-FFh", "\xE9t\xE9", "\"\xE9t\xE9\"", "\xE9t\xE9"},
      {"an overlong CSI", "\xC0\x9B", "\"\xC0\\x9B\"", "\xC0 "},
      {"a surrogate", "\xED\xA0\x80", "\"\xED\xA0\\x80\"", "\xED\xA0 "},
      {"a character cut short", "a\xC2", "\"a\xC2\"", "a\xC2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::Quoted(c.Text), c.Quoted) << c.What;
    EXPECT_EQ(host::ControlsBlanked(c.Text), c.Blanked) << c.What;
  }
  EXPECT_TRUE(host::IsUtf8("Gr\xC3\xBC\xC3\x9F" "e \xE2\x95\x90"));
  for (const char* notUtf8 : {"J\x81rgen", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "a\xC2"})
    EXPECT_FALSE(host::IsUtf8(notUtf8)) << notUtf8;
}

}  // namespace
