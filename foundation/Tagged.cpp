#include "foundation/Tagged.h"

#include <atomic>

namespace Orvex {

namespace {
// Constant-initialised, so objects built during static initialisation get valid tags too.
std::atomic<int32_t> g_lastTag{0};
} // namespace

Tagged::Tagged() noexcept
    : m_tag(g_lastTag.fetch_add(1) + 1)
{
}

Tagged::Tagged(const Tagged&) noexcept
    : m_tag(g_lastTag.fetch_add(1) + 1)
{
}

int32_t Tagged::lastTag() noexcept
{
    return g_lastTag.load();
}

} // namespace Orvex
