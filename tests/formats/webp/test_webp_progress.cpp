// Progress and cancel of WebP loads, thumbnails and saves: the bar stands at a whole step after
// each stage, moves through the encode's step with libwebp's own percent, and a cancel during the
// encode stops it with nothing written.
#include "formats/format_env.h"
#include "formats/format_test_support.h"

#include "formats/manager/FileFormatManager.h"
#include "formats/webp/FileFormatWebp.h"
#include "formats/webp/FileSaveOptionsWebp.h"
#include "storage/PlaneTransfer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

formattest::Environment* const g_env = formattest::Environment::Install();

// Every step it is given, with the nesting it came at and the bar's value after it; cancels its
// job at the first step of a nested range when asked to.
class RecordingProgress : public ProgressData
{
public:
    struct Step
    {
        int depth;
        int count;
        int n;
        double value;
    };
    explicit RecordingProgress(bool cancelInEncode = false) : m_cancelInEncode(cancelInEncode) {}
    void step() override { step(1); }
    void step(int n) override
    {
        ProgressData::step(n);
        steps.push_back({levelDepth(), stepCount(), n, value()});
        if (m_cancelInEncode && levelDepth() == 2)
            Cancel();
    }
    // After each step of the format's own range: the steps counted so far, the bar's value.
    std::vector<std::pair<int, double>> outer() const
    {
        std::vector<std::pair<int, double>> v;
        int total = 0;
        for (const Step& s : steps)
            if (s.depth == 1)
                v.emplace_back(total += s.n, s.value);
        return v;
    }
    std::vector<Step> steps;

private:
    bool m_cancelInEncode;
};

// Ramps with a little texture, so that method 6 has work to do on every row.
PixelPlane testPlane(int w, int h)
{
    PixelPlane plane(0x201Cu, ChannelU8, ISize(w, h));
    std::vector<quint8> rgba(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < rgba.size(); ++i) {
        const int x = int(i / 4) % w, y = int(i / 4) / w;
        const int ramps[] = {x * 255 / (w - 1), y * 255 / (h - 1), (x * 7 + y * 13) ^ (x * y), 255 - (x + y) % 32};
        rgba[i] = quint8(ramps[i % 4]);
    }
    tSetData(plane, plane.rect(), rgba.data(), 0, PixelFormat(0x201Cu, ChannelU8));
    return plane;
}

struct Saved
{
    bool ok = false;
    QString error;
    QByteArray bytes;
};

Saved save(const PixelPlane& plane, bool lossless, ProgressData* progress)
{
    FileFormatWebp format;
    SaveOptionsPtr options = format.CreateSaveOptions(2, -1, plane.size(), Feature::Transparency, 0, QString());
    auto* webp = OptionsAs<FileSaveOptionsWebp>(options);
    EXPECT_TRUE(webp);
    webp->lossless = lossless;
    webp->quality = 80;
    webp->plane = plane;
    Saved saved;
    QBuffer out(&saved.bytes);
    out.open(QIODevice::WriteOnly);
    webp->device = &out;
    saved.ok = format.Save(options, progress);
    saved.error = format.GetLastError();
    return saved;
}

// The bar stands at j / n after the j-th of n steps; the encode's step (skipped, 1-based) is
// counted by its own nested range.
void expectWholeSteps(const RecordingProgress& progress, int n, int skipped = 0)
{
    int last = 0;
    for (const auto& [done, value] : progress.outer()) {
        const int j = skipped && done >= skipped ? done + 1 : done;
        EXPECT_NEAR(value, double(j) / n, 1e-9) << "step " << j;
        last = j;
    }
    EXPECT_EQ(last, n);
}

