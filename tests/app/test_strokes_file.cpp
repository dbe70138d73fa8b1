// Strokes files: the stroke map round-trips through a palette PNG (checked by QImage's own reading
// of the indices and palette), damaged or non-palette files are refused, the proposed names and
// folders, scaling to the document, and both commands on a workspace with the retouching filter
// (export then import gives back the strokes, also when the layer is not the document's size).

#include "app_test_support.h"
#include "filter_test_support.h"
#include "guarded_pipe.h"
#include "modal_answer.h"

#include "app/OrvexApplication.h"
#include "app/StrokesFile.h"
#include "foundation/Locations.h"
#include "storage/DataChannel.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <random>
#include <tuple>

#include <csignal>
#include <sys/resource.h>

using namespace Orvex;
using Orvex::DataStorage::DataChannel;

namespace {

DataChannel channelOf(int w, int h, const std::vector<uint8_t>& values)
{
    DataChannel c(ISize(w, h), DataStorage::ChannelU8);
    DataStorage::setData(c, c.rect(), values.data(), unsigned(w));
    return c;
}

std::vector<uint8_t> bytesOf(const DataChannel& c)
{
    std::vector<uint8_t> v(size_t(c.width()) * size_t(c.height()));
    DataStorage::getData(c, c.rect(), v.data(), unsigned(c.width()));
    return v;
}

void setStrokeFilePath(const QString& value)
{
    OrvexTest::testApplication().settingsGroup(QString()).setValue(QStringLiteral("strokeFilePath"), value);
}

QString strokeFilePath()
{
    return OrvexTest::testApplication().settingsGroup(QString()).value(QStringLiteral("strokeFilePath")).toString();
}

} // namespace

TEST(StrokesFile, RoundTripKeepsEveryIndexAndWritesTheThreeColourPalette)
{
    OrvexTest::testApplication();
    QTemporaryDir dir;
    // 130 x 70: edge tiles on both axes; the three marks a map holds at rest.
    const int w = 130, h = 70;
    std::mt19937 rng(7);
    std::vector<uint8_t> values(size_t(w) * h);
    for (auto& v : values)
        v = uint8_t(rng() % 3);
    const QString path = dir.filePath(QStringLiteral("marks.retouch"));
    ASSERT_TRUE(writeStrokesFile(channelOf(w, h, values), path));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".tmp")));

    QImage image;
    ASSERT_TRUE(image.load(path, "PNG")); // the suffix is not a PNG one
    ASSERT_EQ(image.format(), QImage::Format_Indexed8);
    ASSERT_EQ(image.colorCount(), 3);
    EXPECT_EQ(image.color(0), qRgba(0, 0, 0, 0));
    EXPECT_EQ(image.color(1), qRgba(255, 0, 0, 255));
    EXPECT_EQ(image.color(2), qRgba(0, 255, 0, 255));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(image.pixelIndex(x, y), values[size_t(y) * w + x]) << x << "," << y;

    DataChannel back;
    ASSERT_TRUE(readStrokesFile(path, back));
    ASSERT_EQ(back.width(), w);
    ASSERT_EQ(back.height(), h);
    EXPECT_EQ(bytesOf(back), values);
}

