#pragma once
// Typed reads of adjustment settings: a key that is missing, or whose value does not read as the
// type asked for (a word where a number belongs, or a number that is not finite: "nan", "inf"),
// gives the caller's default. Stores that keep everything as text (XML presets) read back like
// those that keep the types.

#include <QString>

namespace Orvex {
class SettingsGroupRO;
}

namespace Orvex::Document::detail {

double readDouble(const SettingsGroupRO& group, const QString& key, double fallback);
float readFloat(const SettingsGroupRO& group, const QString& key, float fallback);
int readInt(const SettingsGroupRO& group, const QString& key, int fallback);
// QVariant::toInt's reading (a word gives 0, a double is rounded half away), except that a stored
// double that is no finite number gives the fallback and one beyond an int saturates (toInt's
// conversion of either is undefined). For readers whose words must keep reading as 0.
int readStoredInt(const SettingsGroupRO& group, const QString& key, int fallback);
// true, false, 1, 0 (texts in any letter case) and numbers; anything else gives the fallback.
bool readBool(const SettingsGroupRO& group, const QString& key, bool fallback);
QString readText(const SettingsGroupRO& group, const QString& key, const QString& fallback);

} // namespace Orvex::Document::detail
