// Placeholder until the options window lands.
#include "backup/options_window.h"
void ShowBackupOptionsWindow() {}
