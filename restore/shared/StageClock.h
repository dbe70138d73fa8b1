#pragma once

#include <QLoggingCategory>

#include <chrono>

// The wall time of each stage of a run, for finding where a run spends it: every lap logs the
// time since the one before (or since the clock was made) at debug level in the caller's
// category, "<run>: <stage> <ms> ms". A clock made off, or whose category has debug output off
// (the default of the categories it serves), reads no time.

namespace Orvex {
namespace DataStorage {

class StageClock
{
public:
    StageClock(const QLoggingCategory& category, const char* run, bool on)
        : m_category(category), m_run(run), m_on(on && category.isDebugEnabled()), m_last(now())
    {
    }

    void lap(const char* stage)
    {
        if (!m_on)
            return;
        const std::chrono::steady_clock::time_point t = now();
        QMessageLogger(nullptr, 0, nullptr, m_category.categoryName())
            .debug(m_category, "%s: %s %.1f ms", m_run, stage,
                   std::chrono::duration<double, std::milli>(t - m_last).count());
        m_last = t;
    }

private:
    static std::chrono::steady_clock::time_point now() { return std::chrono::steady_clock::now(); }

    const QLoggingCategory& m_category;
    const char* m_run;
    bool m_on;
    std::chrono::steady_clock::time_point m_last;
};

} // namespace DataStorage
} // namespace Orvex
