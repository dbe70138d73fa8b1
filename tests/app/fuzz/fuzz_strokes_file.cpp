// libFuzzer target of the strokes file reader: any bytes as a ".retouch" file. A file is either
// refused with the map left as it was, or read as a map of the size its header gives, which
// written out and read again comes back the same, and which stretches to another size.
#include "app/StrokesFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace Orvex;
using Orvex::DataStorage::DataChannel;

namespace {

quint32 headerWord(const uint8_t* p)
{
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
}

std::vector<uint8_t> bytesOf(const DataChannel& c)
{
    std::vector<uint8_t> v(size_t(c.width()) * size_t(c.height()));
    DataStorage::getData(c, c.rect(), v.data(), unsigned(c.width()));
    return v;
}

const QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

void writeInput(const QString& path, const uint8_t* data, size_t size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        f.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = (qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {}), true);
    (void)quiet;
    // Qt allocates the header's size before it decodes a row: stay with sizes the data can fill.
    if (size >= 24 && quint64(headerWord(data + 16)) * headerWord(data + 20) > (quint64(1) << 22))
        return 0;
    const QString in = folder().path() + QStringLiteral("/in.retouch");
    writeInput(in, data, size);

    const std::vector<uint8_t> kept{7, 8};
    DataChannel map(ISize(2, 1), DataStorage::ChannelU8);
    DataStorage::setData(map, map.rect(), kept.data(), 2);
    if (!readStrokesFile(in, map)) {
        if (map.width() != 2 || map.height() != 1 || bytesOf(map) != kept)
            std::abort();
        return 0;
    }
    if (size < 24 || quint32(map.width()) != headerWord(data + 16) || quint32(map.height()) != headerWord(data + 20))
        std::abort();

    const QString out = folder().path() + QStringLiteral("/out.retouch");
    DataChannel back;
    if (!writeStrokesFile(map, out) || !readStrokesFile(out, back) || bytesOf(back) != bytesOf(map))
        std::abort();
    const DataChannel stretched = strokesForSize(map, ISize(map.width() * 2 + 1, (map.height() + 1) / 2));
    if (stretched.width() != map.width() * 2 + 1 || stretched.height() != (map.height() + 1) / 2)
        std::abort();
    return 0;
}
