#pragma once
// A progress record that cancels itself once a number of tile steps have been counted.

#include "foundation/ProgressData.h"

namespace EngineTest {

class CancelAfter : public Orvex::DataStorage::ProgressData
{
public:
    explicit CancelAfter(int steps) : left_(steps) {}
    void step() override { step(1); }
    void step(int n) override
    {
        ProgressData::step(n);
        left_ -= n;
        if (left_ <= 0)
            Cancel();
    }

private:
    int left_;
};

} // namespace EngineTest
