// Texts with control codes, broken in any way and cut anywhere, rendered to both screens of an
// open remote call or measured with VisibleText, all through the one shared recognizer. The
// visible characters are those of an independent reading of the code language; the
// recognizer's state between texts is the same as that reading's; the cursor stays inside the
// door's window; the colours and the routing stay in their ranges.
//
// Input: texts, each a mode byte (bit 0: render) and a length byte, then its characters.
#include <cstddef>
#include <cstdint>
#include <string>

#include "door/io/control_codes.h"
#include "door/io/routing.h"
#include "door/serial/port_driver.h"
#include "door/startup.h"
#include "door/state/door_state.h"
#include "fuzz/fuzz_machine.h"
#include "pc/runtime/console.h"
#include "pc/runtime/runtime.h"
#include "tests/support/door_test_port.h"

using door::ActInvalid;
using door::ActPlain;
using door::ControlCodeParser;
using door::Door;
using door::DoorStartup;
using door::ParserStates;
using door::PortLayerStartup;
using door::RemoteOnly;
using door::RenderText;
using door::UtilityStartup;
using door::VisibleText;

namespace {

// The code language read afresh, one character at a time.
struct Reading {
  enum State { Idle, Lead, Done, Back, Colour1, Colour2, Fore, PauseArg, Column1, Column2, Row1, Row2, Right1, Right2 };
  State state = Idle;
  std::string collected;
  bool fresh = true;  // the last character was plain or broke a code (or nothing came yet)

  static char Up(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }
  static bool Digit(char c) { return c >= '0' && c <= '9'; }
  static bool Hex(char c) { return Digit(c) || (c >= 'A' && c <= 'F'); }

  // Appends what the character shows to visible.
  void Feed(char ch, std::string& visible) {
    if (fresh || state == Done) {
      state = Idle;
      collected.clear();
    }
    fresh = false;
    char c = Up(ch);
    if (collected.size() < 45) collected += c;
    auto broken = [&] {
      fresh = true;
      visible += collected.substr(1);
    };
    auto next = [&](bool ok, State s) { ok ? void(state = s) : broken(); };
    switch (state) {
      case Idle:
        if (c == '\x10') state = Lead;
        else {
          visible += ch;
          fresh = true;
        }
        break;
      case Lead:
        switch (c) {
          case 'B': state = Back; break;
          case 'C': state = Colour1; break;
          case 'F': state = Fore; break;
          case 'P': state = PauseArg; break;
          case 'X': state = Column1; break;
          case 'Y': state = Row1; break;
          case '+': state = Right1; break;
          case 'W': case 'Z': case '!': case '#': case '"': state = Done; break;
          case '-': case 'Q': break;
          default: broken();
        }
        break;
      case Back: case Fore: case Colour2: next(Hex(c), Done); break;
      case Colour1: next(Hex(c), Colour2); break;
      case PauseArg:
        if (Digit(c) || c == '+' || c == '\0' || c == ' ') {
          if (c != '1' && c != '2') visible += "<PAUSE>";
          state = Done;
        } else {
          broken();
        }
        break;
      case Column1: next(Digit(c), Column2); break;
      case Row1: next(Digit(c), Row2); break;
      case Right1: next(Digit(c), Right2); break;
      case Column2: case Row2: case Right2: next(Digit(c), Done); break;
      case Done: break;
    }
  }

  std::string Text(std::string text) {
    if (text.size() > 255) text.resize(255);
    size_t n = text.size();
    if (n >= 2 && text[n - 2] == '\x10' && Up(text[n - 1]) == 'P' && n < 255) text += ' ';
    std::string visible;
    for (char ch : text) Feed(ch, visible);
    if (visible.size() > 255) visible.resize(255);
    return visible;
  }
};

const uint8_t* Data = nullptr;
size_t Size = 0;
bool Finished = false;

void Entry() {
  UtilityStartup();
  PortLayerStartup();
  DoorStartup();
  testport::OpenRemoteCall();
  pc::Window(1, 1, 80, 24);
  Reading reading;
  size_t at = 0;
  while (at + 2 <= Size) {
    bool render = Data[at] & 1;
    size_t length = Data[at + 1];
    at += 2;
    std::string text(reinterpret_cast<const char*>(Data + at), std::min(length, Size - at));
    at += text.size();
    std::string expected = reading.Text(text);
    if (render) {
      RenderText(text, true);
    } else {
      FUZZ_CHECK(std::string(VisibleText(text).View()) == expected);
    }
    // The recognizer stands where the reading stands: at rest after a complete text (a pause
    // renders texts of its own, which leave it at rest too), or inside the same code.
    bool atRest = ControlCodeParser.ParseAction == ActPlain || ControlCodeParser.ParseAction == ActInvalid ||
                  ControlCodeParser.ParserState == ParserStates::Done;
    if (reading.fresh || reading.state == Reading::Done) {
      FUZZ_CHECK(atRest);
    } else {
      FUZZ_CHECK(!atRest);
      FUZZ_CHECK(std::string(ControlCodeParser.Collected.View()) == reading.collected);
    }
    int x = pc::WhereX(), y = pc::WhereY();
    FUZZ_CHECK(x >= 1 && x <= 80 && y >= 1 && y <= 24);
    FUZZ_CHECK(pc::WindowTop() == 1 && pc::WindowBottom() == 24);
    FUZZ_CHECK(Door.Background <= 7 && (Door.Foreground & 0x70) == 0 && Door.OutputRouting <= RemoteOnly);
    testport::Sent.clear();
  }
  Finished = true;
  pc::Halt(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Machine m;
  m.SetEndlessKey(' ');  // every pause gets its key
  Data = data;
  Size = size;
  Finished = false;
  FUZZ_CHECK(m.Run(Entry) == 0 && Finished);
  return 0;
}
