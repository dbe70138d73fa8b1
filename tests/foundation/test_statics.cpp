#include "foundation/StartupStatics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace Orvex;

namespace {

template <std::size_t N>
void expectOrthonormal(const std::array<std::array<float, N>, N>& byPosition,
                       const std::array<std::array<float, N>, N>& byFrequency)
{
    for (std::size_t x = 0; x < N; ++x)
        for (std::size_t y = 0; y < N; ++y) {
            double sum = 0;
            for (std::size_t u = 0; u < N; ++u)
                sum += double(byPosition[x][u]) * double(byFrequency[u][y]);
            EXPECT_NEAR(sum, x == y ? 1.0 : 0.0, 2e-6) << x << "," << y;
        }
}

} // namespace

TEST(StartupStatics, DctTablesAreOrthonormalTransposes)
{
    expectOrthonormal(dct8ByPosition(), dct8ByFrequency());
    expectOrthonormal(dct16ByPosition(), dct16ByFrequency());
    EXPECT_EQ(dct16ByPosition()[5][0], 0.25f);
    EXPECT_EQ(dct16ByFrequency()[0][5], 0.25f);
    EXPECT_EQ(dct8ByPosition()[3][0], 0.35355338f);
    EXPECT_FLOAT_EQ(dct8ByPosition()[1][2], float(0.5 * std::cos(2 * 3 * M_PI / 16)));
    EXPECT_FLOAT_EQ(dct16ByFrequency()[3][2], float(0.35355339 * std::cos(3 * 5 * M_PI / 32)));
}

TEST(StartupStatics, ConstantsAndNameTables)
{
    EXPECT_DOUBLE_EQ(kBezierCircleConstant, 4.0 * (std::sqrt(2.0) - 1.0) / 3.0);
    EXPECT_EQ(kInterfaceMetrics, (std::array<int, 4>{32, 66, 100, 26}));
    EXPECT_EQ(hueColorSpaceNames().size(), 7u);
    EXPECT_EQ(hueColorSpaceNames().at(7), QStringLiteral("HCY"));
    EXPECT_EQ(odiImageElementPath().size(), 5);
    EXPECT_EQ(odiImageElementPath().last(), QStringLiteral("draw:image"));
    EXPECT_EQ(svgColorAttributes().size(), 5u);
    EXPECT_EQ(svgLengthAttributes().size(), 18u);
    EXPECT_EQ(svgLengthAttributes().count(QStringLiteral("startOffset")), 1u);
    EXPECT_EQ(lightGreyColor(), QColor(180, 180, 180, 255));
    EXPECT_STREQ(kLangNoKey, "LangNo");
    EXPECT_STREQ(kParameterFontFamily, "Roboto");
    EXPECT_EQ(kNnBgrChannelIds, (std::array<int, 3>{4, 3, 2}));

    const auto& rules = defaultLogRules();
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].category, QByteArray(""));
    EXPECT_EQ(rules[0].level, 2);
    EXPECT_EQ(rules[1].category, QByteArray("qt"));
    EXPECT_EQ(rules[1].level, 1);
    EXPECT_TRUE(rules[0].enabled && rules[1].enabled);
}

TEST(StartupStatics, TagTables)
{
    const struct
    {
        const std::vector<TagsFileStruct>& table;
        std::size_t rows;
        quint16 first, last;
    } tables[] = {
        {privateTagTable(), 24, 61441, 61482}, {exifTagTable(), 49, 33434, 42016},
        {gpsTagTable(), 32, 0, 31},            {tiffTagTable(), 56, 254, 34853},
        {interopTagTable(), 5, 1, 4098},
    };
    for (const auto& t : tables) {
        ASSERT_EQ(t.table.size(), t.rows);
        EXPECT_EQ(t.table.front().tag, t.first);
        EXPECT_EQ(t.table.back().tag, t.last);
        std::set<quint16> tags;
        std::set<QString> names;
        for (const TagsFileStruct& row : t.table) {
            tags.insert(row.tag);
            names.insert(row.name);
            EXPECT_NE(row.types, 0u) << row.name.toStdString();
        }
        EXPECT_EQ(tags.size(), t.rows); // no tag twice
        EXPECT_EQ(names.size(), t.rows);
    }
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(gpsTagTable()[std::size_t(i)].tag, i);

    auto row = [](const std::vector<TagsFileStruct>& table, const char* name) {
        for (const TagsFileStruct& r : table)
            if (r.name == QLatin1String(name))
                return r;
        return TagsFileStruct{0, 0, 0, QString()};
    };
    EXPECT_EQ(row(exifTagTable(), "DateTimeOriginal").types & TagDateTimeText, TagDateTimeText);
    EXPECT_EQ(row(exifTagTable(), "DateTimeOriginal").count, 20u);
    EXPECT_EQ(row(exifTagTable(), "PixelXDimension").types, quint32(TagShort | TagLong));
    EXPECT_EQ(row(exifTagTable(), "GainControl").types, quint32(TagRational));
    EXPECT_EQ(row(exifTagTable(), "ImageUniqueID").count, 33u);
    EXPECT_EQ(row(tiffTagTable(), "DateTime").count, 20u);
    EXPECT_EQ(row(tiffTagTable(), "Exif IFD Pointer").tag, 34665);
    EXPECT_EQ(row(privateTagTable(), "ArtisticBackColor1").types, quint32(TagSRational));
    EXPECT_EQ(row(privateTagTable(), "ArtisticBackColor1").count, 5u);
}

TEST(StartupStatics, NonInteractiveSessionIsCached)
{
    // a test run is no systemd service with neither terminal nor display in every case, but
    // the answer must be stable
    EXPECT_EQ(isNonInteractiveSession(), isNonInteractiveSession());
}
