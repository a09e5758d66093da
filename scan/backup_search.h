// The search of every mapped directory for a file changed since the last backup.
#pragma once

// Fills BackupList and BackupCount; shows progress on row 3.
void SearchBackupNeeded();
