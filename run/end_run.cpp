// The normal end of the run.
#include "run/end_run.h"

#include "platform/core/dos_error.h"
#include "platform/drives/dos_drives.h"
#include "platform/pc/screen.h"
#include "run/run_values.h"
#include "run/title_screen.h"

namespace stashfix::run {

void EndRun() {
  SelectDrive(TheRun.StartDrive);
  DrawTitleScreen();
  WriteText(" ");
  EndLine();
  throw ProgramEnd{0, {}};
}

}  // namespace stashfix::run
