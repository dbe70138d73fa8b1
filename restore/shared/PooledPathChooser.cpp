/*
 * Holds one process-wide search mode in an atomic, so threads can read it while another sets it.
 */
#include "restore/shared/PooledPathChooser.h"

#include <atomic>

namespace Orvex {
namespace Document {
namespace Filters {

namespace {
std::atomic<PooledPathChooser::Mode> g_mode{PooledPathChooser::Mode::Auto};
}

// Relaxed order is enough, as the mode publishes no other data.
PooledPathChooser::Mode pooledSearchMode() { return g_mode.load(std::memory_order_relaxed); }

void setPooledSearchMode(PooledPathChooser::Mode mode) { g_mode.store(mode, std::memory_order_relaxed); }

} // namespace Filters
} // namespace Document
} // namespace Orvex
