// The screen after the search: times, counts, percentage, then the listing.
#pragma once

void ShowStatistics();