TEST(StrokesFile, AnyPaletteIsAcceptedAndOtherFilesAreRefused)
{
    OrvexTest::testApplication();
    QTemporaryDir dir;
    // A palette image of another palette: only the indices count.
    QImage pal(5, 4, QImage::Format_Indexed8);
    pal.setColorTable({qRgb(1, 2, 3), qRgb(9, 9, 9), qRgb(200, 100, 0), qRgb(0, 0, 255)});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            pal.setPixel(x, y, uint((x + y) % 4));
    const QString palPath = dir.filePath(QStringLiteral("pal.png"));
    ASSERT_TRUE(pal.save(palPath, "PNG"));
    DataChannel map;
    ASSERT_TRUE(readStrokesFile(palPath, map));
    const std::vector<uint8_t> got = bytesOf(map);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(got[size_t(y) * 5 + x], (x + y) % 4);

    QImage rgb(6, 6, QImage::Format_RGB32);
    rgb.fill(Qt::red);
    QImage grey(6, 6, QImage::Format_Grayscale8);
    grey.fill(1);
    ASSERT_TRUE(rgb.save(dir.filePath(QStringLiteral("rgb.png")), "PNG"));
    ASSERT_TRUE(grey.save(dir.filePath(QStringLiteral("grey.png")), "PNG"));
    QFile whole(palPath);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    auto writeBytes = [&](const QString& name, const QByteArray& data) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    };
    writeBytes(QStringLiteral("cut.retouch"), bytes.left(bytes.size() / 2));
    writeBytes(QStringLiteral("empty.retouch"), QByteArray());
    QByteArray garbled = bytes;
    for (int i = 40; i < garbled.size(); i += 3)
        garbled[i] = char(garbled[i] ^ 0x5A);
    writeBytes(QStringLiteral("garbled.retouch"), garbled);
    QImage jpeg(8, 8, QImage::Format_RGB32);
    jpeg.fill(Qt::blue);
    ASSERT_TRUE(jpeg.save(dir.filePath(QStringLiteral("jpeg.retouch")), "JPEG"));

    // a pipe would hold the window until something wrote to it
    const GuardedPipe pipe(dir.filePath(QStringLiteral("pipe.retouch")));
    ASSERT_TRUE(pipe.made());

    for (const char* name : {"rgb.png", "grey.png", "cut.retouch", "empty.retouch", "garbled.retouch",
                             "jpeg.retouch", "missing.retouch", "pipe.retouch"}) {
        DataChannel kept = channelOf(2, 1, {7, 8});
        EXPECT_FALSE(readStrokesFile(dir.filePath(QString::fromLatin1(name)), kept)) << name;
        EXPECT_EQ(bytesOf(kept), (std::vector<uint8_t>{7, 8})) << name;
    }
    EXPECT_FALSE(pipe.opened());
}

TEST(StrokesFile, FailedWriteLeavesNoFileBehind)
{
    OrvexTest::testApplication();
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("no/such/folder/x.retouch"));
    EXPECT_FALSE(writeStrokesFile(channelOf(2, 2, {1, 0, 0, 1}), target));
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".tmp")));
    EXPECT_FALSE(writeStrokesFile(DataChannel(), dir.filePath(QStringLiteral("empty.retouch"))));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    // A failed write keeps the old file whole.
    const QString old = dir.filePath(QStringLiteral("old.retouch"));
    ASSERT_TRUE(writeStrokesFile(channelOf(2, 2, {1, 2, 1, 2}), old));
    EXPECT_FALSE(writeStrokesFile(DataChannel(), old));
    DataChannel back;
    ASSERT_TRUE(readStrokesFile(old, back));
    EXPECT_EQ(bytesOf(back), (std::vector<uint8_t>{1, 2, 1, 2}));
}

TEST(StrokesFile, FoldersAndProposedNames)
{
    OrvexTest::testApplication();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a/last.retouch"));
    QDir().mkpath(dir.filePath(QStringLiteral("a")));
    QFile(file).open(QIODevice::WriteOnly);
    const QString canonicalA = QFileInfo(dir.filePath(QStringLiteral("a"))).canonicalFilePath();

    struct Case
    {
        QString stored, folder;
    } cases[] = {
        {QString(), Locations::writable(Locations::UserData)},
        {file, canonicalA},
        {dir.filePath(QStringLiteral("a")), dir.filePath(QStringLiteral("a"))},
        {dir.filePath(QStringLiteral("gone/x.retouch")), dir.filePath(QStringLiteral("gone"))},
    };
    for (const Case& c : cases) {
        setStrokeFilePath(c.stored);
        EXPECT_EQ(lastUsedFolder(QStringLiteral("strokeFilePath")), c.folder) << c.stored.toStdString();
    }
    setStrokeFilePath(file);
    EXPECT_EQ(proposedStrokesFileName(QStringLiteral("photo.final.jpg")), canonicalA + "/photo.final.retouch");
    EXPECT_EQ(proposedStrokesFileName(QStringLiteral("scan")), canonicalA + "/scan.retouch");
    EXPECT_EQ(strokesFileFilter(), QStringLiteral("Strokes (*.retouch)"));
    setStrokeFilePath(QString());
}

