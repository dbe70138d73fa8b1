// The recent files: the paths chosen for opening, newest last in "recentFiles", offered newest
// first in the Open button's context menu ("recentCount" entries).
#include "app/PluginUI.h"

#include "app/detail/MainWindowSettings.h"
#include "app/detail/PlainPath.h"
#include "foundation/SettingsNumbers.h"

#include <QAction>
#include <QFileInfo>
#include <QLockFile>
#include <QMenu>

#include <memory>

namespace Orvex {

using namespace MainWindowDetail;

namespace {
constexpr int kMaxRecentFiles = 30;

// The path as a menu entry shows it. A menu takes "&" for a mnemonic, so it is doubled; a tab
// starts the shortcut column and a line break is drawn as a space, so control characters are
// shown by their pictures (U+2400 on), and those beyond ASCII by the replacement character.
QString recentEntryText(const QString& path)
{
    QString text;
    text.reserve(path.size());
    for (const QChar c : path) {
        const ushort u = c.unicode();
        if (c == QLatin1Char('&'))
            text += QStringLiteral("&&");
        else if (u < 0x20)
            text += QChar(0x2400 + u);
        else if (u == 0x7F)
            text += QChar(0x2421);
        else if (u >= 0x80 && u < 0xA0)
            text += QChar(0xFFFD);
        else
            text += c;
    }
    return text;
}
} // namespace

void PluginUI::addRecentFile(const QString& given)
{
    // "/a/./b", "/a//b" and "/a/sub/../b" are one file and one entry
    const QString path = plainFullPath(given);
    // Editors started together all add their files: the list is read fresh from the file and
    // written back under a lock, so that no editor's entry is lost to another's write.
    auto* app = qobject_cast<OrvexApplication*>(QCoreApplication::instance());
    std::unique_ptr<QLockFile> lock;
    if (app) {
        lock = std::make_unique<QLockFile>(app->userSettingsFile().fileName() + QStringLiteral(".recent.lock"));
        lock->tryLock(10000);
        app->userSettingsFile().sync();
    }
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
    if (app)
        app->userSettingsFile().sync();
    recentMenuValid_ = false;
}

QMenu* PluginUI::recentFilesMenu()
{
    const int count = storedInt(setting(QStringLiteral("recentCount"), 10), 10);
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
        QAction* a = recentMenu_->addAction(recentEntryText(list.at(i)));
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
