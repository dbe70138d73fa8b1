/*
 * Converts the polar grid and its colour model to JSON and back. The offsets are written in their
 * stored order without any index, so the position in the array alone ties a value to its grid
 * point. Reading works from the outer object inwards and assigns its outputs only after the last
 * check, so a failed read leaves the caller's model and grid as they were.
 */
#include "filters/adjustments/lutedit/LutGridState.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace Orvex::Document {

QByteArray makeGridState(int model, const OffsetGrid& grid)
{
    // The model is stored by name, not by number; parseGridState finds the number again by
    // comparing with the same name().
    const QString name = QString::fromLatin1(PolarColorModel::name(model));
    if (name.isEmpty() || grid.sectors <= 0 || grid.circles <= 0)
        return QByteArray();
    QJsonArray data;
    // The count is not checked here, but the state reads back only if there are sectors times
    // circles offsets.
    for (const GridPoint& p : grid.offsets)
        data.append(QJsonObject{{QStringLiteral("x"), double(p.x)}, {QStringLiteral("y"), double(p.y)},
                                {QStringLiteral("z"), double(p.z)}});
    const QJsonObject root{
        {QStringLiteral("1_ColorSpace"), name},
        {QStringLiteral("2_GridSize"), QJsonObject{{QStringLiteral("sectors"), grid.sectors},
                                                   {QStringLiteral("circles"), grid.circles}}},
        {QStringLiteral("3_GridData"), data}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

int parseGridState(const QByteArray& state, int& model, OffsetGrid& grid)
{
    if (state.isEmpty())
        return 1;
    const QJsonDocument doc = QJsonDocument::fromJson(state);
    if (!doc.isObject())
        return 2;
    const QJsonObject root = doc.object();
    for (const char* key : {"1_ColorSpace", "2_GridSize", "3_GridData"})
        if (!root.contains(QLatin1String(key)))
            return 3;
    const QString name = root.value(QLatin1String("1_ColorSpace")).toString();
    int id = 0;
    for (int m = 1; m <= 7 && !name.isEmpty(); ++m)
        if (name == QLatin1String(PolarColorModel::name(m)))
            id = m;
    if (!id)
        return 4;
    const QJsonValue size = root.value(QLatin1String("2_GridSize"));
    if (!size.isObject())
        return 5;
    // A missing, non-numeric or fractional size becomes 0 and fails the range check below.
    const int sectors = size.toObject().value(QLatin1String("sectors")).toInt(0);
    const int circles = size.toObject().value(QLatin1String("circles")).toInt(0);
    if (sectors < 4 || sectors > 32 || circles < 4 || circles > 12)
        return 6;
    // 8 by 8 and 16 by 12 pass, 8 by 6 does not.
    if (sectors <= 12 && sectors != circles)
        return 7;
    // A value that is no array turns into an empty one and fails the count, which is at least 16
    // here.
    const QJsonArray data = root.value(QLatin1String("3_GridData")).toArray();
    if (data.size() != sectors * circles)
        return 8;
    OffsetGrid read(sectors, circles);
    for (int i = 0; i < data.size(); ++i) {
        const QJsonObject o = data.at(i).toObject();
        float v[3] = {0, 0, 0};
        int k = 0;
        for (const char* key : {"x", "y", "z"}) {
            const QJsonValue value = o.value(QLatin1String(key));
            if (value.isUndefined() && k == 2) {
                ++k;
                continue;
            }
            if (!value.isUndefined() && (!value.isDouble() || std::fabs(value.toDouble()) > 3))
                return 9;
            v[k++] = float(value.toDouble(0));
        }
        read.offsets[size_t(i)] = {v[0], v[1], v[2]};
    }
    model = id;
    grid = read;
    return 0;
}

} // namespace Orvex::Document
