#pragma once
// The settings the formats read and write: the save options' groups ("FileOptions/PNG",
// "Batching/FileOptions/Jpeg", ...) and "Units"/"ScreenResolution". By default they live in the
// application's store (the user's "Orvex"/"Pentimore" settings); the shell or a test may install
// another store, which must outlive every group opened on it.
//
// Threads: a group is a plain view used by one thread; the store behind it locks itself (QSettings)
// or is the test's own.

#include "foundation/SettingsGroup.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

SettingsGroupRW formatSettingsGroup(const QString& name);
// Null puts the application's store back.
void setFormatSettingsStore(ISettings* store);
// "Units"/"ScreenResolution" in pixels per inch, 72 when absent or not a positive number.
int screenResolution();

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
