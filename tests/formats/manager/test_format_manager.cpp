// The format manager and the framework every format shares: the registered order and the suffix
// table, finding formats (and the reordering that follows), trying every format on a file,
// one-layer documents, what an image uses and a format loses, the conversion before saving, the
// built-in profiles, and saving through "<target>.tmp" (a device that fails part-way leaves the
// original file as it was).
#include "format_env.h"
#include "format_test_support.h"
#include "failing_manager.h"
#include "guarded_pipe.h"

#include "cmm/engine/Profile.h"
#include "cmm/manager/ManagerCMM_Profile.h"
#include "document/data/DocumentData.h"
#include "document/layers/RasterLayer.h"
#include "formats/framework/FileSaveOptionsBase.h"
#include "foundation/AtomicFileWriter.h"
#include "formats/manager/FileFormatManager.h"
#include "formats/png/FileSaveOptionsPNG.h"
#include "storage/ChannelId.h"
#include "storage/PlaneTransfer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>
#include <gtest/gtest.h>

using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

formattest::Environment* const g_env = formattest::Environment::Install();

QStringList keys(const FileFormatManager& m)
{
    QStringList k;
    for (const FileFormatBase* f : m.Formats())
        k << f->GetFormatKey();
    return k;
}

FileFormatBase* byKey(const FileFormatManager& m, const char* key)
{
    for (FileFormatBase* f : m.Formats())
        if (QByteArray(f->GetFormatKey()) == key)
            return f;
    return nullptr;
}

PixelPlane rgbaPlane(int w, int h, quint8 alpha)
{
    PixelPlane p(0x201Cu, ChannelU8, ISize(w, h));
    std::vector<quint8> v(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = i % 4 == 3 ? alpha : quint8(i * 37);
    tSetData(p, p.rect(), v.data(), 0, PixelFormat(0x201Cu, ChannelU8));
    return p;
}

using formattest::FailingManager;

}  // namespace

TEST(FormatManager, RegistersTheRasterGroupAndBuildsTheSuffixTable)
{
    FileFormatManager m;
    EXPECT_EQ(keys(m), (QStringList{"png", "bmp", "jpg", "tif", "webp", "tga", "psd", "psb", "raw", "hdr", "svg", "odi", "pdf"}));
    QStringList suffixes;
    for (const auto& e : m.SuffixTable())
        suffixes << e.first;
    EXPECT_EQ(suffixes, (QStringList{"png", "bmp", "jpg", "jpeg", "tif", "tiff", "webp", "tga", "psd", "psb",
                                     "3fr", "arq", "arw", "cr2", "cr3", "crw", "dcr", "dng", "erf", "fff", "iiq", "kdc",
                                     "mdc", "mef", "mos", "mrw", "nef", "nrw", "orf", "ori", "pef", "raf", "raw", "rw2", "rwl", "sr2", "srf",
                                     "srw", "x3f", "hdr", "svg", "odi", "pdf"}));
    EXPECT_EQ(m.GetSuffixMasks(0), (QStringList{"*.png", "*.bmp", "*.jpg *.jpeg", "*.tif *.tiff", "*.webp", "*.tga", "*.psd", "*.psb",
                                               "*.3fr *.arq *.arw *.cr2 *.cr3 *.crw *.dcr *.dng *.erf *.fff *.iiq *.kdc "
                                               "*.mdc *.mef *.mos *.mrw *.nef *.nrw *.orf *.ori *.pef *.raf *.raw *.rw2 "
                                               "*.rwl *.sr2 *.srf *.srw *.x3f",
                                               "*.hdr", "*.svg", "*.odi"}));  // PDF is written only
    // The native format is built but registered only when its switch is on.
    FileFormatManager all(FileFormatManager::Switches::All());
    EXPECT_TRUE(keys(all).contains("orvex"));
    EXPECT_EQ(keys(all).indexOf("orvex"), 6);
    EXPECT_EQ(keys(all).indexOf("psd"), 7);  // PSD and PSB follow the native format
    EXPECT_EQ(keys(all).indexOf("psb"), 8);
    EXPECT_EQ(keys(all).indexOf("svg"), 11);  // its group follows the native, PSD, RAW and HDR ones
}

