// The ODI format: every package of the suite against its image entry taken out by Python's
// zipfile and decoded as a PNG, the damaged packages, the entry devices, and saves checked by
// zipfile (entries, order, methods, CRCs) and read back.
#include "formats/format_env.h"
#include "formats/format_test_support.h"

#include "formats/framework/FileSaveOptionsBase.h"
#include "formats/manager/FileFormatManager.h"
#include "formats/odi/FileFormatODI.h"
#include "formats/odi/detail/ZipDevices.h"
#include "formats/png/FileFormatPNG.h"
#include "storage/ChannelId.h"
#include "storage/PlaneTransfer.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

// Packages are read and written here through the format itself, and the results are held against
// values got another way: entries that Python extracts, then decodes with the PNG reader. loadOdi
// and loadPng each run one device through a fresh format object and return the outcome as a
// Loaded, and samplesOf flattens a plane into bytes that can be compared. Saves go through a file
// format manager, except the one meant to fail, which calls the format directly. g_env is set
// while statics are initialised, so the environment is installed before any test runs.
formattest::Environment* const g_env = formattest::Environment::Install();

QString suite(const QString& name)
{
    return formattest::testdata(QStringLiteral("odi/made/") + name);
}

// An entry of a ZIP file as Python's zipfile gives it (CRC checked); empty when it cannot.
QByteArray zipEntry(const QString& path, const QString& entry)
{
    // With -c, Python puts "-c" itself in sys.argv[0], so path arrives as argv[1] and entry as
    // argv[2]. Writing to sys.stdout.buffer passes the bytes on without text encoding, which would
    // spoil a PNG.
    static const char* script =
        "import sys, zipfile\nsys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))\n";
    const formattest::ToolRun r = formattest::runTool("/usr/bin/python3", {"-c", script, path, entry});
    // An entry of zero bytes gives the same empty array as a failed run, so a caller that relies
    // on the content has to check for emptiness or size first.
    return r.exitCode == 0 ? r.out : QByteArray();
}

// The samples of every channel, as stored.
QByteArray samplesOf(const PixelPlane& plane)
{
    // 0x3FFE has bits 1 to 13 set, which takes in the masks used below: 0x201C is the three RGB
    // bits plus bit 13 for transparency, 0x2002 is grey plus transparency.
    const unsigned mask = plane.channelMask(0x3FFEu);
    const PixelFormat format(mask, plane.commonType());
    // Rows are packed without padding. A 21 x 13 plane of four 8-bit channels needs 21 * 13 * 4 =
    // 1092 bytes, and one of two 16-bit channels needs 1092 as well. Types other than ChannelU16
    // are counted as one byte per sample, so a wider type would need its own case here.
    QByteArray out(int(size_t(plane.width()) * size_t(plane.height()) * size_t(format.count()) *
                       (plane.commonType() == ChannelU16 ? 2 : 1)),
                   0);
    tGetData(plane, plane.rect(), out.data(), 0, format);
    return out;
}

struct Loaded
{
    bool ok = false;
    QString error;
    PixelPlane plane;
};

Loaded loadOdi(QIODevice* device)
{
    // A new format object for each load means that GetLastError, read straight after LoadPlane,
    // can only speak of this load.
    FileFormatODI format;
    Loaded l;
    ProfilePtr profile;
    MetaData::ptr_t metadata(new MetaData());
    l.ok = format.LoadPlane(device, l.plane, profile, metadata, nullptr, nullptr);
    l.error = format.GetLastError();
    return l;
}

Loaded loadPng(const QByteArray& bytes)
{
    // QBuffer wants a pointer to a non-const array, hence the copy. It is declared before the
    // buffer so that it outlives it.
    QByteArray copy = bytes;
    QBuffer dev(&copy);
    FileFormatPNG png;
    Loaded l;
    ProfilePtr profile;
    MetaData::ptr_t metadata(new MetaData());
    l.ok = png.LoadPlane(&dev, l.plane, profile, metadata, nullptr, nullptr);
    return l;
}

