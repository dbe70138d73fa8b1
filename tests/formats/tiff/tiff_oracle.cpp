#include "formats/tiff/tiff_oracle.h"

#include "formats/format_test_support.h"
#include "formats/framework/BandTransfer.h"
#include "formats/framework/FileFormatError.h"
#include "formats/tiff/detail/TiffFileStruct.h"
#include "storage/ChannelId.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

using namespace Orvex::DataStorage;
using namespace Orvex::Document::FileFormat;

namespace tifftest {

namespace {
const char* const kOracle = ORVEX_SOURCE_DIR "/tests/formats/tiff/tiff_oracle.py";
}

bool runOracle(const QString& path, Reference& r, QString& why)
{
    const formattest::ToolRun run = formattest::runTool(QStringLiteral("/usr/bin/python3"), {kOracle, path});
    if (!run.ran || run.exitCode != 0) {
        why = QString::fromUtf8(run.err);
        return false;
    }
    const int nl = run.out.indexOf('\n');
    const QList<QByteArray> head = run.out.left(nl).split(' ');
    if (head.size() != 8)
        return false;
    r.width = head[0].toInt(), r.height = head[1].toInt(), r.spp = head[2].toInt(), r.bps = head[3].toInt();
    r.format = head[4].toInt(), r.photometric = head[5].toInt(), r.extra = head[6].toInt();
    const size_t n = size_t(r.width) * r.height * r.spp, maps = size_t(head[7].toInt());
    if (size_t(run.out.size() - nl - 1) != (n + maps) * 8)
        return false;
    r.samples.resize(n);
    r.colormap.resize(maps);
    if (n)
        std::memcpy(r.samples.data(), run.out.constData() + nl + 1, n * 8);
    if (maps)
        std::memcpy(r.colormap.data(), run.out.constData() + nl + 1 + n * 8, maps * 8);
    return true;
}

// The plane's channels as doubles, interleaved, in ascending id order.
std::vector<double> planeValues(const PixelPlane& plane, int& k)
{
    const PixelFormat format = plane.pixelFormat(ChannelMasks::RegionIds);
    k = format.count();
    const ChannelType type = plane.commonType();
    const size_t n = size_t(plane.width()) * plane.height() * size_t(k);
    const int es = type == ChannelU8 ? 1 : type == ChannelU16 ? 2 : 4;
    std::vector<quint8> raw(n * size_t(es));
    PlaneBandReader(plane, format).Read(plane.rect(), raw.data(), plane.width() * k * es);
    std::vector<double> out(n);
    for (size_t i = 0; i < n; ++i) {
        if (type == ChannelU8)
            out[i] = raw[i];
        else if (type == ChannelU16)
            out[i] = reinterpret_cast<const quint16*>(raw.data())[i];
        else
            out[i] = reinterpret_cast<const float*>(raw.data())[i];
    }
    return out;
}

double unitFloat(int bps, double v)
{
    if (bps == 16) {
        const double step = std::ldexp(1.0, -15);
        if (std::signbit(v))
            return 0;
        if (std::isnan(v) || v > 1)
            return 1 - step;
        return v < std::ldexp(1.0, -14) ? v / 2 : v - step;
    }
    if (std::isnan(v))
        return v;
    return float(std::min(std::max(v, 0.0), 1.0));
}

void decodeFile(const QString& path, PixelPlane& plane)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileFormatError(QStringLiteral("cannot open ") + path);
    TiffFileStruct tiff(&file);
    tiff.ReadHeader();
    tiff.ReadConfiguration(0, 1);
    tiff.ReadImage(plane, nullptr);
}

QByteArray plainTiff(quint32 w, quint32 h, quint32 spp, quint32 bps, quint32 format, const std::vector<quint8>& data)
{
    QByteArray file("II\x2A\0", 4);
    auto put = [&](quint32 v, int bytes) {
        for (int b = 0; b < bytes; ++b)
            file.append(char(v >> (8 * b)));
    };
    const std::vector<std::pair<quint16, quint32>> entries = {
        {256, w}, {257, h}, {258, bps}, {259, 1}, {262, spp == 3 ? 2u : 1u}, {273, 8 + 2 + 10 * 12 + 4},
        {277, spp}, {278, h}, {279, quint32(data.size())}, {339, format}};
    put(8, 4);
    put(quint32(entries.size()), 2);
    for (const auto& e : entries)
        put(e.first, 2), put(4, 2), put(1, 4), put(e.second, 4);
    put(0, 4);
    file.append(reinterpret_cast<const char*>(data.data()), int(data.size()));
    return file;
}

}  // namespace tifftest