TEST(FormatManager, EveryFormatStatesWhatItCanKeep)
{
    // The capability masks as the formats have always stated them, bit for bit.
    const std::pair<const char*, int> cases[] = {
        {"png", 0x0F}, {"bmp", 0x07}, {"jpg", 0x1B}, {"orvex", 0x7FFFFFFF}};
    FileFormatManager m(FileFormatManager::Switches::All());
    for (const auto& [key, capabilities] : cases) {
        const FileFormatBase* f = byKey(m, key);
        ASSERT_TRUE(f) << key;
        EXPECT_EQ(f->GetCapabilities(), capabilities) << key;
        EXPECT_TRUE(f->CanLoad() && f->CanSave()) << key;
    }
}

TEST(FormatManager, FindingAFormatSwapsItToTheFront)
{
    FileFormatManager m;
    FileFormatBase* jpeg = m.FindFormat("JPG", 0, 0, false);
    ASSERT_TRUE(jpeg);
    EXPECT_STREQ(jpeg->GetFormatKey(), "jpg");
    EXPECT_EQ(keys(m), (QStringList{"jpg", "bmp", "png", "tif", "webp", "tga", "psd", "psb", "raw", "hdr", "svg", "odi", "pdf"}));
    EXPECT_EQ(m.SuffixTable().front().first, "jpg");
    // A suffix no format lists: the first candidate, nothing moves.
    EXPECT_EQ(m.FindFormat("xyz", 0, 0, false), m.Formats().front());
    EXPECT_EQ(m.FindFormat("xyz", 0, 0, true), nullptr);
    // The largest side is compared unsigned: JPEG stops at 65535, PNG has no limit.
    EXPECT_EQ(m.FindFormat("jpg", 1, 65536, true), nullptr);
    EXPECT_STREQ(m.FindFormat("jpg", 1, 65536, false)->GetFormatKey(), "bmp");
    EXPECT_TRUE(m.CanHandle("JPEG", 1));
    EXPECT_FALSE(m.CanHandle("", 0));
    EXPECT_FALSE(m.CanHandle("xyz", 0));
    EXPECT_TRUE(m.CanHandle("TGA", 0));
}

TEST(FormatManager, EveryFormatIsTriedAndARecognisedFileStopsTheSearch)
{
    QTemporaryDir dir;
    // A JPEG named .png: PNG refuses it with "Bad File Format", the file is rewound, JPEG reads it.
    const QString disguised = dir.filePath("photo.png");
    QFile::copy(formattest::testdata("jpeg/made/baseline-420-q90.jpg"), disguised);
    FileFormatManager m;
    DocumentList list;
    ASSERT_TRUE(m.LoadDocument(disguised, list, nullptr)) << m.GetLastError().toStdString();
    ASSERT_EQ(list.entries.size(), 1u);
    const MetaData::ptr_t& md = list.entries[0].document->GetMetaData();
    EXPECT_EQ(md->GetSection("/TMP/FileHints")->GetValue("FileFormat").toString(), "JPEG");
    EXPECT_EQ(md->GetSection("/TMP/FileHints")->GetValue("OriginalFilename").toString(), disguised);
    EXPECT_TRUE(md->GetSection("/STD")->GetValue("DateTime").toDateTime().isValid());
    EXPECT_EQ(m.GetLastLoadedPath(), disguised);
    // A damaged PNG stops at PNG's message.
    DocumentList none;
    EXPECT_FALSE(m.LoadDocument(formattest::testdata("png/pngsuite/xcsn0g01.png"), none, nullptr));
    EXPECT_EQ(m.GetLastError(), "CRC error!");
    EXPECT_TRUE(none.entries.empty());
    // Something no format reads, and a file that is not there.
    const QString text = dir.filePath("notes.txt");
    QFile t(text);
    t.open(QIODevice::WriteOnly);
    t.write("hello");
    t.close();
    EXPECT_FALSE(m.LoadDocument(text, none, nullptr));
    EXPECT_EQ(m.GetLastError(), "Bad File Format");
    EXPECT_FALSE(m.LoadDocument(dir.filePath("missing.png"), none, nullptr));
    EXPECT_FALSE(m.GetLastError().isEmpty());
}

