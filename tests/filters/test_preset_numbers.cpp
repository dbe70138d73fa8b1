// Adjustment panel presets read from hand-made preset files whose integer fields hold numbers that
// are no ints: NaN and infinities (a typed double, as an "@Variant(" value carries them) and
// +-1e300 written out in digits (a plain real). Each field reads its default for the non-finite
// ones, and its range's end (the sliders' for colour balance and density, the int's elsewhere)
// for the huge ones; before, the conversion to int was undefined.

#include "filters/adjustments/panels/Adj_ColorBalanceUI.h"
#include "filters/adjustments/panels/Adj_LevelsUI.h"
#include "filters/adjustments/panels/Adj_PhotoFilterUI.h"
#include "filters/adjustments/panels/AutoLevels.h"
#include "foundation/SettingsGroup.h"
#include "foundation/SettingsXML.h"

#include <QDataStream>
#include <QVariant>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <limits>

using namespace Orvex;
using namespace Orvex::Document;

namespace {

// A value as the preset file's text holds it.
QString typedReal(double d)
{
    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_4_0);
        stream << QVariant(d);
    }
    return QStringLiteral("@Variant(") + QString::fromLatin1(bytes.toBase64()) + QLatin1Char(')');
}

QString digits(double d)
{
    return QString::number(d, 'f', 1);
}

// A one-group preset file holding key = text.
QByteArray presetFile(const QString& key, const QString& text)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Orvex>\n  <group name=\"P\">\n"
                          "    <item %1=\"%2\"/>\n  </group>\n</Orvex>\n")
        .arg(key, text.toHtmlEscaped())
        .toUtf8();
}

using Read = std::function<double(const SettingsGroupRO&)>;

template <class PresetT>
PresetT loaded(const SettingsGroupRO& g)
{
    PresetT p;
    p.load(g);
    return p;
}

template <class PresetT, class Get>
Read presetField(Get get)
{
    return [get](const SettingsGroupRO& g) { return double(get(loaded<PresetT>(g))); };
}

} // namespace

TEST(PresetNumbers, IntegerFieldsThatAreNoIntsReadTheirDefaultOrTheirRangeEnd)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const char* const balanceKeys[9] = {"Shadows_Cyan_Red",      "Shadows_Magenta_Green",    "Shadows_Yellow_Blue",
                                        "Midtones_Cyan_Red",     "Midtones_Magenta_Green",   "Midtones_Yellow_Blue",
                                        "Highlights_Cyan_Red",   "Highlights_Magenta_Green", "Highlights_Yellow_Blue"};
    struct Field
    {
        QString key;
        Read read;
        double fallback, low, high; // the default, what -1e300 and +1e300 read as
    };
    std::vector<Field> fields;
    for (int i = 0; i < 9; ++i)
        fields.push_back({QLatin1String(balanceKeys[i]),
                          presetField<ColorBalancePreset>([i](const ColorBalancePreset& p) { return p.params.shifts[size_t(i)]; }),
                          0, -100, 100});
    fields.push_back({QStringLiteral("coef_lightness"),
                      presetField<PhotoFilterPreset>([](const PhotoFilterPreset& p) { return p.params.density; }), 50, 0,
                      100});
    // Outside the table either way, which means the custom colour.
    fields.push_back({QStringLiteral("filterColor"),
                      presetField<PhotoFilterPreset>([](const PhotoFilterPreset& p) { return p.params.filterType; }), 0,
                      INT_MIN, INT_MAX});
    fields.push_back({QStringLiteral("ColorSpace"),
                      presetField<Adj_LevelsUI::sPreset>([](const Adj_LevelsUI::sPreset& p) { return p.ColorSpace; }),
                      0, INT_MIN, INT_MAX});
    fields.push_back({QStringLiteral("Auto/Algorithm"),
                      [](const SettingsGroupRO& g) {
                          ACCOptions o;
                          ACCOptions::Read(g, o);
                          return double(o.Algorithm);
                      },
                      2, INT_MIN, INT_MAX});

    for (const Field& f : fields) {
        const struct
        {
            QString text;
            double want;
        } cases[] = {
            {typedReal(nan), f.fallback}, {typedReal(inf), f.fallback}, {typedReal(-inf), f.fallback},
            {QStringLiteral("nan"), f.fallback}, {digits(1e300), f.high}, {digits(-1e300), f.low},
            {typedReal(1e300), f.high}, {QStringLiteral("7"), 7}, // a plain int still reads as itself
        };
        for (const auto& c : cases) {
            SCOPED_TRACE((f.key + QStringLiteral(" = ") + c.text.left(24)).toStdString());
            QByteArray bytes = presetFile(f.key.section(QLatin1Char('/'), -1), c.text);
            if (f.key.contains(QLatin1Char('/')))
                bytes.replace("<item ", QStringLiteral("<group name=\"%1\"><item ")
                                            .arg(f.key.section(QLatin1Char('/'), 0, 0))
                                            .toUtf8())
                    .replace("/>\n  </group>", "/></group>\n  </group>");
            SettingsXML store(&bytes, true);
            ASSERT_EQ(store.status(), 0);
            EXPECT_EQ(f.read(SettingsGroupRO(&store, QStringLiteral("P"))), c.want);
        }
    }
}
