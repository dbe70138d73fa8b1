/*
 * Turns an effect contour, a curve of points each flagged smooth or corner, into a table of 256
 * floats, and moves such curves between presets, settings and a combo box. A contour gets its
 * points from the built-in preset table, another contour or a settings group. The table builder
 * smooths the whole curve first, then overwrites the stretches between corner points, and falls
 * back to a straight ramp when the curve is the identity or has too few points. Presets are
 * addressed by their position in the table, which the combo box stores as item data, while the
 * name is what gets saved.
 */
#include "filters/effects/EffectContour.h"

#include "filters/adjustments/curves/CurvesLUT.h"
#include "filters/adjustments/detail/SettingsValues.h"
#include "foundation/SettingsGroup.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QIcon>
#include <QStringList>

#include <cmath>

namespace Orvex::Document {

namespace {

struct Preset
{
    // Untranslated: it is stored as the contour's name and compared by contourPresetIndex, and is
    // translated only for display.
    const char* name;
    std::vector<EffectContour::Point> points;
    // Each index must be below the size of points, since loadPreset writes the flags through it
    // unchecked.
    std::vector<int> corners;  // indices of corner points
};

// Built once, on the first call. The order is a contract: indices 0 to 11 are combo box data, 0 is
// the fallback of loadPreset, and the loops and range checks below use the literal 12.
const std::vector<Preset>& presets()
{
    static const std::vector<Preset> table = {
        {"Linear", {{0, 0}, {1, 1}}, {}},
        {"Cone", {{0, 0}, {0.51f, 1}, {1, 0}}, {}},
        {"Cone - Inverted", {{0, 1}, {0.5f, 0}, {1, 1}}, {}},
        {"Cove - Deep", {{0, 0.25f}, {0.37f, 0.29f}, {0.59f, 0.45f}, {0.7f, 0.7f}, {0.75f, 1}}, {1}},
        {"Cove - Shallow", {{0, 0}, {0.02f, 0.49f}, {0.31f, 0.7f}, {0.51f, 1}}, {1}},
        {"Gaussian",
         {{0, 0}, {0.13f, 0.03f}, {0.25f, 0.15f}, {0.38f, 0.4f}, {0.5f, 0.65f}, {0.62f, 0.82f}, {0.75f, 0.92f},
          {0.87f, 0.97f}, {1, 1}},
         {}},
        {"Half Round", {{0, 0}, {0.11f, 0.28f}, {0.34f, 0.65f}, {0.76f, 0.94f}, {1, 1}}, {}},
        {"Ring",
         {{0, 0}, {0.13f, 0.43f}, {0.25f, 0.93f}, {0.38f, 0.94f}, {0.5f, 0.54f}, {0.62f, 0.13f}, {0.75f, 0.02f},
          {0.87f, 0.39f}, {1, 1}},
         {}},
        {"Ring - Double",
         {{0, 0}, {0.13f, 0.29f}, {0.25f, 0.86f}, {0.38f, 0.73f}, {0.5f, 0}, {0.62f, 0.69f}, {0.75f, 0.79f},
          {0.87f, 0.01f}, {1, 1}},
         {}},
        {"Rolling Slope - Descending", {{0, 1}, {0.21f, 0.39f}, {0.38f, 0.42f}, {0.7f, 0.6f}, {1, 0}}, {}},
        {"Rounded Steps",
         {{0, 0}, {0.06f, 0.14f}, {0.25f, 0.25f}, {0.33f, 0.42f}, {0.5f, 0.49f}, {0.57f, 0.66f}, {0.75f, 0.75f},
          {0.87f, 0.88f}, {1, 0.76f}},
         {2, 4, 6}},
        {"Sawtooth 1", {{0, 0}, {0.25f, 0.5f}, {0.5f, 0}, {0.75f, 0.5f}, {1, 0}}, {1, 2, 3}},
    };
    return table;
}

// Held to the int range first: damaged points read from settings convert without overflow.
int roundHalfAway(float v)
{
    // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
    const float r = v < 0 ? v - 0.5f : v + 0.5f;
    // 2147483520 is the largest float below 2^31, so the cast cannot overflow. NaN fails r == r
    // and gives 0.
    return r >= 2147483520.0f ? 2147483520 : (r <= -2147483520.0f ? -2147483520 : (r == r ? int(r) : 0));
}

bool within(float a, float b)
{
    return std::fabs(a - b) <= 1e-6f;
}

// The smooth curve through points sampled into 256 entries (the curves adjustment's points
// fill; the linear contour's two points give the identity).
std::vector<float> curveTable(const std::vector<EffectContour::Point>& points)
{
    Adjustment_Curves::sCurve c;
    c.splineMode = true;
    for (const EffectContour::Point& p : points)
        c.points.push_back({p.x, p.y});
    DataStorage::CurvesLUT<float> lut(c);
    lut.fillFromPoints(256);
    std::vector<float> t = std::move(lut.table);
    // Callers index all 256 entries, so a shorter table is padded with its last value.
    t.resize(256, t.empty() ? 0.0f : t.back());
    return t;
}

bool twoPointIdentity(const std::vector<EffectContour::Point>& p)
{
    return p.size() == 2 && within(p[0].x, 0) && within(p[0].y, 0) && within(p[1].x, 1) && within(p[1].y, 1);
}

// Curves cut at corner points: each piece is smoothed on its own over its own entries.
void applyCornerPieces(const EffectContour& c, std::vector<float>& T)
{
    // Points without a flag are left out, so both arrays can be indexed up to n.
    const size_t n = std::min(c.smooth.size(), c.points.size());
    if (n < 3)
        return;
    bool corner = false;
    for (size_t i = 1; i + 1 < n; ++i)
        corner = corner || !c.smooth[i];
    if (!corner)
        return;
    if (T.empty())
        T = curveTable(c.points);
    std::vector<std::pair<size_t, size_t>> pieces;
    size_t start = 0;
    for (size_t i = 1; i < n; ++i)
        if (!c.smooth[i]) {
            // A corner ends one piece and starts the next, so neighbouring pieces share that
            // point.
            pieces.emplace_back(start, i);
            start = i;
        }
    pieces.emplace_back(start, n - 1);
    for (const auto& [a, b] : pieces) {
        // Table entries come from x: in Sawtooth 1 the first piece runs from x 0 to 0.25, and
        // 63.75 rounds to 64, so it covers entries 0 to 64. The clamps keep the writes inside the
        // table, and a piece without width is skipped, which also avoids dividing by zero below.
        const int v = std::max(0, roundHalfAway(c.points[a].x * 255.0f));
        const int w = std::min(255, roundHalfAway(c.points[b].x * 255.0f));
        if (b <= a || v >= w)
            continue;
        const EffectContour::Point pa = c.points[a], pb = c.points[b];
        if (b - a == 1) {
            // Two points make a straight line. In that first Sawtooth 1 piece y goes from 0 to
            // 0.5, so entry 32 gets 32 * 0.5 / 64 = 0.25.
            for (int j = v; j <= w; ++j)
                T[size_t(j)] = pa.y + (float(j - v) * (pb.y - pa.y)) / float(w - v);
        } else {
            const std::vector<EffectContour::Point> part(c.points.begin() + long(a), c.points.begin() + long(b) + 1);
            const std::vector<float> piece = curveTable(part);
            // The piece was sampled over the full 0 to 1 range of x, so its entries line up with T
            // and are copied without shifting.
            for (int j = v; j <= w; ++j)
                T[size_t(j)] = piece[size_t(j)];
        }
    }
}

} // namespace

bool EffectContour::operator==(const EffectContour& o) const
{
    if (antialias != o.antialias || noise != o.noise || name != o.name || points.size() != o.points.size())
        return false;
    for (size_t i = 0; i < points.size(); ++i)
        if (!(points[i].x == o.points[i].x) || !(points[i].y == o.points[i].y))
            return false;
    for (size_t i = 0; i < points.size(); ++i) {
        // A missing flag counts as a corner here, so arrays of different length can still be
        // equal.
        const unsigned char a = i < smooth.size() ? smooth[i] : 0, b = i < o.smooth.size() ? o.smooth[i] : 0;
        if ((a != 0) != (b != 0))
            return false;
    }
    return true;
}

// Stricter than twoPointIdentity in comparing exactly, but wider in accepting inner points on the
// diagonal. Fewer than two points count as linear.
bool IsLinearContour(const EffectContour& c)
{
    const auto& points = c.points;
    if (points.size() < 2)
        return true;
    if (!(points.front().x == 0.0f && points.front().y == 0.0f && points.back().x == 1.0f && points.back().y == 1.0f))
        return false;
    for (size_t i = 1; i + 1 < points.size(); ++i)
        if (!(points[i].x == points[i].y))
            return false;
    return true;
}

bool HasCornerPoint(const EffectContour& c)
{
    for (size_t i = 1; i + 1 < c.points.size() && i < c.smooth.size(); ++i)
        if (!c.smooth[i])
            return true;
    return false;
}

bool EffectContour::isLinear() const
{
    return IsLinearContour(*this);
}

bool EffectContour::hasCorners() const
{
    return HasCornerPoint(*this);
}

// Antialias and noise keep their values; an index outside 0 to 11 loads Linear.
void EffectContour::loadPreset(int index)
{
    const Preset& p = presets()[size_t(index >= 0 && index < 12 ? index : 0)];
    name = QString::fromLatin1(p.name);
    points = p.points;
    smooth.assign(points.size(), 1);
    for (int k : p.corners)
        smooth[size_t(k)] = 0;
}

void EffectContour::assignCurve(const EffectContour& other)
{
    name = other.name;
    points = other.points;
    smooth = other.smooth;
}

void EffectContour::save(SettingsGroupRW& group) const
{
    SettingsGroupRW g(group, QStringLiteral("Contour"));
    g.setValue(QStringLiteral("Name"), name);
    g.setValue(QStringLiteral("Antialias"), antialias);
    g.setValue(QStringLiteral("Noise"), noise);
    QStringList list;
    // Points are stored as whole hundredths, so finer positions are lost: x 0.37, y 0.29 at a
    // corner becomes "37/29/false".
    for (size_t i = 0; i < points.size(); ++i)
        list << QStringLiteral("%1/%2/%3")
                    .arg(roundHalfAway(points[i].x * 100.0f))
                    .arg(roundHalfAway(points[i].y * 100.0f))
                    .arg(i < smooth.size() && smooth[i] ? QStringLiteral("true") : QStringLiteral("false"));
    g.setValue(QStringLiteral("Points"), list);
}

void EffectContour::load(const SettingsGroupRO& group)
{
    const SettingsGroupRO g(group, QStringLiteral("Contour"));
    name = g.value(QStringLiteral("Name"), QStringLiteral("Linear")).toString();
    antialias = g.value(QStringLiteral("Antialias"), false).toBool();
    noise = detail::readStoredInt(g, QStringLiteral("Noise"), 0);
    const QStringList list = g.value(QStringLiteral("Points"), QStringList()).toStringList();
    // With fewer than two stored points the present curve stays, although name, antialias and
    // noise were already replaced.
    if (list.size() < 2)
        return;
    points.resize(size_t(list.size()));
    smooth.resize(size_t(list.size()), 0);
    for (int i = 0; i < list.size(); ++i) {
        const QStringList parts = list[i].split(QLatin1Char('/'));
        if (parts.size() != 3)
            continue;
        points[size_t(i)] = {float(parts[0].toInt()) / 100.0f, float(parts[1].toInt()) / 100.0f};
        smooth[size_t(i)] = parts[2] == QLatin1String("true");
    }
}

QString contourPresetName(int index)
{
    if (index < 0 || index >= 12)
        return QStringLiteral("Custom");
    return QString::fromLatin1(presets()[size_t(index)].name);
}

// The second part of a name split at "=" is the base, so "a=Ring=b" gives "Ring". With that part
// empty, the whole name is returned.
QString contourBaseName(const QString& name)
{
    if (!name.contains(QLatin1Char('=')))
        return name;
    const QStringList parts = name.split(QLatin1Char('='));
    return parts.size() >= 2 && !parts[1].isEmpty() ? parts[1] : name;
}

// Returns -1 for an unknown name, the same value the Custom item carries in the combo box.
int contourPresetIndex(const QString& name)
{
    const QString base = contourBaseName(name);
    for (int i = 0; i < 12; ++i)
        if (base == QLatin1String(presets()[size_t(i)].name))
            return i;
    return -1;
}

void fillContourCombo(QComboBox& combo)
{
    combo.clear();
    combo.addItem(QIcon(), QCoreApplication::translate("EffectsContour", "Custom"), -1);
    // The separator takes row 1, so preset i sits at row i + 2; select by item data, not by row.
    combo.insertSeparator(1);
    for (int i = 0; i < 12; ++i)
        combo.addItem(QIcon(), QCoreApplication::translate("EffectsContour", presets()[size_t(i)].name), i);
}

std::vector<float> buildContourTable(const EffectContour& c, bool outer)
{
    std::vector<float> T;
    if (c.points.size() >= 3 || (c.points.size() == 2 && !twoPointIdentity(c.points)))
        T = curveTable(c.points);
    applyCornerPieces(c, T);
    if (T.empty()) {
        T.resize(256);
        for (int i = 0; i < 256; ++i)
            T[size_t(i)] = float(i) / 255.0f;
    }
    // An outer table that does not start at 0 is held under a ramp over its first 26 entries: Cone
    // - Inverted starts at 1, and its entry 0 drops to 0 while entry 13 is at most 0.5.
    if (outer && T[0] != 0.0f)
        for (int i = 0; i <= 25; ++i)
            T[size_t(i)] = std::min(T[size_t(i)], float(i) / 26.0f);
    return T;
}

bool isIdentityCurve(const EffectContour& c)
{
    return c.points.size() < 2 || twoPointIdentity(c.points);
}

ContourTable contourTable(const EffectContour& contour, bool outer)
{
    // The identity flag holds for outer tables too, because the plain ramp starts at 0 and is not
    // limited.
    return ContourTable{buildContourTable(contour, outer), isIdentityCurve(contour)};
}

} // namespace Orvex::Document
