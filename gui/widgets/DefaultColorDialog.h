#pragma once

#include "cmm/manager/ColorExchange.h"

#include <QColorDialog>

// The plain colour dialog: Qt's, reporting an accepted colour as a colour value to its parent's
// slot onColorSelected(Orvex::DataStorage::ColorExchange). showDefaultColorDialog runs one
// modally; it is where colour buttons and swatches open their dialog until the application's own
// is installed.

namespace Orvex::GUI {

class DefaultColorDialog : public QColorDialog
{
    Q_OBJECT
public:
    DefaultColorDialog(const QColor& initial, QWidget* parent, const QString& title);
    ~DefaultColorDialog() override;

    void done(int r) override;

signals:
    void colorSelected(Orvex::DataStorage::ColorExchange color);
};

// The signature of the colour-dialog hooks of the colour button and the swatch.
using ColorDialogHook = void (*)(const DataStorage::ColorExchange& start, QObject* receiver, const QString& title);

void showDefaultColorDialog(const DataStorage::ColorExchange& start, QObject* receiver, const QString& title);

} // namespace Orvex::GUI
