#pragma once

// Shared by the gui tests: one QApplication (offscreen) for the whole binary, an in-memory
// settings store for the styles, and small helpers.

#include "foundation/SettingsMap.h"

#include <QApplication>
#include <QImage>
#include <QStringList>
#include <QStyle>

namespace GuiTest {

Orvex::SettingsMap& settings();

// Installs a new style of that name as the application style at that scale (the scale is set on
// the style directly, so tests reach scales above what the test screen allows).
QStyle* installStyle(const QString& name, double scale = 1.0);

// Messages written through Qt's handler while a Capture lives.
class MessageCapture
{
public:
    MessageCapture();
    ~MessageCapture();
    const QStringList& messages() const;
    bool contains(const QString& part) const;
};

// The first pixel of the image whose colour differs from `background`, or (-1, -1).
QPoint firstDifferent(const QImage& image, QRgb background);

} // namespace GuiTest
