// What the reports keep for the run.
#include "report/report_values.h"

namespace stashfix::report {

ReportValues TheReport;

}  // namespace stashfix::report
