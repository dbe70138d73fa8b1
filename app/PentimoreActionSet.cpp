/*
 * Builds the actions the main window shares between its buttons, menus and keys, and carries out
 * three of them itself: help, web site and product page. The constructor makes each action through
 * one helper and, by build flag, decides which of Open, Save, Print and Apply get a text and a
 * key. The three handled here each work out an address and pass it to one opening method, which
 * falls back to a message box. The remaining actions do nothing until the window connects them.
 */
#include "app/PentimoreActionSet.h"

#include "app/MenuTexts.h"
#include "app/ProductTexts.h"
#include "app/ShellServices.h"
#include "foundation/Locations.h"

#include <QApplication>
#include <QKeySequence>
#include <QMessageBox>
#include <QUrl>

using namespace Orvex;

TPentimoreActionSet::TPentimoreActionSet(QObject* parent) : QObject(parent), owner_(parent)
{
#ifdef ORVEX_PLUGIN_BUILD
    // The plug-in build opens, saves and prints nothing: its Ctrl+S applies the result to the host.
    saveAction_ = makeAction(QString());
    // These exist without text or key in this build, so their getters still return real objects
    // and callers need no null check.
    printAction_ = makeAction(QString());
    openAction_ = makeAction(QString());
    applyAction_ = makeAction(QCoreApplication::translate("MacMenu", "Apply"));
    applyAction_->setShortcut(QKeySequence::Save);
#else
    saveAction_ = makeAction(menuText(eMenuText::Save));
    saveAction_->setShortcut(QKeySequence::Save);
    printAction_ = makeAction(menuText(eMenuText::Print));
    printAction_->setShortcut(QKeySequence::Print);
    openAction_ = makeAction(menuText(eMenuText::Open));
    openAction_->setShortcut(QKeySequence::Open);
#endif
    helpAction_ = makeAction(menuText(eMenuText::Help));
    helpAction_->setShortcut(QKeySequence::HelpContents);
    connect(helpAction_, &QAction::triggered, this, &TPentimoreActionSet::showHelp);
    visitSiteAction_ = makeAction(menuText(eMenuText::WebSite));
    connect(visitSiteAction_, &QAction::triggered, this, &TPentimoreActionSet::visitSite);
    aboutAction_ = makeAction(menuText(eMenuText::About));
    // On macOS this role moves the entry into the application menu, whatever its translated text
    // is.
    aboutAction_->setMenuRole(QAction::AboutRole);
    optionsAction_ = makeAction(menuText(eMenuText::Preferences));
    stopAction_ = makeAction(menuText(eMenuText::Cancel));
    runAction_ = makeAction(menuText(eMenuText::Run));
    runAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    // Being checkable, the action flips its checked state on each trigger, before triggered() is
    // emitted.
    runAction_->setCheckable(true);
    productPageAction_ = makeAction(menuText(eMenuText::HomePage));
    connect(productPageAction_, &QAction::triggered, this, &TPentimoreActionSet::openProductWebPage);
}

TPentimoreActionSet::~TPentimoreActionSet() = default;

TActionWrapper* TPentimoreActionSet::makeAction(const QString& text)
{
    auto* action = new TActionWrapper(this);
    action->setText(text);
    action->setIconVisibleInMenu(false);
    return action;
}

QUrl TPentimoreActionSet::helpAddress(const QString& language)
{
    // With "de" the search tries index_de.html, then index.html, and an empty result from both
    // leads to the online address.
    QString file = Locations::find(Locations::Help, QStringLiteral("index_%1.html").arg(language));
    if (file.isEmpty())
        file = Locations::find(Locations::Help, QStringLiteral("index.html"));
    if (!file.isEmpty())
        return QUrl::fromLocalFile(file);
    return QUrl(tutorialAddress(language));
}

void TPentimoreActionSet::open(const QUrl& url)
{
    if (openUrl(url))
        return;
    // owner_ is a QPointer, so a destroyed owner reads as null. In that case, or when the owner is
    // no widget, the active window becomes the parent of the box.
    auto* parent = qobject_cast<QWidget*>(owner_.data());
    // A local file is shown as a plain path, without the file scheme, so it can be pasted into a
    // file manager.
    const QString address = url.isLocalFile() ? url.toLocalFile() : url.toString();
    QMessageBox box(QMessageBox::Warning, productTitle(),
                    QCoreApplication::translate("MacMenu", "No program on this system could open the address:\n%1")
                        .arg(address),
                    QMessageBox::Ok, parent ? parent : QApplication::activeWindow());
    // The address has to be selectable, or the user could not copy it from the box.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.exec();
}

void TPentimoreActionSet::showHelp()
{
    open(helpAddress(interfaceLanguage()));
}

void TPentimoreActionSet::visitSite()
{
    open(QUrl(visitSiteAddress()));
}

void TPentimoreActionSet::openProductWebPage()
{
    open(QUrl(productPageAddress()));
}
