#pragma once
// Progress and cancel of one reading or writing loop. BeginProgressRange opens a nested range of
// the job's progress record with a step count; ThrowIfCanceled ends a unit of work: it throws
// FileFormatError "Canceled by user" when the job was cancelled, else it advances one step. The
// guard closes the range on every way out. Without a record (null) nothing is reported and
// nothing can cancel.
//
// Threads: the calling thread only; the record itself is shared with its owner (it locks).

#include "foundation/ProgressData.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

using DataStorage::ProgressData;

class ProgressRange
{
public:
    ProgressRange() = default;
    ~ProgressRange();
    ProgressRange(const ProgressRange&) = delete;
    ProgressRange& operator=(const ProgressRange&) = delete;

    ProgressData* progress() const { return m_progress; }
    // A new count for the open range, its done count back to 0; nothing without a record.
    void SetStepCount(int n)
    {
        if (m_progress)
            m_progress->SetStepCount(n);
    }

private:
    friend ProgressRange& BeginProgressRange(ProgressRange&, ProgressData*, int);
    ProgressData* m_progress = nullptr;
};

// Opens the range (steps, position 0) on the record; a guard already open is closed first.
ProgressRange& BeginProgressRange(ProgressRange& guard, ProgressData* progress, int steps);
void ThrowIfCanceled(ProgressRange& guard);
// Books the finished part of the current step and makes the next one worth fraction of the range
// (cut to what is left of it); nothing without a record.
void SetProgressFraction(ProgressData* progress, double fraction);
inline void SetProgressFraction(ProgressRange& guard, double fraction)
{
    SetProgressFraction(guard.progress(), fraction);
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
