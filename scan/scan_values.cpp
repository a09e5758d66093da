// What the scan leaves for the program.
#include "scan/scan_values.h"

namespace stashfix::scan {

ScanValues TheScan;

}  // namespace stashfix::scan
