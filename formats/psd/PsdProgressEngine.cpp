/*
 * Reports the position in a stream as whole percent steps and turns a user's cancel into a thrown
 * error.
 */
#include "formats/psd/detail/PsdProgressEngine.h"

#include "formats/framework/BaseReadWrite.h"
#include "formats/framework/FileFormatError.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

BaseProgressEngine::~BaseProgressEngine() = default;

ProgressEngine::ProgressEngine(BaseReadWrite& stream, ProgressData* progress)
    : m_stream(stream), m_progress(progress), m_total(stream.GetSize())
{
    BeginProgressRange(m_range, progress, 100);
}

void ProgressEngine::Step()
{
    if (!m_progress)
        return;
    if (m_progress->IsCanceled())
        ThrowFileFormatError("Canceled by user");
    if (m_total <= 0)
        return;
    // Clamping keeps percent within 0 to 100; position 512 of 2048 gives 25.
    const qint64 position = std::max<qint64>(0, std::min(m_stream.GetPos(), m_total));
    const int percent = int(position * 100 / m_total);
    // Only growth is reported, so seeking backwards neither lowers the progress nor counts a
    // stretch twice.
    if (percent > m_last) {
        m_progress->step(percent - m_last);
        m_last = percent;
    }
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
