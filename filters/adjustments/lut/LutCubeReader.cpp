// The .cube grammar: comment lines (header texts, then the preset block), keyword lines before
// the first data row, then rows of three numbers: the 1D curves first, then the grid with red
// varying fastest.
#include "filters/adjustments/lut/LutFiles.h"
#include "filters/adjustments/lut/LutHeader.h"
#include "filters/adjustments/lut/LutTokenizer.h"

#include <QIODevice>

#include <cmath>
#include <limits>

namespace Orvex::Document {

namespace {

constexpr qint64 kMaxLine = kCubeMaxLineBytes;

struct CubeState
{
    LutParams local;
    // header lasts until the first data row, commentList only until the first line that is not a
    // comment. domain is set by TITLE, DOMAIN_MIN or DOMAIN_MAX and selects the branch taken in
    // finish.
    bool header = true, commentList = true, domain = false;
    int size1D = 0, size3D = 0, rows1D = 0, rows3D = 0;
    int line = 0, zeroSizeLine = 0; // the line read, the first that gave a size of 0
    // The index has two meanings: the DOMAIN keywords store one value per channel, while the
    // INPUT_RANGE keywords use 0 for the curves and 1 for the grid. finish reads them according to
    // domain.
    float minimum[3] = {0, 0, 0}, maximum[3] = {1, 1, 1};
    LutPresetReader preset;
};

// Numbers are stored as floats: one beyond the float range would become an infinity that no
// file can hold, so it is refused as a non-finite one is.
bool readNumbers(LUTTokenizer& t, int count, float* out)
{
    for (int i = 0; i < count; ++i) {
        // Read as double so that the range can be tested before the value is narrowed. On failure
        // out may be partly written, which does no harm as the callers then refuse the file.
        double v = 0;
        if (!t.readDouble(v) || !std::isfinite(v) || std::fabs(v) > double(std::numeric_limits<float>::max()))
            return false;
        out[i] = float(v);
    }
    return true;
}

// The value of a size keyword, within what the table takes; 0 says the file has no such part.
bool readSize(LUTTokenizer& t, int low, int high, int& size)
{
    t.skip();
    int n = 0;
    if (!t.readInt(n) || (n != 0 && (n < low || n > high)))
        return false;
    size = n;
    return true;
}

bool endHeader(CubeState& s)
{
    // The sizes are final from here on: the arrays are allocated once, before the first row is
    // stored.
    s.header = false;
    if (s.size1D == 0 && s.size3D == 0)
        return false;
    cLUT_1D3_3D& table = *s.local.table;
    if (s.size1D > 0)
        table.resize1D(s.size1D);
    if (s.size3D > 0)
        table.resize3D(s.size3D);
    return true;
}

bool dataRow(CubeState& s, LUTTokenizer& t)
{
    float v[3];
    if (!readNumbers(t, 3, v))
        return false;
    cLUT_1D3_3D& table = *s.local.table;
    // The curves are filled completely before any row goes to the grid.
    if (s.rows1D < s.size1D) {
        for (int c = 0; c < 3; ++c)
            table.curves[size_t(c)][size_t(s.rows1D)] = v[c];
        ++s.rows1D;
    } else if (s.rows3D < s.size3D * s.size3D * s.size3D) {
        const int n = s.size3D, k = s.rows3D;
        // The file has red fastest but the table has blue fastest, so the row number is split and
        // reassembled. For size 17, row 20 is red 3, green 1, blue 0 and lands at float offset ((3
        // * 17 + 1) * 17 + 0) * 3 = 2652.
        const int r = k % n, g = (k / n) % n, b = k / (n * n);
        float* node = table.grid.values().data() + ((size_t(r) * size_t(n) + size_t(g)) * size_t(n) + size_t(b)) * 3;
        for (int c = 0; c < 3; ++c)
            node[c] = v[c];
        ++s.rows3D;
    }
    // Rows beyond the declared sizes are accepted and dropped.
    return true;
}

// A keyword line in header mode; false on a keyword without its values.
bool keyword(CubeState& s, LUTTokenizer& t, const QByteArray& upper, bool& handled)
{
    handled = true;
    if (upper == "LUT_1D_SIZE" || upper == "LUT_3D_SIZE") {
        const bool curves = upper == "LUT_1D_SIZE";
        // Curves and grid share one check and differ only in the upper limit. A repeated keyword
        // replaces the earlier size.
        int& size = curves ? s.size1D : s.size3D;
        if (!readSize(t, 2, curves ? cLUT_1D3_3D::kMaxCurveSize : cLUT_1D3_3D::kMaxGridSize, size))
            return false;
        if (size == 0 && s.zeroSizeLine == 0)
            s.zeroSizeLine = s.line;
        return true;
    }
    if (upper == "LUT_1D_INPUT_RANGE" || upper == "LUT_3D_INPUT_RANGE") {
        const int c = upper == "LUT_1D_INPUT_RANGE" ? 0 : 1;
        float v[2];
        t.skip();
        if (!readNumbers(t, 2, v))
            return false;
        s.minimum[c] = v[0];
        s.maximum[c] = v[1];
        return true;
    }
    if (upper == "TITLE") {
        s.domain = true;
        QString title = QString::fromUtf8(t.next());
        // The quotes are taken off each end independently, so a title with one quote or none is
        // accepted too. An empty title leaves an earlier one in place.
        if (title.startsWith(QLatin1Char('"')))
            title.remove(0, 1);
        if (title.endsWith(QLatin1Char('"')))
            title.chop(1);
        if (!title.isEmpty())
            s.local.title = title;
        return true;
    }
    if (upper == "DOMAIN_MIN" || upper == "DOMAIN_MAX") {
        s.domain = true;
        t.skip();
        return readNumbers(t, 3, upper == "DOMAIN_MIN" ? s.minimum : s.maximum);
    }
    // Not a keyword: the caller takes the line as the first data row, where a word that is no
    // number is refused.
    handled = false;
    return true;
}

bool dataLine(CubeState& s, const QByteArray& line)
{
    // Even a blank line closes the comment list.
    s.commentList = false;
    LUTTokenizer t(line);
    t.skip();
    if (t.word().isEmpty())
        return true;
    if (s.header) {
        bool handled = false;
        if (!keyword(s, t, t.word().toUpper(), handled))
            return false;
        if (handled)
            return true;
        // The line that ends the header is itself a data row, so control goes on to dataRow with
        // the tokenizer still at its first word.
        if (!endHeader(s))
            return false;
    } else if (t.word()[0] == 'L' || t.word()[0] == 'l') {
        // Size and range keywords cannot follow data, since the arrays are already allocated.
        return false;
    }
    return dataRow(s, t);
}

void commentLine(CubeState& s, const QByteArray& line)
{
    if (!s.header) {
        s.preset.comment(line, s.local.presetData);
        return;
    }
    const QString text = headerCommentText(line);
    // takeHeaderKey stands before the commentList test so that keys are still picked up between
    // keyword lines, where plain comments are no longer kept.
    if (!text.isEmpty() && !takeHeaderKey(text, s.local) && s.commentList)
        s.local.comments.append(text);
}

bool nearUnit(float minimum, float maximum)
{
    return std::fabs(minimum) <= 1e-6f && std::fabs(maximum - 1) <= 1e-6f;
}

// A range as scale and offset mapping it onto 0..1; a range of no width is refused.
bool setRange(std::array<float, 3>& scale, std::array<float, 3>& offset, int c, float minimum, float maximum)
{
    // The second test catches a width so small that its reciprocal overflows. A reversed range
    // passes and gives a negative scale.
    if (!(maximum - minimum != 0.0f) || !std::isfinite(1.0f / (maximum - minimum)))
        return false;
    // For a range of -1 to 3 the scale is 0.25 and the offset 0.25, so -1 maps to 0 and 3 to 1.
    scale[size_t(c)] = 1.0f / (maximum - minimum);
    offset[size_t(c)] = -minimum * scale[size_t(c)];
    return true;
}

bool finish(CubeState& s)
{
    cLUT_1D3_3D& table = *s.local.table;
    // Both parts must be complete; this also refuses a file that declares a size but has no rows.
    if (s.rows1D != s.size1D || s.rows3D != s.size3D * s.size3D * s.size3D)
        return false;
    table.curvesActive = s.size1D > 0;
    table.gridActive = s.size3D > 0;
    if (s.domain) {
        table.kind = 2;
        const bool curves = s.size1D >= 1;
        // enabledParts is a bit set, 1 for the curves and 2 for the grid. In this branch one part
        // is enabled, the curves when the file has both.
        table.enabledParts = curves ? 1 : 2;
        bool unit = true;
        for (int c = 0; c < 3; ++c)
            unit = unit && nearUnit(s.minimum[c], s.maximum[c]);
        // The range flag is set only when some channel's range differs from 0..1; the scales are
        // then set for all three channels, on the enabled part.
        if (!unit) {
            (curves ? table.curveRangeActive : table.gridRangeActive) = true;
            for (int c = 0; c < 3; ++c)
                if (!setRange(curves ? table.curveScale : table.gridScale, curves ? table.curveOffset : table.gridOffset,
                              c, s.minimum[c], s.maximum[c]))
                    return false;
        }
        return true;
    }
    // Without the domain keywords both parts may be enabled together (3), and each has a single
    // range of its own that is applied to all three channels.
    table.kind = 3;
    table.enabledParts = (s.size3D > 0 ? 2 : 0) + (s.size1D > 0 ? 1 : 0);
    if (s.size1D > 0 && !nearUnit(s.minimum[0], s.maximum[0])) {
        table.curveRangeActive = true;
        for (int c = 0; c < 3; ++c)
            if (!setRange(table.curveScale, table.curveOffset, c, s.minimum[0], s.maximum[0]))
                return false;
    }
    if (s.size3D > 0 && !nearUnit(s.minimum[1], s.maximum[1])) {
        table.gridRangeActive = true;
        for (int c = 0; c < 3; ++c)
            if (!setRange(table.gridScale, table.gridOffset, c, s.minimum[1], s.maximum[1]))
                return false;
    }
    return true;
}

QString parseError(int line)
{
    QString text = QStringLiteral("Error parsing file");
    if (line > 0)
        text += QStringLiteral(", line: ") + QString::number(line);
    return text;
}

} // namespace

bool readLUTCube(QIODevice& device, LutParams& params, QString* error)
{
    CubeState s;
    // The name is carried over because params is replaced as a whole on success.
    s.local.name = params.name;
    s.local.table = std::make_shared<cLUT_1D3_3D>();
    s.local.table->kind = 3;
    s.local.table->enabledParts = 0;
    const auto fail = [&](int line) {
        s.local.table->errorText = parseError(line);
        if (error)
            *error = s.local.table->errorText;
        return false;
    };
    if (!device.isOpen() && !device.open(QIODevice::ReadOnly | QIODevice::Text))
        return fail(0);
    int lines = 0;
    while (!device.atEnd()) {
        QByteArray line = device.readLine(kMaxLine + 1);
        if (line.isEmpty())
            continue;
        // Kept in the state as well, so that keyword can note the line on which a size of 0 was
        // given.
        s.line = ++lines;
        if (line.endsWith('\n'))
            line.chop(1);
        if (line.endsWith('\r')) // a CR LF file read without text mode
            line.chop(1);
        if (isCommentLine(line))
            commentLine(s, line);
        else if (!dataLine(s, line))
            return fail(lines);
    }
    // A size of 0 says that the file has no such part; with no other part it is no table.
    if (s.zeroSizeLine > 0 && s.size1D == 0 && s.size3D == 0)
        return fail(s.zeroSizeLine);
    // Errors found only at the end belong to no single line, so 0 is passed and the message has no
    // line number.
    if (lines == 0 || !finish(s))
        return fail(0);
    // Reached only after every check, so a failed read leaves params as they were.
    params = s.local;
    return true;
}

} // namespace Orvex::Document
