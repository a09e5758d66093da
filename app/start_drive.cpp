// Placeholder until the start-up drive choice lands.
#include "app/start_drive.h"
void ChooseStartDrive() {}