TEST(StrokesFile, MapsOfAnotherSizeAreStretchedToTheDocument)
{
    // 40 x 20 with a mark on the right half of the top rows, stretched to 80 x 40.
    std::vector<uint8_t> v(40 * 20, 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 20; x < 40; ++x)
            v[size_t(y) * 40 + x] = 1;
    const DataChannel big = strokesForSize(channelOf(40, 20, v), ISize(80, 40));
    ASSERT_EQ(big.width(), 80);
    ASSERT_EQ(big.height(), 40);
    const std::vector<uint8_t> b = bytesOf(big);
    // Away from the mark's edges the stretched map is the source at (x / 2, y / 2).
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x) {
            if (std::abs(x - 40) < 3 || std::abs(y - 20) < 3)
                continue;
            ASSERT_EQ(b[size_t(y) * 80 + x], v[size_t(y / 2) * 40 + x / 2]) << x << "," << y;
        }
    const DataChannel same = channelOf(40, 20, v);
    EXPECT_EQ(bytesOf(strokesForSize(same, ISize(40, 20))), v);
}

class StrokesCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OrvexTest::testApplication();
        bench = std::make_unique<FilterTest::Bench>(FilterTest::makePhoto(128, 96));
        showStrokeBox = std::make_unique<QCheckBox>();
        showStrokeBox->setCheckable(true);
        target.window = nullptr;
        target.workspace = bench->ws.get();
        target.filter = bench->filter.get();
        target.showStrokeButton = showStrokeBox.get();
        target.waitWhileBusy = [this] { FilterTest::waitIdle(*bench->filter); };
    }
    void TearDown() override
    {
        bench.reset();
        showStrokeBox.reset();
        setStrokeFilePath(QString());
    }

    QTemporaryDir dir;
    std::unique_ptr<FilterTest::Bench> bench;
    std::unique_ptr<QCheckBox> showStrokeBox;
    StrokesCommandTarget target;
    OrvexTest::ModalLog log;
};

TEST_F(StrokesCommands, ImportStretchesTheFileShowsTheStrokesAndExportWritesThemBack)
{
    // A 64 x 48 file with a block of selection marks, imported into the 128 x 96 document.
    std::vector<uint8_t> v(64 * 48, 0);
    for (int y = 10; y < 20; ++y)
        for (int x = 30; x < 40; ++x)
            v[size_t(y) * 64 + x] = 1;
    const QString in = dir.filePath(QStringLiteral("in.retouch"));
    ASSERT_TRUE(writeStrokesFile(channelOf(64, 48, v), in));
    bench->filter->SetOption(3, false);
    QSignalSpy clicks(showStrokeBox.get(), &QAbstractButton::toggled);

    OrvexTest::chooseFileInNextDialog(in);
    importStrokes(target);
    EXPECT_EQ(strokeFilePath(), in);
    const DataChannel& map = bench->filter->strokeMap();
    ASSERT_EQ(map.width(), 128);
    ASSERT_EQ(map.height(), 96);
    const std::vector<uint8_t> m = bytesOf(map);
    long marked = 0;
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 128; ++x) {
            marked += m[size_t(y) * 128 + x] != 0;
            if (x >= 62 && x < 78 && y >= 22 && y < 38) {
                ASSERT_EQ(m[size_t(y) * 128 + x], 1) << x << "," << y;
            }
            if (x < 56 || x >= 84 || y < 16 || y >= 44) {
                ASSERT_EQ(m[size_t(y) * 128 + x], 0) << x << "," << y;
            }
        }
    EXPECT_NEAR(double(marked), 400.0, 60.0);
    EXPECT_TRUE(showStrokeBox->isChecked());
    EXPECT_TRUE(bench->filter->GetOption(3).toBool());
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_FALSE(strokesImportBusy);

    // Export offers the last file's folder and writes the document-sized map.
    const QString out = dir.filePath(QStringLiteral("out.retouch"));
    OrvexTest::chooseFileInNextDialog(out);
    exportStrokes(target);
    EXPECT_EQ(strokeFilePath(), out);
    DataChannel back;
    ASSERT_TRUE(readStrokesFile(out, back));
    EXPECT_EQ(bytesOf(back), m);
    EXPECT_FALSE(strokesExportBusy);
}

