#pragma once

#include "foundation/BaseProgressData.h"
#include "foundation/RectT.h"

#include <vector>

// The progress and cancel record that long operations take (pointer, may be null).
//
// Work is divided into weighted stages (NextStage + SetStepCount + one step per unit) and nested
// sub-stages (BeginSubStage / EndSubStage or a SubStageGuard, always paired). The record folds
// this into one overall value, normally 0 to 1, which the interface thread reads with value()
// without locking.
//
// Threads: step() may be called from any thread at once; it publishes the value with one
// compare-and-swap and drops its result when another thread published in between. Stage and
// level operations lock a recursive mutex. Flat mode reports plain done / count and ignores stage
// operations; indeterminate asks the bar for a busy indicator. No operation throws.

namespace Orvex {
namespace DataStorage {

class ProgressData : public BaseProgressData
{
public:
    // One suspended parent level.
    struct Level
    {
        int count;
        double base;
        double levelBase;
        double stageWeight;
        double scale;
        bool indeterminate;
    };

    ProgressData() = default;
    ~ProgressData() override;

    void step() override;
    void step(int n) override;

    // Step count of the current stage; resets its done count (also in flat mode).
    void SetStepCount(int n);
    // Books the finished part of the current stage and starts one of the given weight (cut to
    // what remains of the level).
    void NextStage(double weight);
    // Opens a nested level spanning the weight of the current stage, starting at value().
    void BeginSubStage();
    // Closes the innermost nested level; its whole stage counts as finished.
    void EndSubStage();
    // BeginSubStage with one step per 64 x 64 tile that r touches; nothing for a null record.
    static void BeginTileSubStage(ProgressData* progress, const IRect& r);
    // Back to the start state before a new job (display fields and indeterminate are kept).
    void Reset();
    // Recomputes and publishes value().
    void updateValue();

    // Begins a sub-stage on construction and ends it on every way out. A null record is fine.
    class SubStageGuard
    {
    public:
        explicit SubStageGuard(ProgressData* progress);
        ~SubStageGuard();
        SubStageGuard(const SubStageGuard&) = delete;
        SubStageGuard& operator=(const SubStageGuard&) = delete;

    private:
        ProgressData* m_progress;
    };

    // The published overall value.
    double value() const { return m_value.load(std::memory_order_relaxed); }
    // round-half-away-from-zero(displayRange * value) + displayMinimum.
    int DisplayValue() const;

    double base() const { return m_base.load(std::memory_order_relaxed); }
    double levelBase() const { return m_levelBase.load(std::memory_order_relaxed); }
    double stageWeight() const { return m_stageWeight.load(std::memory_order_relaxed); }
    double scale() const { return m_scale.load(std::memory_order_relaxed); }
    // Number of suspended parent levels.
    int levelDepth() const;

    int displayMinimum() const { return m_displayMinimum; }
    int displayRange() const { return m_displayRange; }
    void setDisplayRange(int minimum, int range);

    bool isFlat() const { return m_flat.load(std::memory_order_relaxed); }
    void setFlat(bool flat) { m_flat.store(flat, std::memory_order_relaxed); }
    bool isIndeterminate() const { return m_indeterminate.load(std::memory_order_relaxed); }
    void setIndeterminate(bool on) { m_indeterminate.store(on, std::memory_order_relaxed); }

private:
    void bookFinishedPart();  // levelBase += stageWeight * min(done / count, 1) when both > 0

    std::atomic<double> m_value{0.0};
    // Written under m_mutex; read by steps without it.
    std::atomic<double> m_base{0.0};
    std::atomic<double> m_levelBase{0.0};
    std::atomic<double> m_stageWeight{1.0};
    std::atomic<double> m_scale{1.0};
    std::vector<Level> m_levels;
    int m_displayMinimum = 0;
    int m_displayRange = 100;
    std::atomic<bool> m_flat{false};
    std::atomic<bool> m_indeterminate{false};
};

} // namespace DataStorage
} // namespace Orvex
