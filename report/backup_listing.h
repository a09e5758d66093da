// The directories that require backup, thirteen to a page.
#pragma once

constexpr int ListPageSize = 13;
constexpr int ListFirstRow = 10;

void ShowBackupListing();