TEST_F(StrokesCommands, EmptyMapsDamagedFilesAndCancelledDialogs)
{
    // Nothing marked: the warning and no dialog.
    OrvexTest::closeNextMessageBox(log);
    exportStrokes(target);
    ASSERT_EQ(log.texts.size(), 1);
    EXPECT_EQ(log.texts[0], QStringLiteral("No selection, please check the area for retouching"));
    EXPECT_EQ(log.titles[0], QStringLiteral("Orvex Pentimore AI"));

    // A damaged file: the read error, the strokes unchanged, the path remembered.
    const QString bad = dir.filePath(QStringLiteral("bad.retouch"));
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\x89PNG\r\n\x1a\n broken");
    }
    const std::vector<uint8_t> before = bytesOf(bench->filter->strokeMap());
    OrvexTest::chooseFileInNextDialog(bad);
    QTimer::singleShot(300, [this] { OrvexTest::closeNextMessageBox(log); });
    importStrokes(target);
    ASSERT_EQ(log.texts.size(), 2);
    EXPECT_EQ(log.texts[1], QStringLiteral("Read error of file:\n %1").arg(bad));
    EXPECT_EQ(bytesOf(bench->filter->strokeMap()), before);
    EXPECT_EQ(strokeFilePath(), bad);
    EXPECT_FALSE(strokesImportBusy);

    // A cancelled dialog changes nothing; a command already running is not entered again.
    setStrokeFilePath(QStringLiteral("kept"));
    OrvexTest::chooseFileInNextDialog(QString());
    importStrokes(target);
    EXPECT_EQ(strokeFilePath(), QStringLiteral("kept"));
    strokesImportBusy = true;
    importStrokes(target); // returns at once: no dialog is waiting to be answered
    EXPECT_TRUE(strokesImportBusy);
    strokesImportBusy = false;
}

// ---------------------------------------------------------------- files from elsewhere

