// Numbers read from settings values that are no finite ints: typed doubles of stores that keep the
// types, and texts of the stores that keep everything as text.

#include "foundation/SettingsNumbers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

using namespace Orvex;

// Typed doubles and texts take different ways. A typed NaN or infinity gives the caller's
// fallback, and a finite double is rounded and then held at the ends of the target type. Texts
// "nan" and "word" give 0 for the integer readers, not the fallback; for the double reader "nan"
// gives the fallback but "word" gives 0.0.
TEST(SettingsNumbers, StoredNumbersOfAnyValue)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const qint64 i64min = std::numeric_limits<qint64>::min(), i64max = std::numeric_limits<qint64>::max();
    const quint32 u32max = 0xFFFFFFFFu;
    // fallbacks: 7 for the ints, 9 for the wide one, 0.5 for the double
    const struct
    {
        // Some values are picked for one type's edge: 3e9f is exactly 3000000000, too big for an
        // int but not for a quint32, and 9.3e18 lies just above the 64-bit maximum of about
        // 9.22e18. For the unsigned reader -2.5 is held at 0.
        QVariant value;
        int asInt;
        quint32 asUInt;
        qint64 asInt64;
        double asDouble;
        const char* what;
    } cases[] = {
        {QVariant(nan), 7, 7u, 9, 0.5, "NaN"},
        {QVariant(inf), 7, 7u, 9, 0.5, "inf"},
        {QVariant(-inf), 7, 7u, 9, 0.5, "-inf"},
        {QVariant(1e300), INT_MAX, u32max, i64max, 1e300, "1e300"},
        {QVariant(-1e300), INT_MIN, 0u, i64min, -1e300, "-1e300"},
        {QVariant(float(std::nanf(""))), 7, 7u, 9, 0.5, "float NaN"},
        {QVariant(3e9f), INT_MAX, 3000000000u, 3000000000, double(3e9f), "float beyond an int"},
        {QVariant(9.3e18), INT_MAX, u32max, i64max, 9.3e18, "beyond a 64-bit int"},
        {QVariant(4294967295.4), INT_MAX, u32max, 4294967295, 4294967295.4, "a uint's end"},
        {QVariant(2.5), 3, 3u, 3, 2.5, "rounded half away"},
        {QVariant(-2.5), -3, 0u, -3, -2.5, "rounded half away below 0"},
        {QVariant(QStringLiteral("nan")), 0, 0u, 0, 0.5, "text nan"},
        {QVariant(QStringLiteral("inf")), 0, 0u, 0, 0.5, "text inf"},
        {QVariant(QStringLiteral("1e300")), 0, 0u, 0, 1e300, "text 1e300"},
        {QVariant(QStringLiteral("word")), 0, 0u, 0, 0.0, "a word"},
        {QVariant(QStringLiteral("12")), 12, 12u, 12, 12.0, "text int"},
        {QVariant(QStringLiteral("4294967295")), -1, u32max, 4294967295, 4294967295.0, "text beyond an int (toInt wraps)"},
        {QVariant(42), 42, 42u, 42, 42.0, "int"},
        {QVariant(u32max), -1, u32max, 4294967295, 4294967295.0, "uint (toInt wraps)"},
        {QVariant(), 0, 0u, 0, 0.0, "invalid"},
    };
    for (const auto& c : cases) {
        // The integer 4294967295 is not held at INT_MAX as a double would be; it wraps to -1.
        EXPECT_EQ(storedInt(c.value, 7), c.asInt) << c.what;
        EXPECT_EQ(storedUInt(c.value, 7u), c.asUInt) << c.what;
        EXPECT_EQ(storedInt64(c.value, 9), c.asInt64) << c.what;
        EXPECT_EQ(storedDouble(c.value, 0.5), c.asDouble) << c.what;
    }
}
