#include "foundation/ProgressData.h"

#include <QMutexLocker>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace Orvex {
namespace DataStorage {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

// Tiles of 64 touched along one axis; an empty extent still counts one tile.
int64_t tileSpan(int lo, int hi)
{
    const int64_t first = static_cast<int64_t>(lo) >> 6;
    const int64_t end = (static_cast<int64_t>(hi) + 63) >> 6;
    return std::max<int64_t>(end - first, 1);
}

} // namespace

ProgressData::~ProgressData() = default;

void ProgressData::step()
{
    m_done.fetch_add(1);
    updateValue();
}

void ProgressData::step(int n)
{
    m_done.fetch_add(n);
    updateValue();
}

void ProgressData::updateValue()
{
    const int count = m_count.load(kRelaxed);
    const int done = m_done.load(kRelaxed);
    const double fraction = count > 0 ? static_cast<double>(done) / count : 0.0;
    if (isFlat()) {
        m_value.exchange(fraction);
        return;
    }
    double old = m_value.load(kRelaxed);
    const double level = m_levelBase.load(kRelaxed) + m_stageWeight.load(kRelaxed) * fraction;
    const double now = m_base.load(kRelaxed) + m_scale.load(kRelaxed) * std::min(level, 1.0);
    // One attempt only: a concurrent publisher wins and the next step catches up.
    m_value.compare_exchange_strong(old, now);
}

void ProgressData::bookFinishedPart()
{
    const int count = m_count.load(kRelaxed);
    const int done = m_done.load(kRelaxed);
    if (done > 0 && count > 0) {
        const double f = std::min(static_cast<double>(done) / count, 1.0);
        m_levelBase.store(m_levelBase.load(kRelaxed) + m_stageWeight.load(kRelaxed) * f, kRelaxed);
        m_done.store(0);
    }
}

void ProgressData::SetStepCount(int n)
{
    QMutexLocker lock(&m_mutex);
    m_count.store(n);
    m_done.store(0);
}

void ProgressData::NextStage(double weight)
{
    QMutexLocker lock(&m_mutex);
    if (isFlat())
        return;
    bookFinishedPart();
    const double levelBase = m_levelBase.load(kRelaxed);
    m_stageWeight.store(levelBase + weight > 1.0 ? 1.0 - levelBase : weight, kRelaxed);
}

void ProgressData::BeginSubStage()
{
    QMutexLocker lock(&m_mutex);
    if (isFlat())
        return;
    bookFinishedPart();
    m_levels.push_back(Level{m_count.load(kRelaxed), m_base.load(kRelaxed), m_levelBase.load(kRelaxed),
                             m_stageWeight.load(kRelaxed), m_scale.load(kRelaxed), isIndeterminate()});
    m_scale.store(m_scale.load(kRelaxed) * m_stageWeight.load(kRelaxed), kRelaxed);
    m_base.store(value(), kRelaxed);
    m_levelBase.store(0.0, kRelaxed);
    m_stageWeight.store(1.0, kRelaxed);
    m_done.store(0);
}

void ProgressData::EndSubStage()
{
    QMutexLocker lock(&m_mutex);
    if (isFlat() || m_levels.empty())
        return;  // an unpaired end leaves the outermost level alone
    const Level saved = m_levels.back();
    m_levels.pop_back();
    m_count.store(saved.count);
    m_base.store(saved.base, kRelaxed);
    m_stageWeight.store(saved.stageWeight, kRelaxed);
    m_scale.store(saved.scale, kRelaxed);
    setIndeterminate(saved.indeterminate);
    double levelBase = saved.levelBase + saved.stageWeight;
    // A level made of one full-weight stage can run further sub-stages from its start.
    if (levelBase == 1.0 && saved.stageWeight == 1.0)
        levelBase = 0.0;
    m_levelBase.store(levelBase, kRelaxed);
    m_done.store(0);
}

void ProgressData::BeginTileSubStage(ProgressData* progress, const IRect& r)
{
    if (!progress)
        return;
    progress->BeginSubStage();
    QMutexLocker lock(&progress->m_mutex);
    const int64_t tiles = tileSpan(r.left, r.right) * tileSpan(r.top, r.bottom);
    progress->m_count.store(static_cast<int>(std::min<int64_t>(tiles, INT_MAX)));
    progress->m_done.store(0);
}

void ProgressData::Reset()
{
    // Also in flat mode: a record left cancelled would stop every later job at once.
    QMutexLocker lock(&m_mutex);
    m_count.store(0);
    m_done.store(0);
    m_canceled.exchange(false);
    m_value.exchange(0.0);
    m_base.store(0.0, kRelaxed);
    m_levelBase.store(0.0, kRelaxed);
    m_stageWeight.store(1.0, kRelaxed);
    m_scale.store(1.0, kRelaxed);
    m_levels.clear();
}

int ProgressData::DisplayValue() const
{
    const double shown = std::round(m_displayRange * value()) + m_displayMinimum;
    if (std::isnan(shown))
        return m_displayMinimum;
    return static_cast<int>(std::max<double>(INT_MIN, std::min<double>(INT_MAX, shown)));
}

int ProgressData::levelDepth() const
{
    QMutexLocker lock(&m_mutex);
    return static_cast<int>(m_levels.size());
}

void ProgressData::setDisplayRange(int minimum, int range)
{
    m_displayMinimum = minimum;
    m_displayRange = range;
}

ProgressData::SubStageGuard::SubStageGuard(ProgressData* progress)
    : m_progress(progress)
{
    if (m_progress && !m_progress->isFlat())
        m_progress->BeginSubStage();
}

ProgressData::SubStageGuard::~SubStageGuard()
{
    if (m_progress)
        m_progress->EndSubStage();
}

} // namespace DataStorage
} // namespace Orvex
