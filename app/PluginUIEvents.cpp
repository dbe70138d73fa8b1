// The main window's Qt events: hints in the information box, file-open events, double clicks,
// the tool-size keys, the recent-files menu, drag and drop, closing and the first show.
#include "app/PluginUI.h"

#include "app/detail/MainWindowSettings.h"
#include "formats/manager/FileFormatManager.h"
#include "view/ImageWindow.h"
#include "view/Navigator.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace Orvex {

using namespace MainWindowDetail;
using Document::FileFormat::FileFormatManager;

namespace {

#ifndef ORVEX_PLUGIN_BUILD
bool inside(QWidget* w, QWidget* container)
{
    for (; w; w = w->parentWidget())
        if (w == container)
            return true;
    return false;
}
#endif

// The key's position on a US layout, whatever the keyboard's layout: "[" and "]".
int positionalKey(const QKeyEvent* e)
{
    switch (e->nativeScanCode()) {
    case 34: return 219; // X11 keycodes of the keys right of P
    case 35: return 221;
    default: break;
    }
    if (e->key() == Qt::Key_BracketLeft)
        return 219;
    if (e->key() == Qt::Key_BracketRight)
        return 221;
    return 0;
}

// A printable key typed into a combo box or a list that has the keyboard: the widget's own
// keyboard search wants it, and the one-letter tool keys and the zoom keys must not also fire.
bool typedIntoChoice(const QKeyEvent* e)
{
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = e->text();
    if (text.isEmpty() || !text.at(0).isPrint() || text.at(0).isSpace())
        return false;
    QWidget* focus = QApplication::focusWidget();
    if (auto* combo = qobject_cast<QComboBox*>(focus))
        return !combo->isEditable(); // an editable one's line edit claims its keys itself
    return qobject_cast<QAbstractItemView*>(focus) != nullptr;
}

} // namespace

bool PluginUI::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::ShortcutOverride:
        if (typedIntoChoice(static_cast<QKeyEvent*>(e))) {
            e->accept();
            return true;
        }
        break;
    case QEvent::StatusTip: {
        QString tip = static_cast<QStatusTipEvent*>(e)->tip();
        if (!tip.isEmpty()) {
            const bool light = style() && style()->objectName() == QLatin1String("ModernLightShadow");
            tip.replace(QStringLiteral("<FONT COLOR=\"#18115A\">"),
                        light ? QStringLiteral("<FONT COLOR=\"black\">") : QStringLiteral("<FONT COLOR=\"white\">"));
            PLtextInfo->setHtml(tip);
        }
        return true;
    }
#ifndef ORVEX_PLUGIN_BUILD
    case QEvent::FileOpen: {
        const QString file = static_cast<QFileOpenEvent*>(e)->file();
        if (!file.isEmpty()) {
            // one image at a time: a request that meets a running load is named when it ends
            if (loadBusy_)
                notOpened_ << file;
            else
                openImage(file);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonDblClick:
        if (!workspace_->GetDocument()) {
            QWidget* at = childAt(static_cast<QMouseEvent*>(e)->pos());
            if (inside(at, mainView) || inside(at, mainNavigator)) {
                openImage(QString());
                return true;
            }
        }
        break;
#endif
    case QEvent::ApplicationFontChange:
        // the window carries the application's font as its own: a new interface scale changes
        // the application's font, and the window passes it on at once
        setFont(QApplication::font());
        break;
    default:
        break;
    }
    return GUI::OrvexMainWindow::event(e);
}

bool PluginUI::eventFilter(QObject* watched, QEvent* e)
{
    // the frame filters the whole application: only the palette's hand and zoom buttons count
    if (e->type() == QEvent::MouseButtonDblClick && workspace_->GetDocument() &&
        zoomToolButtons_.contains(qobject_cast<QWidget*>(watched)))
        if (auto* button = qobject_cast<QToolButton*>(watched); button && !button->actions().isEmpty()) {
            const int id = button->actions().front()->data().toInt();
            if (id == 13) {
                QTimer::singleShot(0, this, &PluginUI::zoomFitToView);
                return true;
            }
            if (id == 14) {
                QTimer::singleShot(0, this, &PluginUI::zoomScaleToOne);
                return true;
            }
        }
    return GUI::OrvexMainWindow::eventFilter(watched, e);
}

void PluginUI::keyPressEvent(QKeyEvent* e)
{
    const int key = positionalKey(e);
    if ((key == 219 || key == 221) && e->modifiers() == Qt::NoModifier && filter_->currentToolHasSize()) {
        stepToolSize(key == 219 ? -5 : 5);
        return;
    }
    GUI::OrvexMainWindow::keyPressEvent(e);
}

void PluginUI::closeEvent(QCloseEvent* e)
{
#ifdef ORVEX_PLUGIN_BUILD
    if (*result_ == 0 || !workspace_->GetDocument() || queryClose()) {
        e->accept();
        QCoreApplication::quit();
    } else {
        e->ignore();
    }
#else
    if (loadThread_->isRunning()) {
        progress_->setCanceled();
        loadThread_->wait();
    }
    if (saveThread_->isRunning())
        saveThread_->wait();
    // the finish handlers are queued: run them before the document is judged
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (!workspace_->GetDocument() || confirmCloseDocument()) {
        e->accept();
        QCoreApplication::quit();
    } else {
        e->ignore();
    }
#endif
}

void PluginUI::contextMenuEvent(QContextMenuEvent* e)
{
    QWidget* at = serviceTopPanel->childAt(serviceTopPanel->mapFromGlobal(e->globalPos()));
    if (at == btnFileLoad && btnFileLoad->isEnabled()) {
        QMenu* menu = recentFilesMenu();
        if (!menu->actions().isEmpty())
            menu->popup(e->globalPos());
        e->accept();
    }
}

bool PluginUI::canOpenDroppedFile(const QMimeData* data) const
{
    // the plug-in build has no format manager: it opens no file
    if (!formatManager_ || !data || !data->hasUrls() || data->urls().size() != 1)
        return false;
    const QUrl url = data->urls().front();
    return url.scheme() == QLatin1String("file") &&
           formatManager_->CanHandle(QFileInfo(url.toLocalFile()).suffix(), FileFormatManager::ModeLoad);
}

void PluginUI::dragEnterEvent(QDragEnterEvent* e)
{
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
    else
        e->ignore();
}

void PluginUI::dragMoveEvent(QDragMoveEvent* e)
{
    if (canOpenDroppedFile(e->mimeData()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void PluginUI::dragLeaveEvent(QDragLeaveEvent* e)
{
    e->accept();
}

void PluginUI::dropEvent(QDropEvent* e)
{
    if (!canOpenDroppedFile(e->mimeData())) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    openImage(e->mimeData()->urls().front().toLocalFile());
}

void PluginUI::showEvent(QShowEvent* e)
{
    GUI::OrvexMainWindow::showEvent(e);
    if (scaleInitDone_)
        return;
    trace("PU.sE.!initScale");
    scaleInitDone_ = true;
#ifdef ORVEX_PLUGIN_BUILD
    repaintViewsWhenExposed();
#endif
    QTimer::singleShot(0, this, &PluginUI::initSetTabTool);
}

} // namespace Orvex
