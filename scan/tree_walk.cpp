// Placeholder until the tree walk lands.
#include "scan/tree_walk.h"
void MapFirstLevel() {}
void MapSecondLevel() {}
void MapDeeperLevels() {}
