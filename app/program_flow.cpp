// Placeholder until the spine lands.
#include "app/program_flow.h"
#include "platform/dos_error.h"
char StartDrive = 'C';
std::string SavedDirectory;
std::string RootPath;
int ProgressColumn = 20;
float MapSeconds = 0;
float SearchSeconds = 0;
float ReadClockSeconds() { return 0; }
void RunProgram() { EndRun(); }
void ShowMainMenu() { EndRun(); }
void EndRun() { throw ProgramEnd{0, {}}; }
void ResetProgramState() {}