// A pipe (named itself or through a link) is refused at once: opening one waits for a writer
// that never comes, and the load could not even be cancelled.
TEST(FormatManager, APipeIsRefusedWithoutWaitingForAWriter)
{
    QTemporaryDir dir;
    const QString pipe = dir.filePath("photo.png");
    const QString link = dir.filePath("link.png");
    const GuardedPipe guard(pipe);
    ASSERT_TRUE(guard.made());
    ASSERT_EQ(::symlink("photo.png", QFile::encodeName(link).constData()), 0);
    FileFormatManager m;
    for (const QString& path : {pipe, link}) {
        DocumentList list;
        EXPECT_FALSE(m.LoadDocument(path, list, nullptr)) << path.toStdString();
        EXPECT_TRUE(list.entries.empty());
        EXPECT_TRUE(m.GetLastError().contains("not a regular file")) << m.GetLastError().toStdString();
        EXPECT_TRUE(m.GetLastError().contains(path)) << m.GetLastError().toStdString();
        PixelPlane plane;
        MetaData::ptr_t metadata;
        EXPECT_FALSE(m.LoadImage(path, plane, metadata, nullptr, nullptr));
        EXPECT_TRUE(m.GetLastError().contains("not a regular file")) << m.GetLastError().toStdString();
    }
    EXPECT_FALSE(guard.opened());
}

// Each raster format names itself in "/TMP/FileHints" "FileFormat" on loading, and the name finds
// that format again as a save suffix (the save dialog's fallback when a path has none).
TEST(FormatManager, EveryRasterFormatNamesItselfInTheFileHints)
{
    const struct
    {
        const char* suffix;
        const char* hint;
    } cases[] = {{"png", "PNG"}, {"bmp", "BMP"}, {"jpg", "JPEG"}, {"tif", "TIFF"}, {"webp", "WEBP"}, {"tga", "TGA"}};
    QTemporaryDir dir;
    const PixelPlane plane = rgbaPlane(6, 4, 255);
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("image.") + c.suffix);
        FileFormatManager writer;
        SaveOptionsPtr o = writer.PrepareSave(path, plane, MetaData::ptr_t(), QString());
        ASSERT_TRUE(o) << c.suffix;
        ASSERT_TRUE(writer.Save(o, nullptr)) << c.suffix << " " << writer.GetLastError().toStdString();
        FileFormatManager m;
        DocumentList list;
        ASSERT_TRUE(m.LoadDocument(path, list, nullptr)) << c.suffix << " " << m.GetLastError().toStdString();
        const MetaData::ptr_t& md = list.entries.at(0).document->GetMetaData();
        ASSERT_TRUE(md && md->GetSection("/TMP/FileHints")) << c.suffix;
        const QString hint = md->GetSection("/TMP/FileHints")->GetValue("FileFormat").toString();
        EXPECT_EQ(hint, c.hint) << c.suffix;
        const FileFormatBase* again = m.FindFormat(hint, FileFormatManager::ModeSave, 6, true);
        ASSERT_TRUE(again) << c.suffix;
        EXPECT_EQ(again, m.FindFormat(c.suffix, FileFormatManager::ModeSave, 6, true)) << c.suffix;
    }
}

TEST(FormatManager, OneLayerDocumentsAreNamedByTheirTransparency)
{
    QTemporaryDir dir;
    struct Case
    {
        const char* file;
        const char* layer;
    };
    // basn2c08: no alpha (opaque after loading); basn6a08: real alpha.
    for (const Case& c : {Case{"png/pngsuite/basn2c08.png", "Background"}, Case{"png/pngsuite/basn6a08.png", "Layer 1"}}) {
        FileFormatManager m;
        DocumentList list;
        list.entries.push_back({DocumentData::ptr_t(new DocumentData()), "kept"});
        ASSERT_TRUE(m.LoadDocument(formattest::testdata(c.file), list, nullptr));
        ASSERT_EQ(list.entries.size(), 2u) << "the entries already there stay";
        EXPECT_EQ(list.current, -1);
        const DocumentData& doc = *list.entries[1].document;
        EXPECT_TRUE(list.entries[1].name.isEmpty());
        ASSERT_EQ(doc.GetRoot().childCount(), 1);
        const Layer& layer = *doc.GetRoot().children()[0];
        EXPECT_EQ(layer.GetName(), c.layer) << c.file;
        EXPECT_EQ(doc.GetActiveLayers().ActiveLayerId(), layer.GetId());
        EXPECT_EQ(doc.GetSize(), ISize(32, 32));
        EXPECT_FALSE(layer.Thumbnails(false).empty()) << "the preview is the layer's thumbnail";
    }
}