// A load counts 13 steps, a thumbnail 11; a save 14, its sixth (the encode) by libwebp's percent.
TEST(WebpProgress, EachOperationCountsItsStepsAndEndsFull)
{
    const Saved file = save(testPlane(64, 48), true, nullptr);
    ASSERT_TRUE(file.ok) << file.error.toStdString();
    FileFormatWebp format;
    {
        SCOPED_TRACE("LoadPlane");
        QByteArray bytes = file.bytes;
        QBuffer in(&bytes);
        PixelPlane plane;
        ProfilePtr profile;
        MetaData::ptr_t metadata(new MetaData());
        RecordingProgress progress;
        ASSERT_TRUE(format.LoadPlane(&in, plane, profile, metadata, nullptr, &progress));
        ASSERT_FALSE(progress.steps.empty());
        EXPECT_EQ(progress.steps.front().count, 13);
        expectWholeSteps(progress, 13);
        EXPECT_DOUBLE_EQ(progress.value(), 1.0);
    }
    {
        SCOPED_TRACE("LoadThumbnail");
        QByteArray bytes = file.bytes;
        QBuffer in(&bytes);
        QImage image;
        RecordingProgress progress;
        ASSERT_TRUE(format.LoadThumbnail(&in, &image, 32, &progress));
        ASSERT_FALSE(progress.steps.empty());
        EXPECT_EQ(progress.steps.front().count, 11);
        expectWholeSteps(progress, 11);
        EXPECT_DOUBLE_EQ(progress.value(), 1.0);
    }
    {
        SCOPED_TRACE("Save");
        RecordingProgress progress;
        const Saved saved = save(testPlane(64, 48), true, &progress);
        ASSERT_TRUE(saved.ok) << saved.error.toStdString();
        ASSERT_FALSE(progress.steps.empty());
        EXPECT_EQ(progress.steps.front().count, 14);
        expectWholeSteps(progress, 14, 6);
        EXPECT_DOUBLE_EQ(progress.value(), 1.0);
        EXPECT_TRUE(saved.bytes == file.bytes);
    }
}

// During the encode the bar climbs through the sixth step, and the file is the one saved without
// a progress record (an oracle for "the hook changes nothing it encodes").
TEST(WebpProgress, TheEncodeMovesTheBarThroughItsStep)
{
    const PixelPlane plane = testPlane(128, 96);
    for (bool lossless : {false, true}) {
        SCOPED_TRACE(lossless);
        RecordingProgress progress;
        const Saved saved = save(plane, lossless, &progress);
        ASSERT_TRUE(saved.ok) << saved.error.toStdString();
        std::vector<double> inEncode;
        for (const RecordingProgress::Step& s : progress.steps)
            if (s.depth == 2)
                inEncode.push_back(s.value);
        ASSERT_GE(inEncode.size(), 3u);
        double last = 5.0 / 14;
        for (double v : inEncode) {
            EXPECT_GT(v, last);
            EXPECT_LE(v, 6.0 / 14 + 1e-9);
            last = v;
        }
        expectWholeSteps(progress, 14, 6);
        EXPECT_TRUE(saved.bytes == save(plane, lossless, nullptr).bytes);
    }
}

// A cancel during the encode aborts it: the save fails with the cancel message and writes nothing;
// through the format manager the file that stood at the target stays as it was.
TEST(WebpProgress, ACancelDuringTheEncodeWritesNothing)
{
    const PixelPlane plane = testPlane(128, 96);
    for (bool lossless : {false, true}) {
        SCOPED_TRACE(lossless);
        RecordingProgress progress(true);
        const Saved saved = save(plane, lossless, &progress);
        EXPECT_FALSE(saved.ok);
        EXPECT_EQ(saved.error, QStringLiteral("Canceled by user"));
        EXPECT_TRUE(saved.bytes.isEmpty());
        int inEncode = 0;
        for (const RecordingProgress::Step& s : progress.steps)
            inEncode += s.depth == 2;
        EXPECT_EQ(inEncode, 1);
    }
    QTemporaryDir dir;
    const QString target = dir.filePath("image.webp");
    QFile original(target);
    ASSERT_TRUE(original.open(QIODevice::WriteOnly) && original.write("the original bytes") > 0);
    original.close();
    FileFormatManager manager;
    SaveOptionsPtr options = manager.PrepareSave(target, plane, MetaData::ptr_t(), QString());
    ASSERT_TRUE(options);
    RecordingProgress progress(true);
    EXPECT_FALSE(manager.Save(options, &progress));
    ASSERT_FALSE(progress.steps.empty());
    EXPECT_EQ(progress.steps.back().depth, 2);
    EXPECT_EQ(manager.GetLastError(), QStringLiteral("Canceled by user"));
    EXPECT_EQ(formattest::readFile(target), QByteArray("the original bytes"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"image.webp"});
}

}  // namespace
