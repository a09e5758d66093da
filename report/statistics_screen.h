// The screen after the search: times, counts, percentage, then the listing.
#pragma once

#include "platform/core/namespaces.h"

namespace stashfix::report {

void ShowStatistics();

}  // namespace stashfix::report
