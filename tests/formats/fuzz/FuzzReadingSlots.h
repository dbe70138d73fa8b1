#pragma once
// Every reading slot of a layered format in the order the editor may call them on one file: the
// documents, the flattened image with preview, metadata, image information, thumbnail sizes and
// a thumbnail. Failures end as the format's last error. The adjustment and effect payloads are
// registered first, as the editor does at its start, so that adjustment layers and effects are
// read rather than passed over.

#include "filters/adjustments/AdjustmentRegistry.h"
#include "filters/effects/EffectRegistry.h"
#include "formats/framework/FileFormatBase.h"

#include <QIODevice>
#include <QImage>

inline void readEverySlot(Orvex::Document::FileFormat::FileFormatBase& format, QIODevice& dev)
{
    using namespace Orvex::DataStorage;
    using namespace Orvex::Document;
    using namespace Orvex::Document::FileFormat;
    RegisterAdjustmentPayloads();
    RegisterEffectPayloads();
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
