// Placeholder until the listing lands.
#include "report/backup_listing.h"
void ShowBackupListing() {}
