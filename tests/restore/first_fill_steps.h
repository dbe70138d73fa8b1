#pragma once

// For fills of a flat-paint hole whose floating pieces are filled anew: the first fill steps once
// a hole pixel at most, so the steps past the hole's pixels come from the pieces' run.

#include "foundation/ProgressData.h"
#include "restore/shared/RestoreContext.h"
#include "test_scene_state.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <vector>

namespace retouch_test {

// Calls onPieces at every step past the first fill's.
class PiecesRunWatch : public Orvex::DataStorage::ProgressData
{
public:
    PiecesRunWatch(long long firstSteps, std::function<void(PiecesRunWatch&)> onPieces)
        : m_first(firstSteps), m_onPieces(std::move(onPieces))
    {
    }
    void step() override { step(1); }
    void step(int n) override
    {
        ProgressData::step(n);
        if ((m_steps += n) > m_first)
            m_onPieces(*this);
    }

private:
    long long m_first;
    std::function<void(PiecesRunWatch&)> m_onPieces;
    std::atomic<long long> m_steps{0};
};

// How many pixels of the scene's stroke map hold value.
inline long long marksOf(const SceneState& s, std::uint8_t value)
{
    std::vector<std::uint8_t> marks(std::size_t(s.w()) * std::size_t(s.h()));
    Orvex::DataStorage::getData(*s.filter.strokeMap, s.plane.rect(), marks.data(), unsigned(s.w()));
    return std::count(marks.begin(), marks.end(), value);
}

} // namespace retouch_test
