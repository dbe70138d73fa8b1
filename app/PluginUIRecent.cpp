// The recent files: the paths chosen for opening, newest last in "recentFiles", offered newest
// first in the Open button's context menu ("recentCount" entries).
#include "app/PluginUI.h"

#include "app/detail/MainWindowSettings.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

namespace Orvex {

using namespace MainWindowDetail;

namespace {
constexpr int kMaxRecentFiles = 30;
}

void PluginUI::addRecentFile(const QString& path)
{
    QStringList list = setting(QStringLiteral("recentFiles")).toStringList();
    for (int i = list.size() - 1; i >= 0; --i) {
        const QString& entry = list.at(i);
        const QFileInfo info(entry);
        if (entry == path || !info.isFile() || !info.exists())
            list.removeAt(i);
    }
    list.append(path);
    while (list.size() > kMaxRecentFiles)
        list.removeFirst();
    storeSetting(QStringLiteral("recentFiles"), list);
    recentMenuValid_ = false;
}

QMenu* PluginUI::recentFilesMenu()
{
    const int count = setting(QStringLiteral("recentCount"), 10).toInt();
    if (recentMenu_ && recentMenuValid_ && count == recentMenuCount_)
        return recentMenu_;
    recentMenuCount_ = count;
    recentMenuValid_ = true;
    if (recentMenu_)
        recentMenu_->clear();
    else
        recentMenu_ = new QMenu(this);
    const QStringList list = setting(QStringLiteral("recentFiles")).toStringList();
    for (int i = list.size() - 1, added = 0; i >= 0 && added < count; --i, ++added) {
        QAction* a = recentMenu_->addAction(list.at(i));
        a->setData(list.at(i));
        connect(a, &QAction::triggered, this, &PluginUI::OnOpenRecentTriggered);
    }
    recentMenu_->setEnabled(!list.isEmpty());
    return recentMenu_;
}

void PluginUI::OnOpenRecentTriggered()
{
    if (auto* a = qobject_cast<QAction*>(sender()))
        openImage(a->data().toString());
}

} // namespace Orvex
