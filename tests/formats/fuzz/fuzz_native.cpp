// libFuzzer entry of the native layered format: any bytes through every reading slot of the
// format (documents, flattened image with preview, metadata, image information, thumbnail
// sizes, thumbnails). Every input must be refused with the format's last error or read, never
// touch memory outside its data, and never allocate more than its declared blocks can hold.
#include "formats/native/FileFormatOrvex.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QLoggingCategory>

using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

// fontconfig keeps its one-time caches of the font database to the end of the process.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("lib.*=false\ndefault=false"));
        // Text layers are laid out through the font system.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "fuzz_formats_native";
        static char* argv[] = {name, nullptr};
        // Kept to the end (never destroyed): its screens stay reachable for the leak check.
        static QGuiApplication* app = new QGuiApplication(argc, argv);
        (void)app;
        return true;
    }();
    (void)quiet;
    QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QBuffer dev(&bytes);
    dev.open(QIODevice::ReadOnly);
    FileFormatOrvex format;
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
    return 0;
}
