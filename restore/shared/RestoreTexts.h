#pragma once

#include <QCoreApplication>
#include <QString>

// The texts the restoration engines put into the filter's error text when a run fails, in the
// translation context "Pentimore", and their translation.

namespace Orvex {
namespace Document {
namespace Filters {

constexpr const char* kBlockedText =
    QT_TRANSLATE_NOOP("Pentimore", "Can not find a suitable patch, the boundary is blocked by a forbidden stroke");
constexpr const char* kUnsupportedText =
    QT_TRANSLATE_NOOP("Pentimore", "The colour model of this image cannot be restored");
constexpr const char* kMemoryText = QT_TRANSLATE_NOOP("Pentimore", "Not enough memory to restore this area");
constexpr const char* kLineStrokeText =
    QT_TRANSLATE_NOOP("Pentimore", "Draw the line from intact image across the defect to intact image");
constexpr const char* kLineNoSourceText =
    QT_TRANSLATE_NOOP("Pentimore", "Can not find an intact patch near the line to restore the marked pixels from");
constexpr const char* kSpotDefectText =
    QT_TRANSLATE_NOOP("Pentimore", "Can not heal the spot without keeping part of the defect");

inline QString restoreText(const char* text) { return QCoreApplication::translate("Pentimore", text); }

} // namespace Filters
} // namespace Document
} // namespace Orvex
