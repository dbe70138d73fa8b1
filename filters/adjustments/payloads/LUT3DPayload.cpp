// 3D LUT: the name (wide string), the interpolation (uint8, 1 trilinear), then the table the
// adjustment applies so that the document renders without the LUT file: a uint8 flag, and with it
// the kind, the enabled parts, the curve part (size, active and range flags, scale and offset
// triples, three curves) and the grid part (points per axis, flags, scale and offset, 3 x N^3
// floats). Sizes beyond what a table takes, or beyond what the block holds, drop the table before
// anything is allocated; so does an entry that is no finite number (it would draw black). A table
// read is registered under its name when the library lacks it.
#include "filters/adjustments/Adjustment_LUT3D.h"
#include "filters/adjustments/lut/LutLibrary.h"
#include "filters/adjustments/payloads/AdjustmentPayloads.h"

namespace Orvex::Document::Payloads {

namespace {

void readTriple(BlockFileStruct& v, std::array<float, 3>& t, float fallback)
{
    for (float& x : t)
        x = within(v.ReadFloat(), -1e6f, 1e6f, fallback);
}

qint64 writeTriple(BaseReadWrite& s, const std::array<float, 3>& t)
{
    return s.WriteFloat(t[0]) + s.WriteFloat(t[1]) + s.WriteFloat(t[2]);
}

bool readFloats(BlockFileStruct& v, std::vector<float>& out, qint64 count)
{
    if (v.Remaining() < count * 4)
        return false;
    out.resize(size_t(count));
    bool finite = true;
    for (float& x : out) {
        x = v.ReadFloat();
        finite = finite && std::isfinite(x);
    }
    return finite;
}

std::shared_ptr<cLUT_1D3_3D> readTable(BlockFileStruct& v)
{
    auto t = std::make_shared<cLUT_1D3_3D>();
    t->kind = qint32(v.ReadU32());
    t->enabledParts = qint32(v.ReadU32()) & 3;
    const qint32 curveSize = qint32(v.ReadU32());
    t->curvesActive = v.ReadU8() != 0;
    t->curveRangeActive = v.ReadU8() != 0;
    readTriple(v, t->curveScale, 1);
    readTriple(v, t->curveOffset, 0);
    if (curveSize < 0 || curveSize > cLUT_1D3_3D::kMaxCurveSize)
        return nullptr;
    t->curveSize = curveSize;
    for (auto& curve : t->curves)
        if (!readFloats(v, curve, curveSize))
            return nullptr;
    const qint32 n = qint32(v.ReadU32());
    t->gridActive = v.ReadU8() != 0;
    t->gridRangeActive = v.ReadU8() != 0;
    readTriple(v, t->gridScale, 1);
    readTriple(v, t->gridOffset, 0);
    if (n < 0 || n > cLUT_1D3_3D::kMaxGridSize || v.Remaining() < qint64(n) * n * n * 12)
        return nullptr;
    if (n > 0) {
        t->grid = Lut3D(n, 3, 3);
        bool finite = true;
        for (float& x : t->grid.values()) {
            x = v.ReadFloat();
            finite = finite && std::isfinite(x);
        }
        if (!finite)
            return nullptr;
    }
    return t;
}

qint64 writeTable(BaseReadWrite& s, const cLUT_1D3_3D& t)
{
    qint64 n = s.WriteU32(quint32(t.kind)) + s.WriteU32(quint32(t.enabledParts));
    const qint32 size = qint32(t.curves[0].size());
    n += s.WriteU32(quint32(size)) + s.WriteU8(t.curvesActive) + s.WriteU8(t.curveRangeActive);
    n += writeTriple(s, t.curveScale) + writeTriple(s, t.curveOffset);
    for (const auto& curve : t.curves)
        for (qint32 i = 0; i < size; ++i)
            n += s.WriteFloat(i < qint32(curve.size()) ? curve[size_t(i)] : 0.0f);
    n += s.WriteU32(quint32(t.grid.geometry().size)) + s.WriteU8(t.gridActive) + s.WriteU8(t.gridRangeActive);
    n += writeTriple(s, t.gridScale) + writeTriple(s, t.gridOffset);
    for (float x : t.grid.values())
        n += s.WriteFloat(x);
    return n;
}

} // namespace

void readLUT3D(BlockFileStruct& v, Adjustment& a)
{
    auto& lut = static_cast<Adjustment_LUT3D&>(a);
    lut.params = LutParams();
    lut.params.name = FileFormat::ReadWideString(v);
    lut.params.trilinear = v.ReadU8() == 1;
    if (v.Remaining() < 1 || v.ReadU8() == 0)
        return;
    lut.params.table = readTable(v);
    if (lut.params.table && isLutFileName(lut.params.name))
        LUTLibrary::instance().addIfAbsent(lut.params);
}

qint64 writeLUT3D(BaseReadWrite& s, const Adjustment& a)
{
    const auto& lut = static_cast<const Adjustment_LUT3D&>(a);
    qint64 n = FileFormat::WriteWideString(s, lut.params.name) + s.WriteU8(lut.params.trilinear ? 1 : 0);
    const std::shared_ptr<const cLUT_1D3_3D> table = lut.table();
    n += s.WriteU8(table ? 1 : 0);
    if (table)
        n += writeTable(s, *table);
    return n;
}

} // namespace Orvex::Document::Payloads
