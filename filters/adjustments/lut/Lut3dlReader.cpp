// The .3dl grammar: header comments up to the first data line, an optional shaper row of four or
// more integers, then rows of three integers filling the grid with blue varying fastest. The
// bit depth of each value set follows from its largest value.
#include "filters/adjustments/lut/LutFiles.h"
#include "filters/adjustments/lut/LutHeader.h"
#include "filters/adjustments/lut/LutTokenizer.h"

#include <QIODevice>

#include <algorithm>
#include <cmath>

namespace Orvex::Document {

namespace {

constexpr qint64 kMaxLine = k3dlMaxLineBytes;

// Everything is gathered here, so the caller's params stay unchanged until the whole file has been
// accepted.
struct DlState
{
    LutParams local;
    bool header = true;
    QString firstLineComment;
    LutPresetReader preset;
    std::vector<int> shaper;
    std::vector<int> grid;
    int gridMax = 0;
    bool hasShaper = false;
};

QString errorText(int line)
{
    QString text = QStringLiteral("Error parsing file");
    if (line > 0)
        text += QStringLiteral(", line: ") + QString::number(line);
    return text;
}

bool dataLine(DlState& s, const QByteArray& line)
{
    // The first line that is not a comment ends the header; the first line's comment becomes the
    // title only if the title is still empty by then.
    s.header = false;
    if (s.local.title.isEmpty())
        s.local.title = s.firstLineComment.trimmed();
    LUTTokenizer t(line);
    t.skip();
    if (t.word().isEmpty())
        return true;
    const QByteArray upper = t.word().toUpper();
    if (upper == "3DMESH" || upper == "MESH" || upper == "GAMMA" || upper.startsWith("LUT"))
        return true;
    std::vector<int> values;
    int v = 0;
    while (t.readInt(v))
        values.push_back(v);
    // A row of four or more integers is the shaper and may come once. A grid row has exactly
    // three, so shorter rows are refused.
    if (values.size() >= 4) {
        if (s.hasShaper)
            return false;
        s.hasShaper = true;
        s.shaper = std::move(values);
        return true;
    }
    if (values.size() != 3)
        return false;
    // The largest grid the table takes: refused before it is stored.
    constexpr size_t kMaxRows = size_t(cLUT_1D3_3D::kMaxGridSize) * cLUT_1D3_3D::kMaxGridSize * cLUT_1D3_3D::kMaxGridSize;
    if (s.grid.size() / 3 >= kMaxRows)
        return false;
    for (int g : values) {
        s.grid.push_back(g);
        s.gridMax = std::max(s.gridMax, g);
    }
    return true;
}

bool finishShaper(DlState& s)
{
    const int k = int(s.shaper.size());
    if (k > cLUT_1D3_3D::kMaxCurveSize)
        return false;
    int m = 0;
    for (int v : s.shaper)
        m = std::max(m, v);
    // Negative values do not raise m. A maximum below 128 is refused, the same limit as in
    // finishGrid.
    if (m < 128)
        return false;
    const float scale = float((1 << bitDepthForMaximum(m)) - 1);
    cLUT_1D3_3D& table = *s.local.table;
    table.resize1D(k);
    for (size_t i = 0; i < size_t(k); ++i)
        table.curves[0][i] = table.curves[1][i] = table.curves[2][i] = float(s.shaper[i]) / scale;
    // Only a shaper more than one code step off the straight ramp switches the curves on. At scale
    // 1023 the row 0 341 682 1023 is the ramp itself; with 400 as its second value the curves
    // become active. k is at least 4 here, so k - 1 is not zero.
    for (int i = 0; i < k && !table.curvesActive; ++i)
        table.curvesActive = std::fabs(float(i) / float(k - 1) - float(s.shaper[size_t(i)]) / scale) > 1 / scale;
    return true;
}

bool finishGrid(DlState& s)
{
    if (s.gridMax <= 127)
        return false;
    const float scale = float((1 << bitDepthForMaximum(s.gridMax)) - 1);
    const size_t e = s.grid.size() / 3;
    // The rounded cube root is only a candidate, confirmed by multiplying back: 4913 rows give 17,
    // while 4912 also round to 17 and are refused.
    const int k = int(std::lround(std::pow(float(e), 0.33333334f)));
    if (k < 2 || size_t(k) * size_t(k) * size_t(k) != e)
        return false;
    cLUT_1D3_3D& table = *s.local.table;
    table.resize3D(k);
    // The file's order, blue fastest, is also the table's, so the values are copied straight
    // across.
    std::vector<float>& v = table.grid.values();
    for (size_t i = 0; i < s.grid.size(); ++i)
        v[i] = float(s.grid[i]) / scale;
    table.gridActive = true;
    return true;
}

} // namespace

int bitDepthForMaximum(int m)
{
    if (m < 0)
        return -1;
    // Each depth takes maxima up to about twice its range, 511 for 8 bits and 2047 for 10, so a
    // set peaking at 1000 counts as 10 bits and is divided by 1023. Maxima from 8192 up all give
    // 16.
    for (int d : {8, 10, 12, 14, 16})
        if (int64_t(m) <= (int64_t(1) << (d + 1)) - 1)
            return d == 14 ? 16 : d;
    return 16;
}

bool readLUT3dl(QIODevice& device, LutParams& params, QString* error)
{
    DlState s;
    s.local.name = params.name;
    s.local.table = std::make_shared<cLUT_1D3_3D>();
    const auto fail = [&](int line) {
        s.local.table->errorText = errorText(line);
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
        ++lines;
        if (line.endsWith('\n'))
            line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);
        if (!isCommentLine(line)) {
            if (!dataLine(s, line))
                return fail(lines);
        } else if (!s.header) {
            s.preset.comment(line, s.local.presetData);
        } else {
            const QString text = headerCommentText(line);
            // A recognised key is consumed first. Of the remaining texts, the first line's is held
            // back as a possible title and the others are kept as comments.
            if (!text.isEmpty() && !takeHeaderKey(text, s.local)) {
                if (lines == 1)
                    s.firstLineComment = text;
                else
                    s.local.comments.append(text);
            }
        }
    }
    // A shaper alone or a grid alone is enough.
    if (lines == 0 || (!s.hasShaper && s.grid.empty()))
        return fail(0);
    if (s.hasShaper && !finishShaper(s))
        return fail(0);
    if (!s.grid.empty() && !finishGrid(s))
        return fail(0);
    params = s.local;
    return true;
}

} // namespace Orvex::Document
