/*
 * Keeps scratch channels by name, made on first demand and reused by later calls until Clear drops
 * them with the buffers.
 */
#include "document/compositing/AuxStore.h"

namespace Orvex::Document::Detail {

sAuxCommon* AuxStore::Find(const QString& key, bool create)
{
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        if (!create)
            return nullptr;
        it = entries_.emplace(key, RefPtr<sAuxCommon>()).first;
    }
    if (!it->second && create)
        it->second = RefPtr<sAuxCommon>(new sAuxCommon());
    return it->second.get();
}

const DataStorage::DataChannel& AuxStore::Const(const ISize& size, DataStorage::ChannelType type)
{
    sAuxCommon* e = Find(QStringLiteral("Const"), true);
    // Only size and type are compared, so nothing may write this entry through Find: the maximum
    // would not be restored.
    if (e->channel.size() != size || e->channel.type() != type) {
        DataStorage::DataChannel fresh(size, type);
        fresh.fillRectMax(fresh.rect());
        e->channel.swap(fresh);
    }
    return e->channel;
}

void AuxStore::Clear()
{
    entries_.clear();
    buffers_.Clear();
}

} // namespace Orvex::Document::Detail
