#pragma once

#include <QString>
#include <QStringList>

namespace Orvex {

// The names a message box lists, one a line: past the first boxNameListLimit, one line says how
// many more there are, so that a box about a hundred files still fits the screen with its button.
constexpr int boxNameListLimit = 10;
QString boxNameList(const QStringList& names);

} // namespace Orvex
