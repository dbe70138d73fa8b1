/*
 * Defines the running-job counter that CountingJob objects share, starting at zero.
 */
#include "jobs_test_support.h"

namespace DocTest {

std::atomic<int> CountingJob::running{0};

} // namespace DocTest
