// WebP containers rebuilt from good files with one thing about their chunks changed: canvases
// that disagree with a still frame, missing or doubled image chunks, alpha without its flag, cut
// payloads inside a consistent RIFF, unknown and odd-sized chunks, chunks out of order. The oracle
// is libwebp's own tools: a file that webpinfo finds sound and dwebp decodes must load as dwebp's
// picture; any other must be refused as damaged, with nothing loaded. Animations, which dwebp does
// not decode, are judged by webpinfo and compared with the first frame that webpmux extracts.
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

// The file written to path and loaded as the editor loads it.
struct Loaded
{
    bool ok = false;
    QString error;
    PixelPlane plane;
};

Loaded load(const QString& path, const QByteArray& bytes)
{
    Loaded l;
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
        return l;
    out.close();
    FileFormatWebp format;
    QFile file(path);
    ProfilePtr profile;
    MetaData::ptr_t metadata(new MetaData());
    l.ok = format.LoadPlane(&file, l.plane, profile, metadata, nullptr, nullptr);
    l.error = format.GetLastError();
    return l;
}

// A refused file: nothing loaded, and the editor's message.
void expectRefused(const Loaded& loaded)
{
    EXPECT_FALSE(loaded.ok);
    EXPECT_EQ(loaded.error, QStringLiteral("Damaged file!"));
    EXPECT_EQ(loaded.plane.width(), 0);
}

// The picture of a "dwebp -pam" run, RGBA.
QByteArray pamPixels(const formattest::ToolRun& decoded)
{
    const int end = decoded.out.indexOf("ENDHDR\n");
    return end > 0 ? decoded.out.mid(end + 7) : QByteArray();
}

TEST(WebpContainers, SoundFilesLoadAsDwebpDecodesThemAndTheRestAreRefused)
{
    ASSERT_TRUE(formattest::haveTool("dwebp") && formattest::haveTool("webpinfo")) << "Debian package webp";
    QTemporaryDir dir;
    int sound = 0, damaged = 0;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("case.webp"));
        const Loaded loaded = load(path, c.file);
        const formattest::ToolRun decoded = formattest::runTool("dwebp", {"-pam", path, "-o", "-"});
        const bool accepted = formattest::runTool("webpinfo", {"-quiet", path}).exitCode == 0 && decoded.exitCode == 0;
        if (!accepted) {
            ++damaged;
            expectRefused(loaded);
            continue;
        }
        ++sound;
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        FileFormatWebp format;
        QFile file(path);
        ImageInfo info;
        EXPECT_TRUE(format.GetImageInfo(&file, &info));
        const QByteArray expected = pamPixels(decoded);
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_TRUE(formattest::rgbaBytes(loaded.plane) == expected);
    }
    // Both kinds occur, so the oracle is not waving every case through one way.
    EXPECT_GE(sound, 3);
    EXPECT_GE(damaged, 8);
}

// An "ANMF" chunk: the frame's rectangle on the canvas (offsets even) around a frame's chunks.
Chunk anmf(int x, int y, int width, int height, const QByteArray& frame)
{
    QByteArray p(16, 0);
    for (int i = 0; i < 3; ++i) {
        p[i] = char((x / 2) >> (8 * i));
        p[3 + i] = char((y / 2) >> (8 * i));
        p[6 + i] = char((width - 1) >> (8 * i));
        p[9 + i] = char((height - 1) >> (8 * i));
    }
    p[12] = char(100);  // duration
    return Chunk{"ANMF", p + frame};
}

QList<Case> animations()
{
    const QList<Chunk> anim = made("animated-3frames-mixed.webp");  // VP8X ANIM ANMF x3
    const QByteArray frame = anim[2].payload.mid(16);                // ALPH VP8, 64 x 46
    const Chunk& head = anim[1];
    const auto file = [&](int canvasW, int canvasH, const QList<Chunk>& frames) {
        return riff(QList<Chunk>{vp8x(0x12, canvasW, canvasH), head} + frames);
    };
    return {
        {"one frame filling the canvas", file(64, 46, {anmf(0, 0, 64, 46, frame)})},
        {"one frame inside a larger canvas", file(80, 60, {anmf(10, 12, 64, 46, frame)})},
        {"first frame past the right edge", file(64, 46, {anmf(2, 0, 64, 46, frame)})},
        {"first frame past the bottom edge", file(64, 60, {anmf(0, 20, 64, 46, frame)})},
        {"first frame offset far past the canvas", file(64, 46, {anmf(1 << 24, 0, 64, 46, frame)})},
        {"first frame larger than the canvas", file(60, 40, {anmf(0, 0, 64, 46, frame)})},
        {"first frame declared smaller than its bitstream", file(64, 46, {anmf(0, 0, 60, 40, frame)})},
        {"second frame past the canvas", file(64, 46, {anmf(0, 0, 64, 46, frame), anmf(4, 4, 64, 46, frame)})},
        {"a still image after the frames", file(64, 46, {anmf(0, 0, 64, 46, frame), made("lossy-q75.webp")[0]})},
    };
}

TEST(WebpContainers, AnimationsLoadTheirFirstFrameOnlyWhenEveryFrameLiesOnTheCanvasAlone)
{
    ASSERT_TRUE(formattest::haveTool("dwebp") && formattest::haveTool("webpinfo") && formattest::haveTool("webpmux"))
        << "Debian package webp";
    QTemporaryDir dir;
    int sound = 0, damaged = 0;
    for (const Case& c : animations()) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("anim.webp"));
        const QString still = dir.filePath(QStringLiteral("frame1.webp"));
        const Loaded loaded = load(path, c.file);
        if (formattest::runTool("webpinfo", {"-quiet", path}).exitCode != 0) {
            ++damaged;
            expectRefused(loaded);
            continue;
        }
        ++sound;
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        ASSERT_EQ(formattest::runTool("webpmux", {"-get", "frame", "1", path, "-o", still}).exitCode, 0);
        const QByteArray expected = pamPixels(formattest::runTool("dwebp", {"-pam", still, "-o", "-"}));
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_TRUE(formattest::rgbaBytes(loaded.plane) == expected);
    }
    EXPECT_EQ(sound, 2);
    EXPECT_EQ(damaged, 7);
}

}  // namespace
