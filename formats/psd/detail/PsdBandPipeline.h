#pragma once
// PsdBandPipeline: the raw and PackBits rows of every channel one save writes, packed in bands
// on the job pool ahead of their writing. Channels are added in the order the file holds them
// and written in that order; the window of bands packed ahead runs on across channel ends, so
// the writer never waits for a channel's first band, and a band is about a megabyte, so the
// file gets few large writes.
//
// A channel of another sample type than the file's is converted when its first band is
// submitted and dropped after its last is written. Added channels must outlive the pipeline.
// One thread calls it; the destructor waits for the bands still in flight.

#include "formats/framework/BaseReadWrite.h"
#include "formats/framework/FormatProgress.h"
#include "storage/DataChannel.h"

#include <QtGlobal>

#include <memory>
#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {

class PsdBandPipeline
{
public:
    // channelType: the file's sample type.
    explicit PsdBandPipeline(int channelType);
    ~PsdBandPipeline();
    PsdBandPipeline(const PsdBandPipeline&) = delete;
    PsdBandPipeline& operator=(const PsdBandPipeline&) = delete;

    // compression 0 raw or 1 PackBits; inverted rows are stored as max - value (CMYK).
    void Add(const DataStorage::DataChannel& channel, bool inverted, int compression);
    // Packing starts; the window fills while the caller does other work.
    void Start();
    // The rows of the next added channel to out; PackBits row byte counts appended to counts.
    void WriteNext(BaseReadWrite& out, std::vector<quint32>* counts, ProgressRangeGuard* guard);

private:
    struct Channel;
    struct Band;
    struct Slot;
    void submit(size_t group);
    const DataStorage::DataChannel& source(Channel& channel);
    void waitAll() noexcept;

    int m_channelType;
    std::vector<Channel> m_channels;
    std::vector<Band> m_bands;
    std::vector<Slot> m_slots;
    std::vector<int> m_batches;  // the job pool's batch of each group in the window, -1 for none
    size_t m_nextChannel = 0;
    size_t m_nextBand = 0;
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
