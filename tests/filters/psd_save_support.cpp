/*
 * Writes a document through the PSD format into a device and reads it back through the same
 * format. The file helper flattens the document first, because that composite supplies the merged
 * image and the size in the options, and then passes its open file to the saver. The loader hands
 * back the document of the first entry.
 */
#include "psd_save_support.h"

#include "formats/framework/FileSaveOptionsBase.h"
#include "formats/psd/FileFormatPSD.h"
#include "document/workspace/DocumentCompositor.h"

#include <QFile>

#include <gtest/gtest.h>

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
    // The options hold a raw pointer to the caller's device; clearing it keeps them from pointing
    // there after the save.
    options->device = nullptr;
    return saved;
}

void savePsdFile(const Document::DocumentData::ptr_t& doc, const QString& path, const char* creator)
{
    DataStorage::PixelPlane composite;
    ASSERT_TRUE(Document::Detail::CompositeDocument(*doc, composite, nullptr));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(saveLayeredPsd(doc, composite, file, creator));
}

Document::DocumentData::ptr_t loadPsdFile(const QString& path)
{
    QFile file(path);
    FileFormatPSD format;
    DocumentList list;
    // The order matters: a failed open never reaches the parser, and front() below is used just
    // when an entry exists.
    const bool read = file.open(QIODevice::ReadOnly) && format.LoadData(&file, list, nullptr) && !list.entries.empty();
    EXPECT_TRUE(read) << path.toStdString() << ": " << format.GetLastError().toStdString();
    return read ? list.entries.front().document : Document::DocumentData::ptr_t();
}

} // namespace FilterTest