TEST(FormatManager, UsedAndLostFeatures)
{
    FileFormatManager m;
    FileFormatBase* jpeg = byKey(m, "jpg");
    FileFormatBase* png = byKey(m, "png");
    FileFormatBase* bmp = byKey(m, "bmp");
    int used = 0, lost = 0;
    // Opaque RGBA as JPEG: no transparency used, nothing lost.
    jpeg->GetImageFeatures(rgbaPlane(8, 8, 255), ProfilePtr(), MetaData::ptr_t(), &used, &lost);
    EXPECT_EQ(used, 0);
    EXPECT_EQ(lost, 0);
    // One transparent pixel: used 0x004, lost 0x002.
    PixelPlane holed = rgbaPlane(8, 8, 255);
    const quint8 zero = 0;
    holed.channelRW(ChannelIds::Alpha)->fillRect(IRect(3, 3, 4, 4), &zero);
    jpeg->GetImageFeatures(holed, GetDefaultProfile(2), MetaData::ptr_t(), &used, &lost);
    EXPECT_EQ(used, Feature::Transparency | Feature::Profile);
    EXPECT_EQ(lost, Lost::Transparency);
    // CMYK as PNG: colour space lost, its profile does not count as used.
    PixelPlane cmyk(0x1E0u, ChannelU8, ISize(4, 4));
    png->GetImageFeatures(cmyk, GetDefaultProfile(3), MetaData::ptr_t(), &used, &lost);
    EXPECT_EQ(used, 0);
    EXPECT_EQ(lost, Lost::ColorSpace);
    // 16-bit RGB as BMP: bit depth lost.
    bmp->GetImageFeatures(PixelPlane(0x1Cu, ChannelU16, ISize(4, 4)), ProfilePtr(), MetaData::ptr_t(), &used, &lost);
    EXPECT_EQ(lost, Lost::BitDepth);
    // Metadata: GPS alone uses nothing, "STD"/"Author" uses EXIF, an own section 0x800.
    struct Meta
    {
        const char* section;
        const char* key;
        int used;
        int lostBmp;
    };
    for (const Meta& c : {Meta{"/GPS", "GPSLatitude", 0, 0}, Meta{"/STD", "Author", 0x010, 0x008},
                          Meta{"/STD", "Width", 0, 0}, Meta{"/ORVEX", "Guidelines", 0x800, 0x010},
                          Meta{"/IPTC", "Keywords", 0x010, 0x008}}) {
        MetaData::ptr_t md(new MetaData());
        md->GetSectionForEdit(c.section)->SetValue(c.key, 1);
        bmp->GetImageFeatures(PixelPlane(0x1Cu, ChannelU8, ISize(4, 4)), ProfilePtr(), md, &used, &lost);
        EXPECT_EQ(used, c.used) << c.section << " " << c.key;
        EXPECT_EQ(lost, c.lostBmp) << c.section << " " << c.key;
    }
    // The lost mask follows the keep choices; the bits it does not compute stay.
    FileSaveOptionsPNG options(png, 2, -1, 0x804, 0x1800, QString(), false);
    options.choices = 0x004;
    EXPECT_EQ(options.GetLostFeatures(), 0x1800 | 0x010);
    options.usedFeatures = 0x008;
    options.choices = 0;
    EXPECT_EQ(options.GetLostFeatures() & ~0x1800, 0x004);
}

TEST(FormatManager, DocumentFeaturesCountLayersUnlessTheFlagSaysNot)
{
    FileFormatManager m;
    FileFormatBase* png = byKey(m, "png");
    DocumentList list;
    DocumentData::ptr_t doc(new DocumentData());
    for (int i = 0; i < 3; ++i) {
        Layer::ptr_t layer(new RasterLayer());
        doc->AddLayer(layer, 0, 0, 0);
    }
    list.entries.push_back({doc, QString()});
    const PixelPlane plane(0x1Cu, ChannelU8, ISize(4, 4));
    int used = 0, lost = 0;
    png->GetDocumentFeatures(list, plane, &used, &lost);
    EXPECT_EQ(used, Feature::Layers);
    EXPECT_EQ(lost, Lost::Layers);
    list.current = 0;
    m.SetFormatFlags(OptionSkipLayerCount);
    png->GetDocumentFeatures(list, plane, &used, &lost);
    EXPECT_EQ(used, Feature::CurrentEntry);
}

