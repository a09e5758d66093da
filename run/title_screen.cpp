// The title screen: a white bar on row 1 over a blue page.
#include "run/title_screen.h"

#include "platform/pc/screen.h"

namespace stashfix::run {

using enum Colour;

void DrawTitleScreen() {
  SetColour(White, Blue);
  ClearScreen();
  SetColour(Black, LightGrey);
  WriteText(" Marlowtek ");
  SetColour(Yellow, LightGrey);
  WriteText("Stashfix ");
  SetColour(Black, LightGrey);
  // Column 80 takes the cursor on to row 2.
  WriteText(Blanks(60));
  EndLine();
  SetColour(White, Blue);
}

}  // namespace stashfix::run
