// The directories that require backup, thirteen to a page.
#pragma once

#include "platform/core/namespaces.h"

namespace stashfix::report {

constexpr int ListPageSize = 13;
constexpr int ListFirstRow = 10;

void ShowBackupListing();

}  // namespace stashfix::report