namespace {

quint32 crc32Of(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char ch : bytes) {
        crc ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray bigEndian(quint32 v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}

QByteArray pngChunk(const QByteArray& type, const QByteArray& data)
{
    return bigEndian(quint32(data.size())) + type + data + bigEndian(crc32Of(type + data));
}

// A PNG written by the format's own rules, not by Qt: one sample per pixel at `depth` bits (two
// bytes big-endian at 16), rows packed high bits first behind filter byte 0, optional PLTE and
// tRNS.
struct HandPng
{
    int width = 0, height = 0, depth = 8, colourType = 3;
    std::vector<int> samples; // row by row; several per pixel for the colour types that have them
    QByteArray plte, trns;

    int samplesPerPixel() const { return colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1; }

    QByteArray rows() const
    {
        QByteArray out;
        const int perRow = width * samplesPerPixel();
        for (int y = 0; y < height; ++y) {
            out += char(0);
            int acc = 0, bits = 0;
            for (int i = 0; i < perRow; ++i) {
                const int s = samples[size_t(y) * perRow + i];
                if (depth == 16) {
                    out += char(s >> 8);
                    out += char(s);
                    continue;
                }
                acc = (acc << depth) | (s & ((1 << depth) - 1));
                bits += depth;
                if (bits == 8) {
                    out += char(acc);
                    acc = bits = 0;
                }
            }
            if (bits)
                out += char(acc << (8 - bits));
        }
        return out;
    }

    QByteArray bytes() const
    {
        QByteArray ihdr = bigEndian(quint32(width)) + bigEndian(quint32(height));
        ihdr += char(depth);
        ihdr += char(colourType);
        ihdr += QByteArray(3, '\0');
        QByteArray png("\x89PNG\r\n\x1a\n", 8);
        png += pngChunk("IHDR", ihdr);
        if (!plte.isEmpty())
            png += pngChunk("PLTE", plte);
        if (!trns.isEmpty())
            png += pngChunk("tRNS", trns);
        png += pngChunk("IDAT", qCompress(rows()).mid(4)); // qCompress puts the length before the zlib stream
        png += pngChunk("IEND", QByteArray());
        return png;
    }
};

QByteArray greyPalette(int entries)
{
    QByteArray p;
    for (int i = 0; i < entries; ++i)
        p += QByteArray(3, char(i * 255 / std::max(1, entries - 1)));
    return p;
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::vector<uint8_t> keptValues() { return {7, 8}; }

// Reads a hand-made file as a strokes file: refused with the map as it was, or read at the
// file's size with its samples as the indices.
void expectReadAs(const QString& path, const HandPng& png, bool accepted, const char* name)
{
    DataChannel map = channelOf(2, 1, keptValues());
    ASSERT_EQ(readStrokesFile(path, map), accepted) << name;
    if (!accepted) {
        EXPECT_EQ(bytesOf(map), keptValues()) << name;
        return;
    }
    ASSERT_EQ(map.width(), png.width) << name;
    ASSERT_EQ(map.height(), png.height) << name;
    const std::vector<uint8_t> got = bytesOf(map);
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(int(got[i]), png.samples[i]) << name << " at " << i;
}

} // namespace

// Palette files of every bit depth bring their indices; grey and colour files of any depth, with
// or without transparency, are no strokes file, whatever QImage makes of them.
TEST(StrokesFile, OnlyPalettePngsOfAnyDepthAreRead)
{
    OrvexTest::testApplication();
    QTemporaryDir dir;
    const int w = 9, h = 5;
    struct Case
    {
        const char* name;
        int colourType, depth;
        bool palette, transparency, accepted;
    } cases[] = {
        {"palette 2-bit", 3, 2, true, false, true},
        {"palette 4-bit", 3, 4, true, false, true},
        {"palette 8-bit", 3, 8, true, false, true},
        {"palette 8-bit with tRNS", 3, 8, true, true, true},
        {"grey 1-bit", 0, 1, false, false, false},
        {"grey 2-bit", 0, 2, false, false, false},
        {"grey 4-bit", 0, 4, false, false, false},
        {"grey 8-bit", 0, 8, false, false, false},
        {"grey 8-bit with tRNS", 0, 8, false, true, false},
        {"grey 16-bit", 0, 16, false, false, false},
        {"grey and alpha", 4, 8, false, false, false},
        {"RGB", 2, 8, false, false, false},
        {"RGB 16-bit", 2, 16, false, false, false},
        {"RGBA", 6, 8, false, false, false},
    };
    for (const Case& c : cases) {
        HandPng png;
        png.width = w;
        png.height = h;
        png.depth = c.depth;
        png.colourType = c.colourType;
        const int levels = c.depth == 16 ? 65536 : 1 << std::min(c.depth, 8);
        const int used = std::min(levels, 3);
        for (int i = 0; i < w * h * png.samplesPerPixel(); ++i)
            png.samples.push_back((i * 7 + i / w) % used);
        if (c.palette)
            png.plte = greyPalette(std::min(levels, 256));
        if (c.transparency)
            png.trns = c.palette ? QByteArray(1, '\0') : QByteArray(2, '\0');
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".retouch"));
        ASSERT_TRUE(writeFile(path, png.bytes())) << c.name;
        ASSERT_FALSE(QImage(path, "PNG").isNull()) << c.name; // a sound PNG all the same
        expectReadAs(path, png, c.accepted, c.name);
    }
}

