#include "storage/ScratchBuffer.h"

#include <QThreadStorage>

#include <cstdint>
#include <cstring>
#include <memory>

namespace Orvex {
namespace DataStorage {

namespace {

constexpr std::size_t InitialCapacity = 65536;

struct ScratchRecord
{
    std::uint64_t capacity1 = InitialCapacity;
    std::uint64_t capacity2 = InitialCapacity;
    std::unique_ptr<unsigned char[]> buffer1{new unsigned char[InitialCapacity]};
    std::unique_ptr<unsigned char[]> buffer2{new unsigned char[InitialCapacity]};
};

// Deletes each thread's record when the thread ends. The thread that runs the static destructors
// (the main thread) does not end before them, so its record goes with the storage.
struct ScratchStorage
{
    QThreadStorage<ScratchRecord*> records;
    ~ScratchStorage()
    {
        if (records.hasLocalData())
            records.setLocalData(nullptr);
    }
};

QThreadStorage<ScratchRecord*>& scratchStorage()
{
    static ScratchStorage storage;
    return storage.records;
}

ScratchRecord& threadRecord()
{
    QThreadStorage<ScratchRecord*>& storage = scratchStorage();
    if (!storage.hasLocalData())
        storage.setLocalData(new ScratchRecord);
    return *storage.localData();
}

unsigned char* provide(std::uint64_t& capacity, std::unique_ptr<unsigned char[]>& buffer,
                       std::size_t size, bool zero)
{
    if (capacity < size) {
        buffer.reset();  // old contents are not kept
        buffer.reset(new unsigned char[size]);
        capacity = size;
    }
    if (zero)
        std::memset(buffer.get(), 0, size);
    return buffer.get();
}

}  // namespace

unsigned char* threadScratchBuffer(std::size_t size, bool zero)
{
    ScratchRecord& r = threadRecord();
    return provide(r.capacity1, r.buffer1, size, zero);
}

unsigned char* threadScratchBuffer2(std::size_t size, bool zero)
{
    ScratchRecord& r = threadRecord();
    return provide(r.capacity2, r.buffer2, size, zero);
}

}  // namespace DataStorage
}  // namespace Orvex
