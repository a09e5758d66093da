// What the program's flow keeps for the run.
#include "app/app_values.h"

namespace stashfix::app {

AppValues TheApp;

}  // namespace stashfix::app