namespace {
// A plane of one type whose alpha is opaque in its first tile column and ramps in the second.
template <typename T>
void checkFlatten(ChannelType type, double max)
{
    const int W = 70, H = 3;
    PixelPlane p(0x201Cu, type, ISize(W, H));
    std::vector<T> values(size_t(W) * H * 4);
    for (size_t i = 0; i < values.size(); ++i) {
        const size_t x = (i / 4) % W;
        const double a = x < 64 ? max : max * double(x - 64) / 6;
        const double v = max * double((i * 7) % 11) / 10;
        values[i] = T(std::is_floating_point<T>::value ? (i % 4 == 3 ? a : v) : std::floor(i % 4 == 3 ? a : v));
    }
    tSetData(p, p.rect(), values.data(), 0, PixelFormat(0x201Cu, type));
    FlattenAlpha(p);
    EXPECT_FALSE(p.hasChannel(ChannelIds::Alpha));
    std::vector<T> out(size_t(W) * H * 3);
    tGetData(p, p.rect(), out.data(), 0, PixelFormat(0x1Cu, type));
    for (size_t px = 0; px < size_t(W) * H; ++px)
        for (int k = 0; k < 3; ++k) {
            const double v = double(values[px * 4 + size_t(k)]), a = double(values[px * 4 + 3]);
            // 8 and 16 bits: floor(c * a / max) + max - a; float: c * a + 1 - a.
            const double expected = std::is_floating_point<T>::value ? v * a + 1 - a : std::floor(v * a / max) + max - a;
            ASSERT_NEAR(double(out[px * 3 + size_t(k)]), expected, std::is_floating_point<T>::value ? 1e-6 : 0.0)
                << type << " pixel " << px;
        }
}
}  // namespace

TEST(FormatManager, FlattenAlphaCompositesOverWhite)
{
    checkFlatten<quint8>(ChannelU8, 255);
    checkFlatten<quint16>(ChannelU16, 65535);
    checkFlatten<float>(ChannelF32, 1.0);
}

TEST(FormatManager, ConversionBeforeSaving)
{
    FileFormatManager m;
    // CMYK saved as PNG: RGB with no profile afterwards, converted from CMYK.
    PixelPlane cmyk(0x1E0u, ChannelU8, ISize(4, 4));
    const quint8 ink[4] = {0, 0, 0, 0};
    cmyk.fillRect(cmyk.rect(), ink, PixelFormat(0x1E0u, ChannelU8));
    SaveOptionsPtr o = m.PrepareSave("x.png", cmyk, MetaData::ptr_t(), QString());
    ASSERT_TRUE(o);
    o->format->ConvertForSave(o);
    EXPECT_EQ(o->plane.channelMask(0x3FFFEu), 0x1Cu);
    EXPECT_FALSE(o->plane.profile());
    quint8 rgb[3] = {};
    tGetData(o->plane, IRect(0, 0, 1, 1), rgb, 0, PixelFormat(0x1Cu, ChannelU8));
    EXPECT_GT(rgb[0], 240) << "no ink is white";
    // 16-bit RGB with transparency as BMP: 8 bits, transparency kept (BMP stores it at 32 bits).
    SaveOptionsPtr b = m.PrepareSave("x.bmp", PixelPlane(0x201Cu, ChannelU16, ISize(4, 4)), MetaData::ptr_t(), QString());
    b->format->ConvertForSave(b);
    EXPECT_EQ(b->plane.commonType(), ChannelU8);
}

TEST(FormatManager, BuiltinProfilesReplaceTheProfilesThatNameThem)
{
    cManagerCMM_Profile* manager = cManagerCMM_Profile::instance();
    ASSERT_TRUE(manager);
    ProfilePtr none;
    EXPECT_TRUE(MatchBuiltinProfile(none, 3));
    EXPECT_EQ(none, GetDefaultProfile(3));
    // A copy of a built-in grey profile is replaced by the built-in object.
    const ProfilePtr gray18 = manager->profile("*Gray_1.8");
    ASSERT_TRUE(gray18);
    if (gray18->description() == "Gray Gamma 1.8") {
        ProfilePtr copy(new Orvex::CMM::cProfile(*gray18));
        EXPECT_FALSE(MatchBuiltinProfile(copy, 1));
        EXPECT_EQ(copy, gray18);
    }
    // An RGB profile that is not sRGB stays; one of another model is replaced by the default.
    ProfilePtr p3(new Orvex::CMM::cProfile);
    ASSERT_TRUE(p3->loadFile(formattest::testdata("icc/compact-icc/DisplayP3-v4.icc")));
    ProfilePtr kept = p3;
    EXPECT_FALSE(MatchBuiltinProfile(kept, 2));
    EXPECT_EQ(kept, p3);
    ProfilePtr wrong = p3;
    EXPECT_FALSE(MatchBuiltinProfile(wrong, 1));
    EXPECT_EQ(wrong, GetDefaultProfile(1));
}

