// The tests and benchmarks name the libraries' operations and values as the
// libraries' own code does: every Stashfix namespace is taken in here (the
// program's through stashfix::app, which takes in those below it, our DOS's
// through stashfix::dos, and fat and host through drives).
#pragma once

#include "platform/core/namespaces.h"

using namespace stashfix::app;
using namespace stashfix::dos;
