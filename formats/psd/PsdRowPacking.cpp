#include "formats/psd/detail/PsdRowPacking.h"

#include <cstring>

namespace Orvex {
namespace Document {
namespace FileFormat {

void PackPsdRow(const quint8* in, quint8* out, quint32 width, int depth, bool inverted)
{
    if (depth == 8) {
        if (!inverted) {
            std::memcpy(out, in, width);
            return;
        }
        for (quint32 x = 0; x < width; ++x)
            out[x] = quint8(255 - in[x]);
    } else if (depth == 16) {
        const auto* s = reinterpret_cast<const quint16*>(in);
        for (quint32 x = 0; x < width; ++x) {
            const quint16 v = inverted ? quint16(65535 - s[x]) : s[x];
            out[2 * x] = quint8(v >> 8);
            out[2 * x + 1] = quint8(v);
        }
    } else {
        const auto* s = reinterpret_cast<const quint32*>(in);
        for (quint32 x = 0; x < width; ++x) {
            const quint32 v = s[x];
            out[4 * x] = quint8(v >> 24);
            out[4 * x + 1] = quint8(v >> 16);
            out[4 * x + 2] = quint8(v >> 8);
            out[4 * x + 3] = quint8(v);
        }
    }
}

// Runs of three or more equal bytes are repeated, everything else literal, at most 128 a packet.
qint64 PackBitsRow(const quint8* in, qint32 len, std::vector<quint8>& out)
{
    const size_t start = out.size();
    qint32 i = 0;
    while (i < len) {
        qint32 run = 1;
        while (i + run < len && run < 128 && in[i + run] == in[i])
            ++run;
        if (run >= 3 || (run == 2 && i + run == len)) {
            out.push_back(quint8(257 - run));
            out.push_back(in[i]);
            i += run;
            continue;
        }
        qint32 lit = 0;
        while (i + lit < len && lit < 128) {
            if (i + lit + 2 < len && in[i + lit] == in[i + lit + 1] && in[i + lit] == in[i + lit + 2])
                break;
            ++lit;
        }
        out.push_back(quint8(lit - 1));
        out.insert(out.end(), in + i, in + i + lit);
        i += lit;
    }
    return qint64(out.size() - start);
}

void PredictPsdRow(quint8* row, quint32 width, int depth, std::vector<quint8>& scratch)
{
    if (width < 2 && depth != 32)
        return;
    if (depth == 8) {
        for (quint32 x = width - 1; x > 0; --x)
            row[x] = quint8(row[x] - row[x - 1]);
    } else if (depth == 16) {
        for (quint32 x = width - 1; x > 0; --x) {
            const quint16 v = quint16(row[2 * x] << 8 | row[2 * x + 1]);
            const quint16 p = quint16(row[2 * x - 2] << 8 | row[2 * x - 1]);
            const quint16 d = quint16(v - p);
            row[2 * x] = quint8(d >> 8);
            row[2 * x + 1] = quint8(d);
        }
    } else {
        // Byte planes, most significant first, then one delta over the whole row.
        const size_t n = size_t(width) * 4;
        if (scratch.size() < n)
            scratch.resize(n);
        for (quint32 x = 0; x < width; ++x)
            for (int b = 0; b < 4; ++b)
                scratch[size_t(b) * width + x] = row[4 * size_t(x) + size_t(b)];
        row[0] = scratch[0];
        for (size_t i = 1; i < n; ++i)
            row[i] = quint8(scratch[i] - scratch[i - 1]);
    }
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
