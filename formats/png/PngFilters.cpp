// The unfilter routines of PngFileStruct: one filtered row pulled through the bound codec and
// the PNG filter undone in place against the previous row.
#include "formats/png/detail/PngFileStruct.h"

#include "formats/framework/BaseCodec.h"
#include "formats/png/detail/PngPaeth.h"

#include <cstring>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

// Undoes one filter: raw[0] is the filter type, raw[1..n] the filtered bytes; row holds the
// previous unfiltered row on entry and the new one on return; prior is scratch of n bytes.
void unfilter(quint8* row, const quint8* raw, int n, int d, quint8* prior)
{
    const quint8* x = raw + 1;
    switch (raw[0]) {
    case 1:
        for (int i = 0; i < std::min(d, n); ++i)
            row[i] = x[i];
        for (int i = d; i < n; ++i)
            row[i] = quint8(x[i] + row[i - d]);
        break;
    case 2:
        for (int i = 0; i < n; ++i)
            row[i] = quint8(x[i] + row[i]);
        break;
    case 3:
        for (int i = 0; i < std::min(d, n); ++i)
            row[i] = quint8(x[i] + (row[i] >> 1));
        for (int i = d; i < n; ++i)
            row[i] = quint8(x[i] + ((int(row[i - d]) + int(row[i])) >> 1));
        break;
    case 4:
        // c is the previous row's byte d to the left, overwritten by then: keep a copy
        std::memcpy(prior, row, size_t(n));
        for (int i = 0; i < std::min(d, n); ++i)
            row[i] = quint8(x[i] + Detail::PngPaeth(0, prior[i], 0));
        for (int i = d; i < n; ++i)
            row[i] = quint8(x[i] + Detail::PngPaethSelect(row[i - d], prior[i], prior[i - d]));
        break;
    default:
        // None, and every type above 4, takes the bytes as they are
        std::memcpy(row, x, size_t(n));
        break;
    }
}

}  // namespace

bool PngFileStruct::UnfilterRow(quint8* row, int n)
{
    if (n < 0)
        return false;
    std::vector<quint8>& raw = rowBuffers[0];
    std::vector<quint8>& prior = rowBuffers[1];
    if (raw.size() < size_t(n) + 1)
        raw.resize(size_t(n) + 1);
    if (prior.size() < size_t(n))
        prior.resize(size_t(n));
    if (DecodeBytes(raw.data(), n + 1) < n + 1)
        return false;
    unfilter(row, raw.data(), n, samplesPerPixel, prior.data());
    if (cgbi)
        for (int i = 2; i < n; i += 4)
            std::swap(row[i - 2], row[i]);
    return true;
}

bool PngFileStruct::UnfilterRow16(quint16* row, int n)
{
    if (n < 0)
        return false;
    const int bytes = 2 * n;
    std::vector<quint8>& raw = rowBuffers[0];
    std::vector<quint8>& prior = rowBuffers[1];
    if (raw.size() < size_t(bytes) + 1)
        raw.resize(size_t(bytes) + 1);
    if (prior.size() < size_t(bytes))
        prior.resize(size_t(bytes));
    if (DecodeBytes(raw.data(), bytes + 1) < bytes + 1)
        return false;
    if (IsBigEndian())
        for (int i = 1; i < bytes; i += 2)
            std::swap(raw[size_t(i)], raw[size_t(i + 1)]);
    // an even distance: swapping before unfiltering equals swapping after
    unfilter(reinterpret_cast<quint8*>(row), raw.data(), bytes, 2 * samplesPerPixel, prior.data());
    return true;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
