// The .cube layout: header comments, the size and range keywords of the table's flavour, the 1D
// rows, the grid rows with red varying fastest, then the preset block. The .3dl layout: header
// comments, a shaper row, the grid rows with blue varying fastest as 12-bit integers, then the
// preset block.
#include "filters/adjustments/lut/LutFiles.h"
#include "filters/adjustments/lut/LutHeader.h"

#include "foundation/AtomicFileWriter.h"

#include <QIODevice>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace Orvex::Document {

namespace {

class LUTLineWriter
{
public:
    explicit LUTLineWriter(QIODevice& device) : device_(device) { buffer_.reserve(300); }
    bool writeLine(const QString& text) { return writeLine(text.toUtf8()); }
    bool writeLine(const QByteArray& bytes)
    {
        buffer_ = bytes;
        buffer_ += '\n';
        const bool ok = device_.write(buffer_) == buffer_.size();
        written_ = written_ || ok;
        return ok;
    }
    bool any() const { return written_; }

private:
    QIODevice& device_;
    QByteArray buffer_;
    bool written_ = false;
};

QString fixed6(float v)
{
    return QString::number(double(v), 'f', 6);
}

// A range end in six significant digits, or as many more as the float the reader takes needs:
// the two ends of a narrow range would otherwise be written as one number, a range refused.
QString rangeNumber(double v)
{
    QString text;
    for (int digits = 6; digits <= 9; ++digits) {
        text = QString::asprintf("%.*g", digits, v);
        if (text.toFloat() == float(v))
            break;
    }
    return text;
}

// The input range of a part as written, snapped to 0 and 1 within 1e-5; false for a range no
// file can hold (a scale of 0 or a number that is not finite), which the reader would refuse.
bool rangeOf(float scale, float offset, double& minimum, double& maximum)
{
    const double low = -double(offset) / double(scale);
    minimum = std::fabs(low) <= 1e-5 ? 0 : low;
    maximum = 1 / double(scale) + low;
    if (std::fabs(maximum - 1) <= 1e-5)
        maximum = 1;
    return std::isfinite(minimum) && std::isfinite(maximum) && minimum != maximum;
}

// The range that a part applies: an inactive one maps 0..1 whatever numbers it carries.
struct PartRange
{
    std::array<float, 3> scale{1, 1, 1}, offset{0, 0, 0};
};

PartRange appliedRange(bool active, const std::array<float, 3>& scale, const std::array<float, 3>& offset)
{
    return active ? PartRange{scale, offset} : PartRange{};
}

// The largest length of at most limit bytes that ends on a character boundary of utf8.
int utf8Cut(const QByteArray& utf8, int limit)
{
    if (utf8.size() <= limit)
        return utf8.size();
    int cut = std::max(limit, 0);
    while (cut > 0 && (uchar(utf8[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

// A header line of the text after its keyword, the text cut so that the line stays within what
// the reader takes (a text read in another encoding can grow threefold as UTF-8).
bool writeHeaderLine(LUTLineWriter& w, const QString& keyword, const QString& text, int maxLine,
                     const QString& end = QString())
{
    const QByteArray head = keyword.toUtf8(), tail = end.toUtf8();
    const QByteArray body = text.toUtf8();
    return w.writeLine(head + body.left(utf8Cut(body, maxLine - head.size() - tail.size())) + tail);
}

// Each comment in lines of fewer than 250 bytes, cut at the last blank before the limit (else
// before the character that crosses it).
bool writeComment(LUTLineWriter& w, const QString& comment)
{
    QByteArray rest = comment.toUtf8();
    while (rest.size() >= 250) {
        const int blank = rest.lastIndexOf(' ', 249);
        const int cut = blank >= 0 ? blank : std::max(utf8Cut(rest, 249), 1);
        if (!w.writeLine("#" + rest.left(cut)))
            return false;
        rest = rest.mid(blank >= 0 ? cut + 1 : cut);
    }
    return w.writeLine("#" + rest);
}

bool writeRanges(LUTLineWriter& w, const char* keyword, float scale, float offset)
{
    double minimum = 0, maximum = 1;
    if (!rangeOf(scale, offset, minimum, maximum))
        return false;
    if (minimum == 0 && maximum == 1)
        return true;
    return w.writeLine(QString::fromLatin1(keyword) + QLatin1Char(' ') + rangeNumber(minimum) + QLatin1Char(' ') +
                       rangeNumber(maximum));
}

bool writeDomain(LUTLineWriter& w, const PartRange& range)
{
    double minimum[3], maximum[3];
    bool unit = true;
    for (int c = 0; c < 3; ++c) {
        if (!rangeOf(range.scale[size_t(c)], range.offset[size_t(c)], minimum[c], maximum[c]))
            return false;
        unit = unit && minimum[c] == 0 && maximum[c] == 1;
    }
    if (unit)
        return true;
    return w.writeLine(QStringLiteral("DOMAIN_MIN %1 %2 %3")
                           .arg(rangeNumber(minimum[0]), rangeNumber(minimum[1]), rangeNumber(minimum[2]))) &&
           w.writeLine(QStringLiteral("DOMAIN_MAX %1 %2 %3")
                           .arg(rangeNumber(maximum[0]), rangeNumber(maximum[1]), rangeNumber(maximum[2])));
}

bool writeHeader(LUTLineWriter& w, const LutParams& p, const cLUT_1D3_3D& t)
{
    const QString title = p.title.simplified();
    if (t.kind != 2 && !title.isEmpty() && !writeHeaderLine(w, QStringLiteral("#Title: "), title, kCubeMaxLineBytes))
        return false;
    for (const QString& c : p.comments)
        if (!c.isEmpty() && !writeComment(w, c))
            return false;
    const QString copyright = p.copyright.simplified(), createdBy = p.createdBy.simplified();
    if (!copyright.isEmpty() && !writeHeaderLine(w, QStringLiteral("#Copyright: "), copyright, kCubeMaxLineBytes))
        return false;
    return createdBy.isEmpty() || writeHeaderLine(w, QStringLiteral("#Created by: "), createdBy, kCubeMaxLineBytes);
}

bool writeRows(LUTLineWriter& w, const cLUT_1D3_3D& t, int curves, int grid)
{
    if (curves) {
        if (!w.writeLine(QString()) || !w.writeLine(QStringLiteral("#1D data section")))
            return false;
        for (size_t j = 0; j < size_t(curves); ++j)
            if (!w.writeLine(fixed6(t.curves[0][j]) + QLatin1Char(' ') + fixed6(t.curves[1][j]) + QLatin1Char(' ') +
                             fixed6(t.curves[2][j])))
                return false;
    }
    if (grid) {
        if (!w.writeLine(QString()) || !w.writeLine(QStringLiteral("#3D data section")))
            return false;
        const float* v = t.grid.values().data();
        const size_t n = size_t(grid);
        for (size_t b = 0; b < n; ++b)
            for (size_t g = 0; g < n; ++g)
                for (size_t r = 0; r < n; ++r) {
                    const float* node = v + ((r * n + g) * n + b) * 3;
                    if (!w.writeLine(fixed6(node[0]) + QLatin1Char(' ') + fixed6(node[1]) + QLatin1Char(' ') +
                                     fixed6(node[2])))
                        return false;
                }
    }
    return true;
}

} // namespace

bool writeLutPresetBlock(QIODevice& device, const QByteArray& presetData)
{
    if (presetData.isEmpty())
        return true;
    LUTLineWriter w(device);
    const int k = int((presetData.size() + 79) / 80);
    if (!w.writeLine(QString()) ||
        !w.writeLine(QStringLiteral("#%1: %2 = %3, %4 = %5")
                         .arg(QLatin1String(kLutPresetMarker), QStringLiteral("Format"), QStringLiteral("JSON"),
                              QStringLiteral("Lines"), QString::number(k))))
        return false;
    for (int i = 0; i < k; ++i)
        if (!w.writeLine("#" + presetData.mid(80 * i, 80) + "#"))
            return false;
    return true;
}

bool writeLUTCube(QIODevice& device, const LutParams& p)
{
    if (!p.table)
        return false;
    const cLUT_1D3_3D& t = *p.table;
    const int L = t.curvesActive ? t.curveSize : 0;
    const int N = t.gridActive ? t.grid.geometry().size : 0;
    const int curves = L >= 2 && (t.enabledParts & 1) && t.curves[0].size() >= size_t(L) ? L : 0;
    const int grid = N >= 2 && (t.enabledParts & 2) ? N : 0;
    LUTLineWriter w(device);
    if (!writeHeader(w, p, t))
        return false;
    if ((!curves && !grid) || (t.kind == 2 && curves && grid))
        return false;
    const PartRange curveRange = appliedRange(t.curveRangeActive, t.curveScale, t.curveOffset);
    const PartRange gridRange = appliedRange(t.gridRangeActive, t.gridScale, t.gridOffset);
    if (t.kind == 2) {
        const QString title = p.title.simplified();
        if (!title.isEmpty() &&
            !writeHeaderLine(w, QStringLiteral("TITLE \""), title, kCubeMaxLineBytes, QStringLiteral("\"")))
            return false;
        if (w.any() && !w.writeLine(QString()))
            return false;
        if (!w.writeLine(curves ? QStringLiteral("LUT_1D_SIZE %1").arg(curves) : QStringLiteral("LUT_3D_SIZE %1").arg(grid)))
            return false;
        if (!writeDomain(w, curves ? curveRange : gridRange))
            return false;
    } else {
        if (w.any() && !w.writeLine(QString()))
            return false;
        if (curves && (!w.writeLine(QStringLiteral("LUT_1D_SIZE %1").arg(curves)) ||
                       !writeRanges(w, "LUT_1D_INPUT_RANGE", curveRange.scale[0], curveRange.offset[0])))
            return false;
        if (grid && (!w.writeLine(QStringLiteral("LUT_3D_SIZE %1").arg(grid)) ||
                     !writeRanges(w, "LUT_3D_INPUT_RANGE", gridRange.scale[0], gridRange.offset[0])))
            return false;
    }
    return writeRows(w, t, curves, grid) && writeLutPresetBlock(device, p.presetData);
}

bool writeLUT3dl(QIODevice& device, const LutParams& p)
{
    if (!p.table)
        return false;
    const cLUT_1D3_3D& t = *p.table;
    const int L = t.curvesActive ? t.curveSize : 0;
    const int N = t.gridActive ? t.grid.geometry().size : 0;
    const int curves = L >= 2 && (t.enabledParts & 1) && t.curves[0].size() >= size_t(L) ? L : 0;
    const int grid = N >= 2 && (t.enabledParts & 2) ? N : 0;
    LUTLineWriter w(device);
    const QString title = p.title.simplified();
    if (!title.isEmpty() && !writeHeaderLine(w, QStringLiteral("#Title: "), title, k3dlMaxLineBytes))
        return false;
    for (const QString& c : p.comments)
        if (!c.isEmpty() && !writeHeaderLine(w, QStringLiteral("#"), c, k3dlMaxLineBytes))
            return false;
    const QString copyright = p.copyright.simplified(), createdBy = p.createdBy.simplified();
    if (!copyright.isEmpty() && !writeHeaderLine(w, QStringLiteral("#Copyright: "), copyright, k3dlMaxLineBytes))
        return false;
    if (!createdBy.isEmpty() && !writeHeaderLine(w, QStringLiteral("#Created by: "), createdBy, k3dlMaxLineBytes))
        return false;
    if (w.any() && !w.writeLine(QString()))
        return false;
    if (!curves && !grid)
        return false;
    const int c = std::max(curves ? curves : grid, 5);
    const int scale = std::max((1 << bitDepthForMaximum(c)) - 1, 1023);
    const auto integer = [](float v, int top) {
        return QString::number(int(float(top) * std::min(1.0f, std::max(0.0f, v)) + 0.5f));
    };
    QStringList shaper;
    for (int i = 0; i < c; ++i) {
        const float x = float(i) / float(c - 1);
        const float v = t.curvesActive && t.curveSize == c ? t.curves[0][size_t(i)]
                        : curves                           ? cLUT_1D3_3D::curveValue(t.curveSize, x, t.curves[0])
                                                           : x;
        shaper.append(integer(v, scale));
    }
    if (!w.writeLine(shaper.join(QLatin1Char(' '))) || !w.writeLine(QString()))
        return false;
    if (grid) {
        const std::vector<float>& v = t.grid.values();
        for (size_t i = 0; i < v.size(); i += 3)
            if (!w.writeLine(integer(v[i], 4095) + QLatin1Char(' ') + integer(v[i + 1], 4095) + QLatin1Char(' ') +
                             integer(v[i + 2], 4095)))
                return false;
    } else {
        for (int r = 0; r < 2; ++r)
            for (int g = 0; g < 2; ++g)
                for (int b = 0; b < 2; ++b)
                    if (!w.writeLine(QStringLiteral("%1 %2 %3").arg(r * 4095).arg(g * 4095).arg(b * 4095)))
                        return false;
    }
    return writeLutPresetBlock(device, p.presetData);
}

bool writeLUTFile(const LutParams& params, const QString& path)
{
    // A suffix without a writer makes no file (rather than an empty one reported as written).
    const bool cube = path.endsWith(QLatin1String(".cube"), Qt::CaseInsensitive);
    if (!cube && !path.endsWith(QLatin1String(".3dl"), Qt::CaseInsensitive))
        return false;
    // Through "<target>.tmp": a read-only target is refused rather than replaced, and the target
    // changes only when the whole table is on disk.
    AtomicFileWriter writer(path);
    QFile* file = writer.prepare() ? writer.file() : nullptr;
    if (file)
        file->setTextModeEnabled(true); // line ends as the platform writes them
    if (!file || !(cube ? writeLUTCube(*file, params) : writeLUT3dl(*file, params))) {
        writer.discard();
        return false;
    }
    return writer.commit();
}

} // namespace Orvex::Document
