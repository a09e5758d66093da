// Placeholder until the title screen lands.
#include "platform/title_screen.h"
void DrawTitleScreen() {}
