// The values of the whole run.
#include "run/run_values.h"

namespace stashfix::run {

RunValues TheRun;

}  // namespace stashfix::run
