// The normal end of the run.
#include "run/end_run.h"

#include "platform/dos_drives.h"
#include "platform/dos_error.h"
#include "platform/screen.h"
#include "run/run_values.h"
#include "run/title_screen.h"

void EndRun() {
  SelectDrive(StartDrive);
  DrawTitleScreen();
  WriteText(" ");
  EndLine();
  throw ProgramEnd{0, {}};
}
