#pragma once
// AuxStore: the scratch store of one compositing worker, handed to every node evaluation, combine
// function and layer effect of a validation job. It keeps named channels (sAuxCommon entries,
// among them "Const", a channel of the maximum value) and the scratch owner whose typed planes the
// combine functions and effects take and whose named blocks the effect kernels take. It lives as
// long as its scene graph; one job uses it at a time, so it has no lock.

#include "document/compositing/CombineFunction.h"
#include "document/core/BufferMgr.h"
#include "foundation/RefCounted.h"
#include "storage/DataChannel.h"

#include <QString>

#include <map>

namespace Orvex::Document::Detail {

struct sAuxCommon : public RefCounted<MultiThreadedLocks>
{
    DataStorage::DataChannel channel;
};

class AuxStore
{
public:
    // The entry of key; with create a missing or empty entry becomes a new one with an empty
    // channel, without it a missing entry is null.
    sAuxCommon* Find(const QString& key, bool create);
    // The "Const" channel: the type's maximum everywhere, of the given size and type (rebuilt
    // when it has another).
    const DataStorage::DataChannel& Const(const ISize& size, DataStorage::ChannelType type);
    ScratchPlaneCache& Planes() { return buffers_.Planes(); }
    BufferMgr& Buffers() { return buffers_; }
    void Clear();

private:
    std::map<QString, RefPtr<sAuxCommon>> entries_;
    BufferMgr buffers_;
};

} // namespace Orvex::Document::Detail
