#include "jobs/job_list.h"

namespace stashfix::jobs {

JobValues TheJobs;

}  // namespace stashfix::jobs
