#pragma once
// BaseProgressEngine: what the PSD readers step once per decoded row or record; the base reports
// nothing and nothing cancels it. ProgressEngine reports how far its stream has come through the
// file on a sub-stage of 100 steps of the job's record (opened when it is made, closed when it is
// destroyed) and throws FileFormatError "Canceled by user" at the first step after a cancel.
// The loading thread only.

#include "formats/framework/FormatProgress.h"

#include <QtGlobal>

namespace Orvex {
namespace Document {
namespace FileFormat {

class BaseReadWrite;

class BaseProgressEngine
{
public:
    BaseProgressEngine() = default;
    BaseProgressEngine(const BaseProgressEngine&) = delete;
    BaseProgressEngine& operator=(const BaseProgressEngine&) = delete;
    virtual ~BaseProgressEngine();
    virtual void Step() {}
};

class ProgressEngine : public BaseProgressEngine
{
public:
    ProgressEngine(BaseReadWrite& stream, ProgressData* progress);
    void Step() override;

private:
    BaseReadWrite& m_stream;
    ProgressData* m_progress;
    qint64 m_total;
    int m_last = 0;  // the percentage reported so far
    ProgressRange m_range;
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
