#include "foundation/StartupStatics.h"

#include "foundation/platform/ProcessInfo.h"

#include <cmath>

namespace Orvex {

namespace {

constexpr double kPi = 3.14159265358979323846;

template <std::size_t N>
std::array<std::array<float, N>, N> transposed(const std::array<std::array<float, N>, N>& t)
{
    std::array<std::array<float, N>, N> r{};
    for (std::size_t i = 0; i < N; ++i)
        for (std::size_t j = 0; j < N; ++j)
            r[j][i] = t[i][j];
    return r;
}

} // namespace

const Dct16Table& dct16ByPosition()
{
    static const Dct16Table table = [] {
        Dct16Table t{};
        for (int x = 0; x < 16; ++x) {
            t[x][0] = 0.25f;
            for (int u = 1; u < 16; ++u)
                t[x][u] = float(0.35355339 * std::cos(u * (2 * x + 1) * kPi / 32.0));
        }
        return t;
    }();
    return table;
}

const Dct16Table& dct16ByFrequency()
{
    static const Dct16Table table = transposed(dct16ByPosition());
    return table;
}

const Dct8Table& dct8ByPosition()
{
    static const Dct8Table table = [] {
        Dct8Table t{};
        for (int x = 0; x < 8; ++x) {
            t[x][0] = 0.35355338f;
            for (int u = 1; u < 8; ++u)
                t[x][u] = float(0.5 * std::cos(u * (2 * x + 1) * kPi / 16.0));
        }
        return t;
    }();
    return table;
}

const Dct8Table& dct8ByFrequency()
{
    static const Dct8Table table = transposed(dct8ByPosition());
    return table;
}

const std::map<int, QString>& hueColorSpaceNames()
{
    static const std::map<int, QString> names = {
        {1, QStringLiteral("HSL")}, {2, QStringLiteral("HSV")}, {3, QStringLiteral("HSI")},
        {4, QStringLiteral("Lab")}, {5, QStringLiteral("YUV")}, {6, QStringLiteral("AHSL")},
        {7, QStringLiteral("HCY")},
    };
    return names;
}

const QStringList& odiImageElementPath()
{
    static const QStringList path = {
        QStringLiteral("office:document-content"), QStringLiteral("office:body"), QStringLiteral("office:image"),
        QStringLiteral("draw:frame"), QStringLiteral("draw:image"),
    };
    return path;
}

const std::set<QString>& svgColorAttributes()
{
    static const std::set<QString> names = {
        QStringLiteral("fill"), QStringLiteral("stroke"), QStringLiteral("stop-color"),
        QStringLiteral("flood-color"), QStringLiteral("lighting-color"),
    };
    return names;
}

const std::set<QString>& svgLengthAttributes()
{
    static const std::set<QString> names = {
        QStringLiteral("x"),  QStringLiteral("y"),  QStringLiteral("dx"),     QStringLiteral("dy"),
        QStringLiteral("r"),  QStringLiteral("rx"), QStringLiteral("ry"),     QStringLiteral("cx"),
        QStringLiteral("cy"), QStringLiteral("x1"), QStringLiteral("y1"),     QStringLiteral("x2"),
        QStringLiteral("y2"), QStringLiteral("width"), QStringLiteral("height"), QStringLiteral("stroke-width"),
        QStringLiteral("points"), QStringLiteral("startOffset"),
    };
    return names;
}

const QColor& lightGreyColor()
{
    static const QColor color(180, 180, 180, 255);
    return color;
}

std::vector<sDefaultLogRule>& defaultLogRules()
{
    // Every category critical only, Qt's own categories from warnings on: Qt's info lines
    // (qt.widgets.painting writes several per repaint) would flood the log file.
    static std::vector<sDefaultLogRule> rules = {{QByteArray(""), 2, true}, {QByteArray("qt"), 1, true}};
    return rules;
}

bool isNonInteractiveSession()
{
    static const bool nonInteractive = Platform::isServiceProcess();
    return nonInteractive;
}

} // namespace Orvex
