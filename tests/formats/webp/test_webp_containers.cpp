// WebP containers rebuilt from good files with one thing about their chunks changed: canvases
// that disagree with a still frame, missing or doubled image chunks, alpha without its flag, cut
// payloads inside a consistent RIFF, unknown and odd-sized chunks, chunks out of order. The oracle
// is libwebp's own tools: a file that webpinfo finds sound and dwebp decodes must load as dwebp's
// picture; any other must be refused as damaged, with nothing loaded.
#include "formats/format_env.h"
#include "formats/format_test_support.h"

#include "formats/framework/FileFormatBase.h"
#include "formats/webp/FileFormatWebp.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

// One RIFF chunk: its four characters and its payload (without the padding byte).
struct Chunk
{
    QByteArray fourcc, payload;
};

formattest::Environment* const g_env = formattest::Environment::Install();

// The chunks of a sound file, in order.
QList<Chunk> chunksOf(const QByteArray& file)
{
    QList<Chunk> chunks;
    for (int at = 12; at + 8 <= file.size();) {
        const int size = int(qFromLittleEndian<quint32>(file.constData() + at + 4));
        chunks << Chunk{file.mid(at, 4), file.mid(at + 8, size)};
        at += 8 + size + (size & 1);
    }
    return chunks;
}

QByteArray chunk(const QByteArray& fourcc, const QByteArray& payload)
{
    QByteArray c = fourcc + QByteArray(4, 0) + payload;
    qToLittleEndian(quint32(payload.size()), c.data() + 4);
    return payload.size() % 2 ? c + char(0) : c;
}

QByteArray riff(const QList<Chunk>& chunks)
{
    QByteArray body = "WEBP";
    for (const Chunk& c : chunks)
        body += chunk(c.fourcc, c.payload);
    QByteArray file = "RIFF" + QByteArray(4, 0) + body;
    qToLittleEndian(quint32(body.size()), file.data() + 4);
    return file;
}

// A VP8X chunk: its flags (0x20 ICC, 0x10 alpha, 0x08 EXIF, 0x04 XMP) and canvas.
Chunk vp8x(int flags, int width, int height)
{
    QByteArray p(10, 0);
    p[0] = char(flags);
    for (int i = 0; i < 3; ++i) {
        p[4 + i] = char((width - 1) >> (8 * i));
        p[7 + i] = char((height - 1) >> (8 * i));
    }
    return Chunk{"VP8X", p};
}

QList<Chunk> made(const char* name)
{
    return chunksOf(formattest::readFile(formattest::testdata(QStringLiteral("webp/made/") + name)));
}

Chunk cut(Chunk c, int keep)
{
    c.payload = c.payload.left(keep);
    return c;
}

struct Case
{
    const char* what;
    QByteArray file;
};

QList<Case> cases()
{
    const QList<Chunk> lossy = made("lossy-q75.webp");          // VP8
    const QList<Chunk> lossless = made("lossless.webp");        // VP8L
    const QList<Chunk> alpha = made("lossy-alpha.webp");        // VP8X ALPH VP8
    const QByteArray unknown("\x01\x02\x03\x04\x05", 5);
    const Chunk& alph = alpha[1];
    const Chunk& alphaImage = alpha[2];
    const auto side = [&](int at) {
        const auto* p = reinterpret_cast<const quint8*>(alpha[0].payload.constData() + at);
        return 1 + (p[0] | p[1] << 8 | p[2] << 16);
    };
    const int aw = side(4), ah = side(7);
    return {
        {"canvas larger than a still lossy frame", riff({vp8x(0, 2 * aw, 2 * ah), lossy[0]})},
        {"canvas larger than a still lossless frame", riff({vp8x(0x10, 300, 300), lossless[0]})},
        {"canvas smaller than the frame", riff({vp8x(0x10, 4, 4), lossless[0]})},
        {"VP8X and nothing else", riff({vp8x(0, 16, 16)})},
        {"two image chunks", riff({lossy[0], lossy[0]})},
        {"alpha without its flag", riff({vp8x(0, aw, ah), alph, alphaImage})},
        {"alpha cut to half", riff({alpha[0], cut(alph, alph.payload.size() / 2), alphaImage})},
        {"lossy payload cut", riff({cut(lossy[0], lossy[0].payload.size() * 2 / 3)})},
        {"lossless payload cut", riff({cut(lossless[0], lossless[0].payload.size() * 2 / 3)})},
        {"image before VP8X", riff({alph, alphaImage, alpha[0]})},
        {"unknown chunk after the image", riff({alpha[0], alph, alphaImage, {"ABCD", unknown}})},
        {"unknown odd chunk before the image", riff({alpha[0], {"ABCD", unknown}, alph, alphaImage})},
        {"ICC flag without an ICCP chunk", riff({vp8x(0x30, aw, ah), alph, alphaImage})},
        {"ICCP chunk that is no profile", riff({vp8x(0x30, aw, ah), {"ICCP", "not a profile"}, alph, alphaImage})},
    };
}

TEST(WebpContainers, SoundFilesLoadAsDwebpDecodesThemAndTheRestAreRefused)
{
    ASSERT_TRUE(formattest::haveTool("dwebp") && formattest::haveTool("webpinfo")) << "Debian package webp";
    QTemporaryDir dir;
    int sound = 0, damaged = 0;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("case.webp"));
        {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            ASSERT_EQ(out.write(c.file), c.file.size());
        }
        const formattest::ToolRun decoded = formattest::runTool("dwebp", {"-pam", path, "-o", "-"});
        const bool accepted = formattest::runTool("webpinfo", {"-quiet", path}).exitCode == 0 && decoded.exitCode == 0;
        FileFormatWebp format;
        QFile file(path);
        PixelPlane plane;
        ProfilePtr profile;
        MetaData::ptr_t metadata(new MetaData());
        const bool loaded = format.LoadPlane(&file, plane, profile, metadata, nullptr, nullptr);
        if (!accepted) {
            ++damaged;
            EXPECT_FALSE(loaded);
            EXPECT_EQ(format.GetLastError(), QStringLiteral("Damaged file!"));
            EXPECT_EQ(plane.width(), 0);
            continue;
        }
        ++sound;
        ASSERT_TRUE(loaded) << format.GetLastError().toStdString();
        ImageInfo info;
        EXPECT_TRUE(format.GetImageInfo(&file, &info));
        const int end = decoded.out.indexOf("ENDHDR\n");
        ASSERT_GT(end, 0);
        EXPECT_TRUE(formattest::rgbaBytes(plane) == decoded.out.mid(end + 7));
    }
    // Both kinds occur, so the oracle is not waving every case through one way.
    EXPECT_GE(sound, 3);
    EXPECT_GE(damaged, 8);
}

}  // namespace
