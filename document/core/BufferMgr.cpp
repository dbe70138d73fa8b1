/*
 * Looks up named blocks of 32-bit integers, creating or growing them on request, and reads a
 * block's first value, with 0 for anything absent.
 */
#include "document/core/BufferMgr.h"

namespace Orvex::Document {

int32_t* GetOptionBlock(NamedOptions& options, const QString& name, int count, bool create)
{
    auto it = options.find(name);
    if (it == options.end()) {
        if (!create)
            return nullptr;
        it = options.emplace(name, std::vector<int32_t>()).first;
    }
    // Blocks grow with zeros and never shrink. Growing may move the storage, so pointers obtained
    // earlier can become invalid.
    if (count > 0 && int(it->second.size()) < count)
        it->second.resize(size_t(count), 0);
    if (it->second.capacity() == 0)
        it->second.reserve(1);  // an empty block still has an address
    return it->second.data();
}

int32_t OptionValue(const NamedOptions* options, const QString& name)
{
    if (!options)
        return 0;
    const auto it = options->find(name);
    return it == options->end() || it->second.empty() ? 0 : it->second.front();
}

} // namespace Orvex::Document
