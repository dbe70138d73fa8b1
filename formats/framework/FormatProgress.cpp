#include "formats/framework/FormatProgress.h"

#include "formats/framework/FileFormatError.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

ProgressRangeGuard::~ProgressRangeGuard()
{
    if (m_progress)
        m_progress->EndSubStage();
}

ProgressRangeGuard& BeginProgressRange(ProgressRangeGuard& guard, ProgressData* progress, int steps)
{
    if (guard.m_progress) {
        guard.m_progress->EndSubStage();
        guard.m_progress = nullptr;
    }
    if (progress) {
        progress->BeginSubStage();
        progress->SetStepCount(steps);
        guard.m_progress = progress;
    }
    return guard;
}

void ThrowIfCanceled(ProgressRangeGuard& guard)
{
    ProgressData* p = guard.progress();
    if (!p)
        return;
    if (p->IsCanceled())
        ThrowFileFormatError("Canceled by user");
    p->step();
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
