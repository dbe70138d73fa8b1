/*
 * Maps a list of channel type codes to one slot of a flat table of kernel makers and calls that
 * maker, or logs a refusal and returns null.
 */
#include "processing/ProcessingFactories.h"

#include "processing/detail/KernelInstances.h"
#include "storage/StorageLog.h"

namespace Orvex::DataStorage::Detail {

BaseDataProcessing::ptr_t createFromTable(const KernelMaker* makers, std::initializer_list<int> codes)
{
    int index = 0;
    bool supported = true;
    for (int code : codes) {
        const int t = kernelTypeIndex(code);
        supported = supported && t >= 0;
        // Base 3 digits, first code most significant: type indices 2, 0, 1 give (2·3 + 0)·3 + 1 =
        // 19.
        index = index * 3 + t;
    }
    if (!supported) {
        const int* c = codes.begin();
        if (codes.size() == 2)
            qCCritical(lcStorage, "( %d, %d ) unsupported parameters type\n", c[0], c[1]);
        else
            qCCritical(lcStorage, "( %d, %d, %d ) unsupported parameters type\n", c[0], c[1], c[2]);
        return nullptr;
    }
    return BaseDataProcessing::ptr_t(makers[index]());
}

} // namespace Orvex::DataStorage::Detail