// A strokes file cut short at every length, or with a damaged header, is refused whole or read
// exactly as written: never a map of half the rows.
TEST(StrokesFile, CutShortOrDamagedFilesAreRefusedWhole)
{
    OrvexTest::testApplication();
    QTemporaryDir dir;
    const int w = 37, h = 23;
    std::mt19937 rng(11);
    std::vector<uint8_t> values(size_t(w) * h);
    for (auto& v : values)
        v = uint8_t(rng() % 3);
    const QString good = dir.filePath(QStringLiteral("good.retouch"));
    ASSERT_TRUE(writeStrokesFile(channelOf(w, h, values), good));
    const QByteArray bytes = readFile(good);
    ASSERT_GT(bytes.size(), 60);

    const QString cut = dir.filePath(QStringLiteral("cut.retouch"));
    for (int n = 0; n < bytes.size(); ++n) {
        ASSERT_TRUE(writeFile(cut, bytes.left(n)));
        DataChannel map = channelOf(2, 1, keptValues());
        if (readStrokesFile(cut, map))
            ASSERT_EQ(bytesOf(map), values) << "cut at " << n;
        else
            ASSERT_EQ(bytesOf(map), keptValues()) << "cut at " << n;
    }

    // The header's fields, rewritten with a checksum that fits them.
    struct Patch
    {
        const char* what;
        int offset; // into the IHDR data
        QByteArray value;
    } patches[] = {
        {"width 0", 0, bigEndian(0)},
        {"width 2^31-1", 0, bigEndian(0x7fffffffu)},
        {"width 2^31", 0, bigEndian(0x80000000u)},
        {"width 2^32-1", 0, bigEndian(0xffffffffu)},
        {"height 0", 4, bigEndian(0)},
        {"height 2^31-1", 4, bigEndian(0x7fffffffu)},
        {"height +1", 4, bigEndian(quint32(h + 1))},
        {"width +1", 0, bigEndian(quint32(w + 1))},
        {"depth 3", 8, QByteArray(1, char(3))},
        {"depth 16", 8, QByteArray(1, char(16))},
        {"colour type 7", 9, QByteArray(1, char(7))},
        {"compression 1", 10, QByteArray(1, char(1))},
        {"interlace 2", 12, QByteArray(1, char(2))},
    };
    const int ihdrData = 16;
    for (const Patch& p : patches) {
        QByteArray damaged = bytes;
        damaged.replace(ihdrData + p.offset, p.value.size(), p.value);
        damaged.replace(ihdrData + 13, 4, bigEndian(crc32Of(damaged.mid(12, 4 + 13))));
        const QString path = dir.filePath(QStringLiteral("damaged.retouch"));
        ASSERT_TRUE(writeFile(path, damaged));
        DataChannel map = channelOf(2, 1, keptValues());
        EXPECT_FALSE(readStrokesFile(path, map)) << p.what << " " << map.width() << "x" << map.height();
        EXPECT_EQ(bytesOf(map), keptValues()) << p.what;
    }
}

namespace {

// Files of this process may grow to `bytes` only, as on a disk that is full past them; a write
// beyond fails with EFBIG instead of ending the process.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = old_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

} // namespace

// Names with blanks and letters beyond ASCII round-trip; a write that cannot complete (a folder
// in the way, a file that fills the disk) leaves the old file whole and no temporary behind.
TEST(StrokesFile, UnusualNamesAndWritesThatCannotComplete)
{
    OrvexTest::testApplication();
    QTemporaryDir dir;
    const std::vector<uint8_t> small{1, 0, 2, 1, 0, 0};
    const QString named = dir.filePath(QStringLiteral("Ma sélection ÿ 選択 ✓.retouch"));
    ASSERT_TRUE(writeStrokesFile(channelOf(3, 2, small), named));
    DataChannel back;
    ASSERT_TRUE(readStrokesFile(named, back));
    EXPECT_EQ(bytesOf(back), small);

    QDir().mkpath(dir.filePath(QStringLiteral("folder.retouch")));
    EXPECT_FALSE(writeStrokesFile(channelOf(3, 2, small), dir.filePath(QStringLiteral("folder.retouch"))));
    DataChannel kept = channelOf(2, 1, keptValues());
    EXPECT_FALSE(readStrokesFile(dir.filePath(QStringLiteral("folder.retouch")), kept));
    EXPECT_EQ(bytesOf(kept), keptValues());

    // Noise does not compress: the PNG of 300 x 300 random kinds is far beyond 4 KiB.
    std::mt19937 rng(3);
    std::vector<uint8_t> noise(300 * 300);
    for (auto& v : noise)
        v = uint8_t(rng() % 3);
    const QByteArray before = readFile(named);
    bool written = true;
    {
        const FileSizeLimit full(4096);
        written = writeStrokesFile(channelOf(300, 300, noise), named);
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(readFile(named), before);
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, QStringList{QFileInfo(named).fileName()}) << left.join(QLatin1Char(' ')).toStdString();
}

// Maps of one kind stay of that kind at any other size, thin and tiny ones included: the
// stretching reads nothing beyond the map's edge.
TEST(StrokesFile, UniformMapsStayUniformAtEverySize)
{
    const ISize sources[] = {{1, 1}, {1, 7}, {7, 1}, {2, 2}, {1000, 3}, {3, 1000}, {129, 65}};
    const ISize targets[] = {{1, 1}, {128, 96}, {5, 3000}, {3000, 5}, {64, 64}};
    for (const ISize& from : sources)
        for (const ISize& to : targets) {
            const std::vector<uint8_t> uniform(size_t(from.width) * from.height, 2);
            const DataChannel out = strokesForSize(channelOf(from.width, from.height, uniform), to);
            ASSERT_EQ(out.width(), to.width);
            ASSERT_EQ(out.height(), to.height);
            const std::vector<uint8_t> got = bytesOf(out);
            const long odd = std::count_if(got.begin(), got.end(), [](uint8_t v) { return v != 2; });
            EXPECT_EQ(odd, 0) << from.width << "x" << from.height << " to " << to.width << "x" << to.height;
        }
}

