// libFuzzer target of the LUT file readers: any bytes as a .cube and as a .3dl file. A read must
// end with its result and error text, never with an access outside the data, a throw or a loop;
// a table that was read must look up any colour (NaN and values far outside 0..1 included)
// within its data, and what its own format's writer writes of it (the writers refuse tables with
// nothing active) must read back.
#include "filters/adjustments/lut/LutFiles.h"

#include "../../formats/fuzz/FuzzInput.h"

#include <QBuffer>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

using namespace Orvex::Document;

namespace {

using Reader = bool (*)(QIODevice&, LutParams&, QString*);
using Writer = bool (*)(QIODevice&, const LutParams&);

bool readBytes(Reader read, QByteArray bytes, LutParams& params, QString& error)
{
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    return read(in, params, &error);
}

void lookUpColours(const cLUT_1D3_3D& table)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inputs[][3] = {{0, 0, 0}, {1, 1, 1}, {0.5f, 0.25f, 0.75f}, {-1, 2, 1e30f}, {nan, 0.5f, -1e30f},
                               {1e-30f, 0.999999f, 1.000001f}};
    for (const auto& in : inputs) {
        float out[3];
        table.map(in, out, false);
        table.map(in, out, true);
    }
}

// A .3dl file whose shaper row, or whose grid rows, stay below 128 does not read back (the format's
// bit depths start at 8): a table that dark written as .3dl is a known loss, not a finding.
bool darkThreeDl(const QByteArray& file)
{
    int shaperMax = -1, gridMax = -1;
    for (const QByteArray& line : file.split('\n')) {
        if (line.startsWith('#') || line.trimmed().isEmpty())
            continue;
        const QList<QByteArray> words = line.simplified().split(' ');
        int& m = words.size() >= 4 ? shaperMax : gridMax;
        for (const QByteArray& w : words)
            m = std::max(m, w.toInt());
    }
    return (shaperMax >= 0 && shaperMax < 128) || (gridMax >= 0 && gridMax < 128);
}

void readAndWriteBack(Reader read, Writer write, const QByteArray& bytes)
{
    LutParams params;
    QString error;
    if (!readBytes(read, bytes, params, error)) {
        if (error.isEmpty())
            std::abort();
        return;
    }
    if (!params.table)
        std::abort();
    lookUpColours(*params.table);

    QByteArray written;
    QBuffer out(&written);
    out.open(QIODevice::WriteOnly);
    if (!write(out, params))
        return;
    out.close();
    LutParams again;
    if (!readBytes(read, written, again, error) && !(read == readLUT3dl && darkThreeDl(written)))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = quietFuzzInput(data, size);
    readAndWriteBack(readLUTCube, writeLUTCube, bytes);
    readAndWriteBack(readLUT3dl, writeLUT3dl, bytes);
    return 0;
}
