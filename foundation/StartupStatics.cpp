/*
 * Holds lookup tables and one cached process query, each in a function-local static that is filled
 * by the first call and returned from then on. The language makes concurrent first calls wait for
 * a single initialisation. The tables are const except the log rules, which callers can change
 * through the returned reference.
 */
#include "foundation/StartupStatics.h"

#include "foundation/platform/ProcessInfo.h"

namespace Orvex {

// Keys run from 1 to 7 without a gap; 0 has no entry, so look an unchecked number up with find().
const std::map<int, QString>& hueColorSpaceNames()
{
    static const std::map<int, QString> names = {
        {1, QStringLiteral("HSL")}, {2, QStringLiteral("HSV")}, {3, QStringLiteral("HSI")},
        {4, QStringLiteral("Lab")}, {5, QStringLiteral("YUV")}, {6, QStringLiteral("AHSL")},
        {7, QStringLiteral("HCY")},
    };
    return names;
}

// The entries carry their namespace prefix, so compare them with an element's qualified name, not
// its local name.
const QStringList& odiImageElementPath()
{
    static const QStringList path = {
        QStringLiteral("office:document-content"), QStringLiteral("office:body"), QStringLiteral("office:image"),
        QStringLiteral("draw:frame"), QStringLiteral("draw:image"),
    };
    return path;
}

// Membership says which attribute may hold a colour, not that its value is one: SVG also allows
// none or a url() reference in fill and stroke.
const std::set<QString>& svgColorAttributes()
{
    static const std::set<QString> names = {
        QStringLiteral("fill"), QStringLiteral("stroke"), QStringLiteral("stop-color"),
        QStringLiteral("flood-color"), QStringLiteral("lighting-color"),
    };
    return names;
}

// Matching is by exact case, as in startOffset. The value of points is a list of numbers, so a
// reader cannot take every value here as a single length.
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

// All callers share this one vector and nothing here locks it, so an edit is seen by everyone who
// reads it later.
std::vector<sDefaultLogRule>& defaultLogRules()
{
    // Every category critical only, Qt's own categories from warnings on: Qt's info lines
    // (qt.widgets.painting writes several per repaint) would flood the log file.
    static std::vector<sDefaultLogRule> rules = {{QByteArray(""), 2, true}, {QByteArray("qt"), 1, true}};
    return rules;
}

bool isNonInteractiveSession()
{
    // The answer of the first call stands for the life of the process.
    static const bool nonInteractive = Platform::isServiceProcess();
    return nonInteractive;
}

} // namespace Orvex
