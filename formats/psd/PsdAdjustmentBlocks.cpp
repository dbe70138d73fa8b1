/*
 * Keeps two process-wide tables, block writers by adjustment type and readers by block key, behind
 * one mutex. Lookups copy under the lock and call the function after releasing it.
 */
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

// Built on first use, so registration works from static initializers in any order.
std::map<int, PsdAdjustmentBlock>& blocks()
{
    static std::map<int, PsdAdjustmentBlock> b;
    return b;
}

std::map<quint32, PsdAdjustmentRead>& readers()
{
    static std::map<quint32, PsdAdjustmentRead> r;
    return r;
}

}  // namespace

void RegisterPsdAdjustment(int type, const PsdAdjustmentBlock& block)
{
    std::lock_guard<std::mutex> guard(lock());
    // A later registration for the same type replaces the earlier one.
    blocks()[type] = block;
}

std::pair<QByteArray, QByteArray> PsdAdjustmentBlockOf(const Adjustment& adjustment, const std::vector<int>& channels)
{
    // Answered before the table, so a writer registered for type 6 is not consulted.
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

void RegisterPsdAdjustmentReader(quint32 key, const PsdAdjustmentRead& read)
{
    std::lock_guard<std::mutex> guard(lock());
    readers()[key] = read;
}

Adjustment::ptr_t ReadRegisteredPsdAdjustment(const std::map<quint32, QByteArray>& blocks)
{
    // Copied so that a reader may itself register without deadlocking on the mutex.
    std::map<quint32, PsdAdjustmentRead> known;
    {
        std::lock_guard<std::mutex> guard(lock());
        known = readers();
    }
    // Keys are tried in ascending order, and the first one present decides, even if its reader
    // returns null.
    for (const auto& [key, read] : known) {
        const auto block = blocks.find(key);
        if (block != blocks.end())
            return read(block->second);
    }
    return Adjustment::ptr_t();
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
