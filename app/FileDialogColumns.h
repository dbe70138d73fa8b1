#pragma once
// Makes Qt's own file dialogs readable: the size, type and date columns of the detail view fit
// their contents ("34...iB" otherwise), the name column takes the rest, and a dialog smaller than
// the columns need opens wide enough for them. Watches every file dialog the application shows.
// GUI thread only.

#include <QObject>

class QFileDialog;

namespace Orvex {

class FileDialogColumns : public QObject
{
    Q_OBJECT
public:
    explicit FileDialogColumns(QObject* parent);
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Sets the dialog's detail columns up as above.
    static void fit(QFileDialog* dialog);
};

} // namespace Orvex