TEST(OdiFormat, EveryPackageLoadsItsNamedImage)
{
    const struct
    {
        const char* file;
        const char* entry;
    } cases[] = {{"grey8.odi", "Background.png"},
                 {"rgba16.odi", "Background.png"},
                 {"writer-order-rgba8.odi", "Background.png"},
                 {"odf-order-rgb8.odi", "Background.png"},
                 {"mimetype-with-newline.odi", "Background.png"},
                 {"image-in-subfolder.odi", "Pictures/image1.png"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QByteArray png = zipEntry(suite(c.file), c.entry);
        // A fatal assertion leaves the whole test, so the packages after the failing one are not
        // tried.
        ASSERT_FALSE(png.isEmpty());
        const Loaded expected = loadPng(png);
        ASSERT_TRUE(expected.ok);
        // The file is handed over unopened, and the same object then serves the image info and the
        // thumbnail calls. Each of these has to cope with the state in which the previous one left
        // the device.
        QFile file(suite(c.file));
        const Loaded got = loadOdi(&file);
        ASSERT_TRUE(got.ok) << got.error.toStdString();
        // Size, channels and type are compared before the samples because samplesOf lays out each
        // plane by its own shape: grey planes of 2 x 3 and 3 x 2 could give the same six bytes.
        EXPECT_EQ(got.plane.size(), expected.plane.size());
        EXPECT_EQ(got.plane.channelMask(0x3FFEu), expected.plane.channelMask(0x3FFEu));
        EXPECT_EQ(got.plane.commonType(), expected.plane.commonType());
        EXPECT_TRUE(samplesOf(got.plane) == samplesOf(expected.plane));

        FileFormatODI format;
        ImageInfo info;
        EXPECT_TRUE(format.GetImageInfo(&file, &info));
        EXPECT_EQ(info.width, expected.plane.width());
        EXPECT_EQ(format.GetThumbnailSizes(&file).size(), 1);
        QImage thumb;
        EXPECT_TRUE(format.LoadThumbnail(&file, &thumb, 16, nullptr));
    }
}

TEST(OdiFormat, DamagedPackagesAreRefusedWithTheirMessage)
{
    // The message tells how far the reader got. The first three packages are not accepted as ODI
    // at all, while the other four are recognised and then fail on their content.
    const struct
    {
        const char* file;
        const char* error;
    } cases[] = {{"bad-mimetype-graphics.odi", "Bad File Format"}, {"bad-no-mimetype.odi", "Bad File Format"},
                 {"bad-truncated-zip.odi", "Bad File Format"},     {"bad-path-order.odi", "Damaged file!"},
                 {"bad-frame-closes-early.odi", "Damaged file!"},  {"bad-missing-image-entry.odi", "Damaged file!"},
                 {"bad-no-content.odi", "Damaged file!"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        QFile file(suite(c.file));
        const Loaded got = loadOdi(&file);
        EXPECT_FALSE(got.ok);
        EXPECT_EQ(got.error, QString::fromLatin1(c.error));
        // Image info and thumbnail sizes are asked of another format object, so they must find the
        // damage themselves instead of relying on the failed load.
        FileFormatODI format;
        ImageInfo info;
        EXPECT_FALSE(format.GetImageInfo(&file, &info));
        EXPECT_TRUE(format.GetThumbnailSizes(&file).isEmpty());
    }
    // Hand-cut packages: every prefix of a good one is refused, none crashes.
    const QByteArray good = formattest::readFile(suite("writer-order-rgba8.odi"));
    // The lengths run 0, 37, 74 and so on, starting with an empty device. A ZIP file closes with
    // the end record of its directory, so even the longest prefix has lost part of that record.
    // The full length is left out because that package loads.
    for (int n = 0; n < good.size(); n += 37) {
        QByteArray cut = good.left(n);
        QBuffer dev(&cut);
        EXPECT_FALSE(loadOdi(&dev).ok) << n;
    }
}

// Packages remade from a good one with one entry damaged, each refused as damaged: an image that
// declares sides of 2^31 - 1 in 16-bit RGBA (more raw bytes than a 64-bit product holds), and a
// content document whose deflated data is broken from its first byte (the XML reader meets a read
// error, not an end, and must not ask again for ever).
TEST(OdiFormat, PackagesWithADamagedEntryAreRefused)
{
    const struct
    {
        const char* name;
        // The script reads the good package from argv[1] and writes the changed one to argv[2].
        // The huge image has correct chunk CRCs, so only its sides are wrong: (2^31 - 1)^2 * 8
        // bytes is about 3.7 * 10^19, above 2^64. The other script finds the data behind the
        // 30-byte local header plus the name and extra lengths stored at offsets 26 and 28. A
        // first byte of 0xFF selects block type 3, which deflate reserves.
        const char* script;
    } cases[] = {
        {"huge.odi",
         "import sys, struct, zipfile, zlib\n"
         "def chunk(t, d):\n"
         "    return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))\n"
         "png = b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 2**31 - 1, 2**31 - 1, 16, 6, 0, 0, 0))\n"
         "png += chunk(b'IDAT', zlib.compress(b'\\0' * 64)) + chunk(b'IEND', b'')\n"
         "with zipfile.ZipFile(sys.argv[1]) as a, zipfile.ZipFile(sys.argv[2], 'w') as b:\n"
         "    for i in a.infolist():\n"
         "        b.writestr(i, png if i.filename.endswith('.png') else a.read(i))\n"},
        {"damaged-content.odi",
         "import sys, zipfile\n"
         "data = bytearray(open(sys.argv[1], 'rb').read())\n"
         "i = zipfile.ZipFile(sys.argv[1]).getinfo('content.xml')\n"
         "assert i.compress_type == zipfile.ZIP_DEFLATED\n"
         "name, extra = int.from_bytes(data[i.header_offset + 26:][:2], 'little'), "
         "int.from_bytes(data[i.header_offset + 28:][:2], 'little')\n"
         "start = i.header_offset + 30 + name + extra\n"
         "data[start:start + i.compress_size] = b'\\xff' * i.compress_size\n"
         "open(sys.argv[2], 'wb').write(data)\n"}};
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        const formattest::ToolRun made =
            formattest::runTool("/usr/bin/python3", {"-c", c.script, suite("writer-order-rgba8.odi"), path});
        // Without this check a script that failed would leave no package, and the load would then
        // fail for a reason that has nothing to do with the damage.
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
        QFile file(path);
        const Loaded got = loadOdi(&file);
        EXPECT_FALSE(got.ok);
        EXPECT_EQ(got.error, QStringLiteral("Damaged file!"));
    }
}

TEST(OdiFormat, TheContentDocumentIsTheOneOfThePackagesWeWrite)
{
    const QByteArray written = zipEntry(suite("writer-order-rgba8.odi"), "content.xml");
    // zipEntry returns an empty array when it fails, and two empty arrays would compare equal. The
    // fixed size rules that out.
    EXPECT_EQ(FileFormatODI::ContentDocument().size(), 431);
    EXPECT_EQ(FileFormatODI::ContentDocument(), written);
}

TEST(ZipDevices, EntriesSeekReadAndComeOneAtATime)
{
    QFile file(suite("odf-order-rgb8.odi"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray manifest = zipEntry(file.fileName(), "META-INF/manifest.xml");
    // The reads below reach up to byte 70, so the manifest has to be longer than that for them to
    // mean anything.
    ASSERT_GT(manifest.size(), 100);
    ZipArchive archive(&file);
    ASSERT_TRUE(archive.isOpen());
    std::shared_ptr<QIODevice> entry = archive.openEntry("META-INF/manifest.xml");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->size(), manifest.size());
    EXPECT_FALSE(archive.openEntry("content.xml")) << "one entry at a time";
    EXPECT_TRUE(entry->seek(50));
    EXPECT_EQ(entry->read(20), manifest.mid(50, 20));
    // The read before this one left the position at 70, so this seek goes backwards. Deflated data
    // can only be decoded forwards, which makes this a different path from the first seek.
    EXPECT_TRUE(entry->seek(10));
    EXPECT_EQ(entry->read(5), manifest.mid(10, 5));
    EXPECT_TRUE(entry->seek(manifest.size() - 1));
    EXPECT_FALSE(entry->seek(manifest.size() + 1));
    // The entry occupies the archive's single place for as long as it lives, so it has to go
    // before another can be opened. The entry opened on the next line is a temporary that dies
    // with its statement, so the last call fails because of the name and not because the place is
    // taken.
    entry.reset();
    EXPECT_TRUE(archive.openEntry("content.xml"));
    EXPECT_FALSE(archive.openEntry("no such entry"));
}

bool saveThroughManager(const QString& path, const PixelPlane& plane, QString* error = nullptr)
{
    FileFormatManager manager(FileFormatManager::Switches::All());
    MetaData::ptr_t metadata(new MetaData());
    SaveOptionsPtr options = manager.PrepareSave(path, plane, metadata, QString());
    // Without options nothing is saved and *error stays as the caller left it, so a false result
    // can come with an empty message.
    if (!options)
        return false;
    options->choices |= Feature::Transparency;
    const bool ok = manager.Save(options, nullptr);
    if (error)
        *error = manager.GetLastError();
    return ok;
}

TEST(OdiFormat, SavedPackagesHoldTheirEntriesInOrderAndReadBack)
{
    // Only the first pair spells out its type, and the second takes the type deduced from it. The
    // two cases cover RGBA at 8 bits and grey with transparency at 16 bits.
    for (const auto& [mask, type] : {std::pair<unsigned, ChannelType>{0x201Cu, ChannelU8}, {0x2002u, ChannelU16}}) {
        SCOPED_TRACE(mask);
        PixelPlane plane(mask, type, ISize(21, 13));
        const PixelFormat format(mask, type);
        std::vector<quint16> samples(size_t(21 * 13 * format.count()));
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = quint16(type == ChannelU16 ? i * 977 : (i * 7) & 0xFF);
        if (type == ChannelU8) {
            // tSetData reads the buffer in the sample type of the format, so 8-bit samples need an
            // array of bytes. The values were masked to 0..255 above and lose nothing here.
            std::vector<quint8> narrow(samples.begin(), samples.end());
            tSetData(plane, plane.rect(), narrow.data(), 0, format);
        } else {
            tSetData(plane, plane.rect(), samples.data(), 0, format);
        }
        QTemporaryDir dir;
        const QString path = dir.filePath("saved.odi");
        QString error;
        ASSERT_TRUE(saveThroughManager(path, plane, &error)) << error.toStdString();

        // testzip reads each entry and returns the name of the first with a wrong CRC, or None.
        // The listing follows the ZIP directory and gives the method as a number: 8 is deflated, 0
        // is stored.
        static const char* script =
            "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\nassert z.testzip() is None\n"
            "print(' '.join('%s:%d' % (i.filename, i.compress_type) for i in z.infolist()))\n";
        const formattest::ToolRun r = formattest::runTool("/usr/bin/python3", {"-c", script, path});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out.trimmed(), "content.xml:8 Background.png:0 mimetype:8");
        EXPECT_EQ(zipEntry(path, "mimetype"), "application/vnd.oasis.opendocument.image");
        const Loaded png = loadPng(zipEntry(path, "Background.png"));
        ASSERT_TRUE(png.ok);
        EXPECT_TRUE(samplesOf(png.plane) == samplesOf(plane)) << "the image entry is a PNG of the plane";

        // The entry was checked above without the ODI reader. Reading the package back as well
        // shows that writer and reader agree, and an error they shared would already have failed
        // the earlier comparison.
        QFile file(path);
        const Loaded back = loadOdi(&file);
        ASSERT_TRUE(back.ok) << back.error.toStdString();
        EXPECT_TRUE(samplesOf(back.plane) == samplesOf(plane));
    }
}

TEST(OdiFormat, AFailedSaveSaysWhy)
{
    FileFormatODI format;
    SaveOptionsPtr options = format.CreateSaveOptions(2, -1, ISize(4, 4), 0, 0, QString());
    options->plane = PixelPlane(0x201Cu, ChannelU8, ISize(4, 4));
    QByteArray none;
    QBuffer readOnly(&none);
    // The buffer is already open for reading only, so it takes no bytes and the save has to report
    // the failure.
    readOnly.open(QIODevice::ReadOnly);
    options->device = &readOnly;
    EXPECT_FALSE(format.Save(options, nullptr));
    EXPECT_EQ(format.GetLastError(), "File saving error");
}

}  // namespace
