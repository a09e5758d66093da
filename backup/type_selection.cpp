// Placeholder until the type selection lands.
#include "backup/type_selection.h"
void DrawBackupTypeWindow() {}
void SelectBackupTypes() {}
