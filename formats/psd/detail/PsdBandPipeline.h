#pragma once
// PsdBandPipeline: the raw and PackBits rows of every channel one save writes, packed in bands
// on the job pool ahead of their writing. Channels are added in the order the file holds them
// and written in that order; the window of bands packed ahead runs on across channel ends, so
// the writer never waits for a channel's first band, and a band is about a megabyte, so the
// file gets few large writes.
//
// One batch of packers is submitted for the whole save: each takes the next band while the
// window has room, so the pool is not woken band by band (under load a wake costs as much as
// packing a band). The writer packs a band itself when no packer has taken it yet, so the
// save goes on with every worker busy elsewhere.
//
// A channel of another sample type than the file's is converted by the first packer that needs
// it and dropped after its last band is written. Added channels must outlive the pipeline. One
// thread calls it; the destructor stops the packers and waits for them.

#include "formats/framework/BaseReadWrite.h"
#include "formats/framework/FormatProgress.h"
#include "storage/DataChannel.h"

#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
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
    void WriteNext(BaseReadWrite& out, std::vector<quint32>* counts, ProgressRange* guard);

private:
    struct Channel;
    struct Band;
    struct Slot;
    void packerLoop();
    void pack(size_t band);
    bool claim(size_t band);
    void awaitBand(size_t band);
    void stop() noexcept;

    int m_channelType;
    std::vector<Channel> m_channels;
    std::vector<Band> m_bands;
    std::unique_ptr<Slot[]> m_slots;
    size_t m_slotCount = 0;
    size_t m_nextChannel = 0;
    int m_batch = -1;  // the packers' batch, -1 for none

    std::atomic<size_t> m_claimed{0};  // bands taken by a packer or the writer
    std::atomic<size_t> m_written{0};
    std::atomic<bool> m_stop{false};
    // The waits: packers for room in the window, the writer for a band a packer has taken. Each
    // side is woken only when the other has said it sleeps, and the writer takes no lock but to
    // sleep.
    std::mutex m_mutex;  // for the waits and m_error
    std::condition_variable m_changed;  // a band written, or the packers stopped
    std::condition_variable m_done;     // a band packed, or a packer failed
    std::atomic<int> m_sleepingPackers{0};
    std::atomic<bool> m_writerSleeping{false};
    std::exception_ptr m_error;  // the first a packer threw
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
