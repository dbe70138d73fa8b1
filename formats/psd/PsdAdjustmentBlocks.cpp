#include "formats/psd/detail/PsdAdjustmentBlocks.h"

#include "document/layers/Adjustment.h"

#include <map>
#include <mutex>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

std::mutex& lock()
{
    static std::mutex m;
    return m;
}

std::map<int, PsdAdjustmentBlock>& blocks()
{
    static std::map<int, PsdAdjustmentBlock> b;
    return b;
}

}  // namespace

void RegisterPsdAdjustment(int type, const PsdAdjustmentBlock& block)
{
    std::lock_guard<std::mutex> guard(lock());
    blocks()[type] = block;
}

std::pair<QByteArray, QByteArray> PsdAdjustmentBlockOf(const Adjustment& adjustment, const std::vector<int>& channels)
{
    if (adjustment.GetAdjustmentType() == 6)
        return {QByteArray("nvrt"), QByteArray()};
    PsdAdjustmentBlock block;
    {
        std::lock_guard<std::mutex> guard(lock());
        const auto it = blocks().find(adjustment.GetAdjustmentType());
        if (it != blocks().end())
            block = it->second;
    }
    return block ? block(adjustment, channels) : std::pair<QByteArray, QByteArray>();
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
