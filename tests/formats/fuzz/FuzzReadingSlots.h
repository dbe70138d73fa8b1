#pragma once
// Every reading slot of a layered format in the order the editor may call them on one file: the
// documents, the flattened image with preview, metadata, image information, thumbnail sizes and
// a thumbnail. Failures end as the format's last error. The adjustment and effect payloads are
// registered first, as the editor does at its start, so that adjustment layers and effects are
// read rather than passed over.

#include "cmm/manager/ManagerCMM_XForm.h"
#include "filters/adjustments/AdjustmentRegistry.h"
#include "filters/effects/EffectRegistry.h"
#include "formats/framework/FileFormatBase.h"

#include <QIODevice>
#include <QImage>

// The transform cache keeps an entry for ten minutes of its clock, and each input's embedded
// profile is a new one: the clock moves on eleven minutes a call, so that a long run does not
// fill the memory with transforms.
inline int fuzzTransformClock()
{
    static int now = 0;
    now = (now + 11 * 60 * 1000) % (24 * 60 * 60 * 1000);
    return now;
}

inline void readEverySlot(Orvex::Document::FileFormat::FileFormatBase& format, QIODevice& dev)
{
    using namespace Orvex::DataStorage;
    using namespace Orvex::Document;
    using namespace Orvex::Document::FileFormat;
    RegisterAdjustmentPayloads();
    RegisterEffectPayloads();
    static const bool clock = [] {
        Orvex::DataStorage::cManagerCMM_XForm::setTimeSource(fuzzTransformClock);
        return true;
    }();
    (void)clock;
    DocumentList list;
    format.LoadData(&dev, list, nullptr);
    PixelPlane plane;
    ProfilePtr profile;
    MetaData::ptr_t metadata(new MetaData());
    QImage preview;
    format.LoadPlane(&dev, plane, profile, metadata, &preview, nullptr);
    format.LoadMetaInfo(&dev, metadata);
    ImageInfo info;
    format.GetImageInfo(&dev, &info);
    format.GetThumbnailSizes(&dev);
    QImage thumb;
    format.LoadThumbnail(&dev, &thumb, 64, nullptr);
}
