// A small program for the terminal tests: it starts a real session, draws the
// title screen, a box, a shade and a blinking text, then writes the DOS codes
// of every key it reads to a file, one key a line, until it reads "q".
//
//   screen_probe KEYFILE [--error]
//
// --error ends with status 1 and a message after the first key, as a run
// that ends in an error does. (bench/idle_menu_cpu.sh measures the idle key
// loop on the program itself.)
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/core/dos_error.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/screen.h"
#include "platform/pc/session.h"
#include "platform/pc/speaker.h"
#include "run/screen_pieces.h"
#include "run/title_screen.h"

using namespace stashfix::run;

namespace {

void DrawProbeScreen() {
  DrawTitleScreen();
  SetColour(Colour::LightCyan, Colour::Blue);
  WriteText("Probe ready");
  DrawShadedBox(BoxArea{.Top = 5, .Left = 10, .InnerWidth = 6, .InnerRows = 1}, Colour::LightCyan,
                Colour::Black, Colour::LightCyan, Colour::Black);
  SetColour(Blinking(Colour::Red), Colour::Black);
  MoveCursor(9, 10);
  WriteText("BLINK");
  SetColour(Colour::White, Colour::Blue);
  MoveCursor(11, 1);
}

std::string KeyCodes(const std::string& key) {
  std::string text;
  for (const char c : key) {
    if (!text.empty())
      text += ' ';
    text += std::to_string(static_cast<unsigned char>(c));
  }
  return text;
}

int RunProbe(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: screen_probe KEYFILE [--error]\n";
    return 2;
  }
  const std::string keyFile = argv[1];
  const std::string mode = argc > 2 ? argv[2] : "";
  int status = 0;
  std::string message;
  try {
    StartSession(SessionOptions{});
    DrawProbeScreen();
    while (true) {
      const std::string key = PollKey();
      if (key.empty())
        continue;
      std::ofstream(keyFile, std::ios::app) << KeyCodes(key) << "\n";
      if (mode == "--error")
        throw ProgramEnd{1, "probe ended by an error"};
      if (key == "q")
        break;
      SetColour(Colour::White, Colour::Blue);
      MoveCursor(12, 1);
      WriteText("Last key: " + KeyCodes(key) + Blanks(10));
    }
    DrawTitleScreen();
  } catch (const ProgramEnd& end) {
    status = end.ExitStatus;
    message = end.Message;
  }
  FinishTones();
  EndSession();
  if (!message.empty())
    std::cerr << "screen_probe: " << message << "\n";
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  return RunProbe(argc, argv);
}
