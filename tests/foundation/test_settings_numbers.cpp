// Numbers read from settings values that are no finite ints: typed doubles of stores that keep the
// types, and texts of the stores that keep everything as text.

#include "foundation/SettingsNumbers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

using Orvex::storedDouble;
using Orvex::storedInt;
using Orvex::storedInt64;
using Orvex::storedUInt;

TEST(SettingsNumbers, StoredIntsAndDoublesOfAnyValue)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        QVariant value;
        int asInt;       // fallback 7
        double asDouble; // fallback 0.5
        const char* what;
    } cases[] = {
        {QVariant(nan), 7, 0.5, "NaN"},
        {QVariant(inf), 7, 0.5, "inf"},
        {QVariant(-inf), 7, 0.5, "-inf"},
        {QVariant(1e300), INT_MAX, 1e300, "1e300"},
        {QVariant(-1e300), INT_MIN, -1e300, "-1e300"},
        {QVariant(float(std::nanf(""))), 7, 0.5, "float NaN"},
        {QVariant(3e9f), INT_MAX, double(3e9f), "float beyond an int"},
        {QVariant(QStringLiteral("nan")), 0, 0.5, "text nan"},
        {QVariant(QStringLiteral("inf")), 0, 0.5, "text inf"},
        {QVariant(QStringLiteral("1e300")), 0, 1e300, "text 1e300"},
        {QVariant(QStringLiteral("word")), 0, 0.0, "a word"},
        {QVariant(2.5), 3, 2.5, "rounded half away"},
        {QVariant(-2.5), -3, -2.5, "rounded half away below 0"},
        {QVariant(QStringLiteral("12")), 12, 12.0, "text int"},
        {QVariant(42), 42, 42.0, "int"},
        {QVariant(), 0, 0.0, "invalid"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(storedInt(c.value, 7), c.asInt) << c.what;
        EXPECT_EQ(storedDouble(c.value, 0.5), c.asDouble) << c.what;
    }
}

TEST(SettingsNumbers, StoredUnsignedAndWideIntsSaturateAtTheirOwnEnds)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const qint64 i64min = std::numeric_limits<qint64>::min(), i64max = std::numeric_limits<qint64>::max();
    const struct
    {
        QVariant value;
        quint32 asUInt; // fallback 7
        qint64 asInt64; // fallback 9
        const char* what;
    } cases[] = {
        {QVariant(nan), 7u, 9, "NaN"},
        {QVariant(inf), 7u, 9, "inf"},
        {QVariant(-inf), 7u, 9, "-inf"},
        {QVariant(1e300), 0xFFFFFFFFu, i64max, "1e300"},
        {QVariant(-1e300), 0u, i64min, "-1e300"},
        {QVariant(-2.0), 0u, -2, "negative"},
        {QVariant(9.3e18), 0xFFFFFFFFu, i64max, "beyond a 64-bit int"},
        {QVariant(4294967295.4), 0xFFFFFFFFu, 4294967295, "a uint's end"},
        {QVariant(0xFFFFFFFFu), 0xFFFFFFFFu, 4294967295, "uint"},
        {QVariant(QStringLiteral("nan")), 0u, 0, "text nan"},
        {QVariant(QStringLiteral("4294967295")), 0xFFFFFFFFu, 4294967295, "text"},
        {QVariant(qint64(1) << 40), 0u, qint64(1) << 40, "long long"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(storedUInt(c.value, 7u), c.asUInt) << c.what;
        EXPECT_EQ(storedInt64(c.value, 9), c.asInt64) << c.what;
    }
}
