/*
 * Builds pixel planes from a formula, reads them back as doubles, runs an adjustment over them in
 * place and pipes raw samples through ImageMagick. The sample type given at run time picks a
 * template instance, which moves a channel through one tightly packed, row-major buffer. An absent
 * channel or a failed ImageMagick run comes back as an empty result, not as an error.
 */
#include "engine_test_support.h"

#include "storage/ChannelId.h"
#include "storage/ChannelRegions.h"

#include <QProcess>
#include <QStandardPaths>

#include <cstdint>

using namespace Orvex;
using namespace Orvex::DataStorage;

namespace EngineTest {

namespace {

// Converting to T cuts the fraction off, so 127.9 is stored as 127 in an 8-bit channel; value has
// to stay within the range of T.
template <typename T>
void fill(DataChannel& ch, ChannelId id, const Value& value)
{
    const int w = ch.width(), h = ch.height();
    std::vector<T> v(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            v[size_t(y) * size_t(w) + size_t(x)] = T(value(id, x, y));
    setData(ch, ch.rect(), v.data(), unsigned(size_t(w) * sizeof(T)));
}

// A double holds every 8-bit, 16-bit and float sample exactly, so the widening loses nothing.
template <typename T>
std::vector<double> read(const DataChannel& ch)
{
    std::vector<T> v(size_t(ch.width()) * size_t(ch.height()));
    getData(ch, ch.rect(), v.data(), unsigned(size_t(ch.width()) * sizeof(T)));
    return std::vector<double>(v.begin(), v.end());
}

} // namespace

PixelPlane planeOf(unsigned mask, int type, int width, int height, const Value& value)
{
    PixelPlane plane(mask, type, ISize(width, height));
    for (ChannelIdIterator it(mask); !it.atEnd(); ++it) {
        DataChannel& ch = *plane.channelRW(*it);
        if (type == ChannelU8)
            fill<uint8_t>(ch, *it, value);
        else if (type == ChannelU16)
            fill<uint16_t>(ch, *it, value);
        else if (type == ChannelF64)
            fill<double>(ch, *it, value);
        else
            fill<float>(ch, *it, value);
    }
    return plane;
}

std::vector<double> samplesOf(const PixelPlane& plane, ChannelId id)
{
    const DataChannel* ch = plane.channel(id);
    if (!ch)
        return {};
    const int type = plane.channelType(0);
    if (type == ChannelF64)
        return read<double>(*ch);
    return type == ChannelU8 ? read<uint8_t>(*ch) : type == ChannelU16 ? read<uint16_t>(*ch) : read<float>(*ch);
}

void applyOver(const Document::Adjustment& a, PixelPlane& plane, unsigned mask)
{
    ChannelRegions regions;
    regions.add(mask, plane.rect());
    Document::PrecalcHolder context;
    a.Apply(plane, plane, regions, 0, nullptr, context);
}

double topOf(int type)
{
    return type == ChannelU8 ? 255 : type == ChannelU16 ? 65535 : 1;
}

bool haveImageMagick()
{
    return !QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty();
}

QByteArray imageMagick(const QStringList& args, const QByteArray& input)
{
    const QString path = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (path.isEmpty())
        return {};
    QProcess p;
    p.start(path, args);
    if (!p.waitForStarted(30000))
        return {};
    p.write(input);
    // Gives convert its end of input; without it a program that reads to the end would wait until
    // the limit below.
    p.closeWriteChannel();
    // A process still running at the limit is killed when p is destroyed on return.
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput();
}

} // namespace EngineTest
