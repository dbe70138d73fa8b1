#pragma once
// Filters::FlateEncode: a write-only QIODevice that deflates what is written to it (zlib format,
// default level) and hands the compressed bytes on to a target device in pieces of at most 1024
// bytes. The stream is ended (final block and Adler-32) by Close or the destructor; only then
// does the target hold all of it. A deflate failure or a short write to the target throws
// FileFormatError ("Write error!"), so a cut stream never passes for a whole one. One thread.

#include "formats/pdf/detail/BaseFilter.h"

#include <zlib.h>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Filters {

class FlateEncode : public BaseFilter
{
public:
    explicit FlateEncode(QIODevice* target);
    ~FlateEncode() override;
    FlateEncode(const FlateEncode&) = delete;
    FlateEncode& operator=(const FlateEncode&) = delete;

    // Ends the compressed stream; later writes fail.
    void Close();

protected:
    qint64 writeData(const char* data, qint64 len) override;

private:
    void pass(int produced);
    void finish();

    z_stream m_stream{};
    char m_buffer[1024] = {};
    int m_state = 0;  // 0 open, nothing written; 1 open with data; 2 ended
};

}  // namespace Filters
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
