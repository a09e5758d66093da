// The normal end of the run, reached from the main menu, the printed report
// and the automated backups alike.
#pragma once

// Starting drive current again, title screen, one blank; ends the run with
// status 0 by throwing ProgramEnd.
[[noreturn]] void EndRun();