// The indices are the kinds as they are, beyond the palette too: Qt's own reading would make
// them 0. A file written with the three colours keeps kinds above 2; files from elsewhere with
// short palettes at every depth keep theirs; a palette chunk whose checksum is wrong is refused.
TEST(StrokesFile, IndicesBeyondThePaletteAreKept)
{
    OrvexTest::testApplication();
    QTemporaryDir dir;
    const QString written = dir.filePath(QStringLiteral("written.retouch"));
    const std::vector<uint8_t> kinds{0, 2, 5, 200, 255, 3};
    ASSERT_TRUE(writeStrokesFile(channelOf(3, 2, kinds), written));
    DataChannel back;
    ASSERT_TRUE(readStrokesFile(written, back));
    EXPECT_EQ(bytesOf(back), kinds);

    struct Case
    {
        const char* name;
        int depth, paletteEntries;
        bool transparency, badChecksum, accepted;
    } cases[] = {
        {"8-bit, 3 colours", 8, 3, false, false, true},
        {"8-bit, 1 colour and tRNS", 8, 1, true, false, true},
        {"8-bit, 255 colours", 8, 255, false, false, true},
        {"4-bit, 2 colours", 4, 2, false, false, true},
        {"2-bit, 1 colour", 2, 1, false, false, true},
        {"8-bit, 3 colours, palette checksum wrong", 8, 3, false, true, false},
    };
    for (const Case& c : cases) {
        HandPng png;
        png.width = 16;
        png.height = 16;
        png.depth = c.depth;
        for (int i = 0; i < 256; ++i)
            png.samples.push_back(i % (1 << c.depth));
        png.plte = greyPalette(c.paletteEntries);
        if (c.transparency)
            png.trns = QByteArray(1, '\0');
        QByteArray bytes = png.bytes();
        if (c.badChecksum) {
            const int plteCrc = 33 + 8 + png.plte.size();
            bytes[plteCrc] = char(bytes[plteCrc] ^ 1);
        }
        const QString path = dir.filePath(QStringLiteral("short.retouch"));
        ASSERT_TRUE(writeFile(path, bytes)) << c.name;
        expectReadAs(path, png, c.accepted, c.name);
    }
}

// An export that cannot be written (its folder has gone since the dialog) tells so with the
// path, remembers the path all the same and leaves nothing behind.
TEST_F(StrokesCommands, ExportThatCannotBeWrittenShowsTheWriteError)
{
    std::vector<uint8_t> marks(128 * 96, 0);
    marks[500] = 1;
    bench->filter->setStrokeMap(channelOf(128, 96, marks));
    const QString lost = dir.filePath(QStringLiteral("gone folder/Été 2026 & co.retouch"));
    OrvexTest::chooseFileInNextDialog(lost);
    OrvexTest::closeNextMessageBox(log);
    exportStrokes(target);
    ASSERT_EQ(log.texts.size(), 1);
    EXPECT_EQ(log.texts[0], QStringLiteral("Write error of file:\n %1").arg(lost));
    EXPECT_EQ(log.titles[0], QStringLiteral("Orvex Pentimore AI"));
    EXPECT_EQ(strokeFilePath(), lost);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_FALSE(strokesExportBusy);
}

