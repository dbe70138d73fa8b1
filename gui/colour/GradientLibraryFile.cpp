#include "gui/colour/GradientLibraryFile.h"

#include <QStringList>
#include <QXmlStreamReader>

#include <algorithm>
#include <climits>
#include <cmath>

namespace Orvex::GUI {

using DataStorage::ColorExchange;
using DataStorage::GradientData;
using DataStorage::GradientStop;

namespace {

// One "Gradient" element's points (the reader stands on its start tag). False when the element
// does not end (the document ends or breaks inside it).
bool readGradient(QXmlStreamReader& xml, GradientData& g)
{
    g.stops.clear();
    g.smooth = DataStorage::truncatedToInt(xml.attributes().value(QLatin1String("Smooth")).toDouble());
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.hasError())
            return false;
        if (xml.isEndElement() && xml.name() == QLatin1String("Gradient"))
            return true;
        if (!xml.isStartElement() || xml.name() != QLatin1String("Point"))
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        GradientStop stop;
        // "nan", "inf" or a number beyond a float reads as a missing position: the stops' order
        // and their mixing would take it as a place.
        const float position = a.value(QLatin1String("Position")).toFloat();
        stop.position = std::isfinite(position) ? position : 0.0f;
        stop.colorEnabled = a.value(QLatin1String("ColorEnabled")).toInt() != 0;
        stop.opacityEnabled = a.value(QLatin1String("OpacityEnabled")).toInt() != 0;
        stop.opacity = a.value(QLatin1String("Opacity")).toInt();
        const QStringList parts = a.value(QLatin1String("Color")).toString().split(QLatin1Char(';'), Qt::SkipEmptyParts);
        int rgb[3] = {0, 0, 0};
        for (int k = 0; k < 3 && k < parts.size(); ++k)
            rgb[k] = std::clamp(parts[k].toInt(), 0, 255);
        stop.color = ColorExchange(QColor(rgb[0], rgb[1], rgb[2], 255));
        g.stops.append(stop);
    }
    return false;
}

} // namespace

GradientLibraryRead readGradientLibrary(QIODevice& device)
{
    GradientLibraryRead result;
    QXmlStreamReader xml(&device);
    while (!xml.atEnd() && !xml.hasError()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != QLatin1String("Gradient"))
            continue;
        GradientLibraryEntry entry;
        entry.name = xml.attributes().value(QLatin1String("Name")).toString();
        entry.id = xml.attributes().value(QLatin1String("Id")).toInt();
        // a gradient without both ends is no gradient
        if (readGradient(xml, entry.gradient) && entry.gradient.stops.size() >= 2)
            result.entries.append(entry);
    }
    if (xml.hasError())
        result.error = xml.errorString();
    return result;
}

bool libraryId(int fileId, bool builtIn, int& id)
{
    if (builtIn && fileId < INT_MIN + 1000)
        return false;
    id = builtIn ? fileId - 1000 : fileId;
    return true;
}

int nextIdAfter(int id) { return id < INT_MAX ? id + 1 : INT_MAX; }

} // namespace Orvex::GUI