TEST(FormatManager, SavesReplaceTheTargetOnlyWhenComplete)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("image.png");
    QFile original(target);
    ASSERT_TRUE(original.open(QIODevice::WriteOnly));
    original.write("the original bytes");
    original.close();
    // Noise does not compress: the file is far longer than the largest budget.
    PixelPlane plane(0x201Cu, ChannelU8, ISize(200, 150));
    {
        std::vector<quint8> noise(200 * 150 * 4);
        quint32 state = 1;
        for (quint8& n : noise)
            n = quint8((state = state * 1664525u + 1013904223u) >> 24);
        tSetData(plane, plane.rect(), noise.data(), 0, PixelFormat(0x201Cu, ChannelU8));
    }
    // Devices that fail after N bytes: the save reports the error, the target is untouched and no
    // half-written temporary file is left behind.
    for (qint64 budget : {qint64(0), qint64(20), qint64(5000)}) {
        FailingManager m(budget);
        SaveOptionsPtr o = m.PrepareSave(target, plane, MetaData::ptr_t(), QString());
        ASSERT_TRUE(o);
        EXPECT_FALSE(m.Save(o, nullptr)) << budget;
        EXPECT_EQ(m.GetLastError(), "Write error!") << budget;
        EXPECT_EQ(formattest::readFile(target), QByteArray("the original bytes")) << budget;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"image.png"}) << budget;
    }
    // The system's refusal is said in its own words after the format's: a file-size limit stands in
    // for a full disk.
    {
        struct rlimit saved {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        auto* previous = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        small.rlim_cur = 4096;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        FileFormatManager full;
        SaveOptionsPtr o = full.PrepareSave(target, plane, MetaData::ptr_t(), QString());
        const bool done = full.Save(o, nullptr);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        EXPECT_FALSE(done);
        EXPECT_EQ(full.GetLastError(), QStringLiteral("Write error!\n") + QString::fromLocal8Bit(std::strerror(EFBIG)));
        EXPECT_EQ(formattest::readFile(target), QByteArray("the original bytes"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"image.png"});
    }
    // A folder where the temporary cannot be made is named, with the system's reason.
    FileFormatManager blocked;
    SaveOptionsPtr o = blocked.PrepareSave(dir.filePath("missing/image.png"), plane, MetaData::ptr_t(), QString());
    ASSERT_TRUE(o);
    EXPECT_FALSE(blocked.Save(o, nullptr));
    EXPECT_TRUE(blocked.GetLastError().contains(QString::fromLocal8Bit(std::strerror(ENOENT))));
    EXPECT_TRUE(blocked.GetLastError().contains(dir.filePath("missing"))) << blocked.GetLastError().toStdString();
    // Whatever stands at the target's name plus ".tmp" is the user's, and stays.
    ASSERT_TRUE(QDir(dir.path()).mkdir("image.png.tmp"));
    // A complete save replaces it, and the manager remembers where it went.
    FileFormatManager good;
    SaveOptionsPtr ok = good.PrepareSave(target, plane, MetaData::ptr_t(), QString());
    ASSERT_TRUE(good.Save(ok, nullptr)) << good.GetLastError().toStdString();
    EXPECT_TRUE(formattest::readFile(target).startsWith("\x89PNG"));
    EXPECT_TRUE(QFileInfo(target + ".tmp").isDir());
    EXPECT_EQ(good.GetLastSavedPath(), target);
    // Options that bring their own device write there and nowhere else.
    QByteArray memory;
    QBuffer buffer(&memory);
    buffer.open(QIODevice::WriteOnly);
    SaveOptionsPtr own = good.PrepareSave(dir.filePath("never.png"), plane, MetaData::ptr_t(), QString());
    own->device = &buffer;
    ASSERT_TRUE(good.Save(own, nullptr));
    EXPECT_TRUE(memory.startsWith("\x89PNG"));
    EXPECT_FALSE(QFile::exists(dir.filePath("never.png")));
    EXPECT_FALSE(QFile::exists(dir.filePath("never.png.tmp")));
}
