#include "app/FileDialogColumns.h"

#include <QApplication>
#include <QDateTime>
#include <QLocale>
#include <QEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QScreen>
#include <QTreeView>

#include <algorithm>

namespace Orvex {

FileDialogColumns::FileDialogColumns(QObject* parent) : QObject(parent)
{
    qApp->installEventFilter(this);
}

bool FileDialogColumns::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType())
        if (auto* dialog = qobject_cast<QFileDialog*>(watched))
            fit(dialog);
    return false;
}

void FileDialogColumns::fit(QFileDialog* dialog)
{
    // The detail view of the widget-based dialog; a native dialog has none.
    auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view)
        return;
    QHeaderView* header = view->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    // The rows may still be loading: the widest texts the columns will hold, measured.
    const QFontMetrics fm = view->fontMetrics();
    const int pad = fm.horizontalAdvance(QLatin1Char('M')) * 2;
    const QString samples[] = {QStringLiteral("1023.99 KiB"), QStringLiteral("File Folder"),
                               QLocale().toString(QDateTime(QDate(2000, 12, 28), QTime(22, 59)), QLocale::ShortFormat)};
    int columns = 0;
    for (int i = 1; i < header->count(); ++i) {
        header->setSectionResizeMode(i, QHeaderView::ResizeToContents);
        const int sample = i - 1 < 3 ? fm.horizontalAdvance(samples[i - 1]) + pad : 0;
        columns += std::max(header->sectionSizeHint(i), sample);
    }
    // Room for the columns beside a name column of a useful width and the sidebar.
    const int nameWidth = fm.horizontalAdvance(QLatin1Char('M')) * 20;
    const int wanted = dialog->width() - view->viewport()->width() + columns + nameWidth;
    int limit = wanted;
    if (const QScreen* screen = dialog->screen())
        limit = screen->availableGeometry().width() * 9 / 10;
    const int width = std::min(std::max(dialog->width(), wanted), std::max(dialog->width(), limit));
    if (width > dialog->width())
        dialog->resize(width, dialog->height());
}

} // namespace Orvex
