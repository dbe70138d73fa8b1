/*
 * Keeps the sub-stages of a shared progress record balanced: the guard holds the record only while
 * its range is open, and both reopening and destruction close the range through that pointer.
 */
#include "formats/framework/FormatProgress.h"

#include "formats/framework/FileFormatError.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

ProgressRange::~ProgressRange()
{
    if (m_progress)
        m_progress->EndSubStage();
}

ProgressRange& BeginProgressRange(ProgressRange& guard, ProgressData* progress, int steps)
{
    if (guard.m_progress) {
        guard.m_progress->EndSubStage();
        // Cleared at once, because with a null progress the guard stays empty and its destructor
        // must not end the old range again.
        guard.m_progress = nullptr;
    }
    if (progress) {
        progress->BeginSubStage();
        progress->SetStepCount(steps);
        guard.m_progress = progress;
    }
    return guard;
}

void ThrowIfCanceled(ProgressRange& guard)
{
    ProgressData* p = guard.progress();
    if (!p)
        return;
    // The cancel test comes before the step, so a cancelled unit is not counted as done.
    if (p->IsCanceled())
        ThrowFileFormatError("Canceled by user");
    p->step();
}

void SetProgressFraction(ProgressData* progress, double fraction)
{
    if (progress)
        progress->NextStage(fraction);
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
