/*
 * Runs Qt's colour dialog and turns an accepted choice into a ColorExchange signal.
 */
#include "gui/widgets/DefaultColorDialog.h"

#include "cmm/manager/CmmMetaTypes.h"

namespace Orvex::GUI {

DefaultColorDialog::DefaultColorDialog(const QColor& initial, QWidget* parent, const QString& title)
    : QColorDialog(initial, parent)
{
    setWindowTitle(title);
    // The string form finds the parent's slot by name at run time, so the parent's class need not
    // be known here; the type names must match the declarations in full.
    if (parent)
        connect(this, SIGNAL(colorSelected(Orvex::DataStorage::ColorExchange)), parent,
                SLOT(onColorSelected(Orvex::DataStorage::ColorExchange)));
}

DefaultColorDialog::~DefaultColorDialog() = default;

void DefaultColorDialog::done(int r)
{
    if (r == QDialog::Accepted) {
        QColor c = currentColor();
        if (!c.isValid())
            c = QColor(Qt::transparent);
        // Emitted before the base class closes the dialog, so directly connected receivers run
        // while it is still open.
        emit colorSelected(DataStorage::ColorExchange(c));
    }
    QColorDialog::done(r);
}

void showDefaultColorDialog(const DataStorage::ColorExchange& start, QObject* receiver, const QString& title)
{
    DefaultColorDialog dialog(start.toQColor(), qobject_cast<QWidget*>(receiver), title);
    dialog.exec();
}

} // namespace Orvex::GUI
