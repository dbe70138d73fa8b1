/*
 * Converts guides to and from their stored text. Reading is tolerant: a damaged entry is dropped
 * while the others still load, and results are appended to what the caller's list already holds.
 */
#include "document/data/Guides.h"

#include <QStringList>

#include <cmath>

namespace Orvex::Document {

namespace {

QString number(double v)
{
    // Six significant digits mean the text is not exact: 1234.5678 is stored as 1234.57.
    return QString::number(v, 'g', 6);
}

} // namespace

QString GuideText(const sGuide& g)
{
    return QStringLiteral("%1:%2:%3").arg(number(g.x), number(g.y), number(double(g.angle)));
}

QString GuidesText(const std::vector<sGuide>& guides)
{
    QString text;
    for (const sGuide& g : guides)
        text += QStringLiteral("%1;").arg(GuideText(g));
    return text;
}

void ParseGuides(const QString& text, std::vector<sGuide>& out)
{
    for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // Empty fields vanish before the count, so "10::20:90" still gives three numbers while
        // "10:20" is skipped.
        const QStringList f = part.split(QLatin1Char(':'), Qt::SkipEmptyParts);
        if (f.size() != 3)
            continue;
        bool okX = false, okY = false, okA = false;
        sGuide g;
        g.x = f[0].toDouble(&okX);
        g.y = f[1].toDouble(&okY);
        const double a = f[2].toDouble(&okA);
        if (!okX || !okY || !okA || !std::isfinite(g.x) || !std::isfinite(g.y) || !std::isfinite(a))
            continue;
        float angle = float(a);
        // Bounded turns: a huge angle would take forever one 360 at a time.
        angle = float(std::fmod(double(angle), 360.0));
        // After fmod the angle lies strictly between -360 and 360, so one step is enough: 630
        // becomes 270, then -90. Both 180 and -180 stay as they are.
        while (angle > 180.0f)
            angle -= 360.0f;
        while (angle < -180.0f)
            angle += 360.0f;
        g.angle = angle;
        out.push_back(g);
    }
}

} // namespace Orvex::Document