// Every stretched pixel is the source pixel nearest to its centre: source column
// r((x + 0.5) * (source width / target width) - 0.5) in single precision, halves away from zero,
// rows alike. The maps hold whole uniform tiles next to noisy ones, so that the shortcut over
// uniform source areas meets tile borders at every scale.
TEST(StrokesFile, StretchedMapsTakeTheNearestSourcePixel)
{
    const auto nearest = [](int i, int from, int to) {
        const float p = (float(i) + 0.5f) * (float(from) / float(to)) - 0.5f;
        return int(std::trunc(p < 0 ? p - 0.5f : p + 0.5f));
    };
    struct Case
    {
        ISize from, to;
    };
    const Case cases[] = {
        {{200, 130}, {407, 263}}, {{407, 263}, {200, 130}}, {{130, 70}, {131, 69}}, {{64, 64}, {192, 64}},
        {{300, 5}, {7, 300}},     {{1, 1}, {70, 3}},        {{190, 190}, {1, 1}},   {{129, 65}, {65, 129}},
    };
    std::mt19937 rng(12);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from.width << "x" << c.from.height << " to " << c.to.width << "x"
                                        << c.to.height);
        std::vector<uint8_t> v(size_t(c.from.width) * size_t(c.from.height));
        for (int y = 0; y < c.from.height; ++y)
            for (int x = 0; x < c.from.width; ++x) {
                const int tile = (x / 64) + 3 * (y / 64);
                v[size_t(y) * size_t(c.from.width) + size_t(x)] = tile % 3 == 1 ? uint8_t(rng() % 3) : uint8_t(tile % 3);
            }
        const std::vector<uint8_t> got = bytesOf(strokesForSize(channelOf(c.from.width, c.from.height, v), c.to));
        ASSERT_EQ(got.size(), size_t(c.to.width) * size_t(c.to.height));
        for (int y = 0; y < c.to.height; ++y) {
            const int sy = nearest(y, c.from.height, c.to.height);
            for (int x = 0; x < c.to.width; ++x) {
                const int sx = nearest(x, c.from.width, c.to.width);
                const bool inside = sx >= 0 && sy >= 0 && sx < c.from.width && sy < c.from.height;
                const int want = inside ? v[size_t(sy) * size_t(c.from.width) + size_t(sx)] : 0;
                ASSERT_EQ(int(got[size_t(y) * size_t(c.to.width) + size_t(x)]), want) << x << "," << y;
            }
        }
    }
}

// Export then import gives back the strokes as they were, in a document whose layer is as large
// as the document and in ones whose layer is smaller or larger: the map follows the layer, and
// a file of the map's own size is the map itself, not one to stretch to the document.
TEST_F(StrokesCommands, ExportThenImportGivesBackTheSameStrokes)
{
    // what, the layer's size, the document's
    const std::tuple<const char*, ISize, ISize> cases[] = {
        {"layer as large as the document", ISize(96, 64), ISize(96, 64)},
        {"layer smaller than the document", ISize(96, 64), ISize(128, 80)},
        {"layer larger than the document", ISize(96, 64), ISize(72, 48)},
    };
    for (const auto& [what, layer, document] : cases) {
        SCOPED_TRACE(what);
        Document::DocumentData::ptr_t doc = FilterTest::makePhoto(layer.width, layer.height);
        doc->SetSize(document.width, document.height);
        bench = std::make_unique<FilterTest::Bench>(doc);
        target.workspace = bench->ws.get();
        target.filter = bench->filter.get();
        FilterTest::waitIdle(*bench->filter);
        const DataChannel& map = bench->filter->strokeMap();
        const int w = map.width(), h = map.height();
        ASSERT_TRUE(w > 0 && h > 0);
        // Every kind, in blocks and single pixels up to the edges.
        std::vector<uint8_t> marks(size_t(w) * size_t(h), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if ((x / 8 + y / 8) % 3 == 0 || x == 0 || y == h - 1)
                    marks[size_t(y) * size_t(w) + size_t(x)] = uint8_t(1 + (x / 8) % 2);
        ASSERT_TRUE(bench->filter->setStrokeMap(channelOf(w, h, marks)));
        ASSERT_EQ(bytesOf(map), marks);

        const QString file = dir.filePath(QString::fromLatin1(what) + QStringLiteral(".retouch"));
        OrvexTest::chooseFileInNextDialog(file);
        exportStrokes(target);
        DataChannel written;
        ASSERT_TRUE(readStrokesFile(file, written));
        EXPECT_EQ(bytesOf(written), marks);

        DataChannel none(ISize(w, h), DataStorage::ChannelU8);
        none.fillRect(none.rect(), nullptr);
        ASSERT_TRUE(bench->filter->setStrokeMap(none));
        OrvexTest::chooseFileInNextDialog(file);
        importStrokes(target);
        EXPECT_TRUE(bytesOf(bench->filter->strokeMap()) == marks);
    }
}
