#include "psd_save_support.h"

#include "formats/framework/FileSaveOptionsBase.h"
#include "formats/psd/FileFormatPSD.h"

namespace FilterTest {

using namespace Orvex;
using namespace Orvex::Document::FileFormat;

bool saveLayeredPsd(const Document::DocumentData::ptr_t& doc, const DataStorage::PixelPlane& composite,
                    QIODevice& device, const char* creator)
{
    FileFormatPSD format;
    SaveOptionsPtr options = format.CreateSaveOptions(2, DataStorage::ChannelU8, composite.size(),
                                                      Feature::Transparency | Feature::Layers, 0, creator);
    options->SetUseLayers(true);
    options->SetUseAlpha(true);
    DocumentList list;
    list.entries.push_back({doc, QString()});
    format.SetSaveDocument(options, list, composite);
    format.ConvertForSave(options);
    options->device = &device;
    const bool saved = format.Save(options, nullptr);
    options->device = nullptr;
    return saved;
}

} // namespace FilterTest
