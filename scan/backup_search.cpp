// Placeholder until the search lands.
#include "scan/backup_search.h"
void SearchBackupNeeded() {}
