// The title screen: a white bar on row 1 over a blue page.
#include "run/title_screen.h"

#include "platform/screen.h"

void DrawTitleScreen() {
  SetColour(15, 1);
  ClearScreen();
  SetColour(0, 7);
  WriteText(" Marlowtek ");
  SetColour(14, 7);
  WriteText("Stashfix ");
  SetColour(0, 7);
  // Column 80 takes the cursor on to row 2.
  WriteText(Blanks(60));
  EndLine();
  SetColour(15, 1);
}
