// Placeholder until the statistics screen lands.
#include "report/statistics_screen.h"
void ShowStatistics() {}
