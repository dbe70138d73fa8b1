#pragma once

#include <QAction>
#include <QObject>
#include <QPointer>

// The main window's action set: Open, Save, Print, Stop, Help, the maker's web site, About,
// Preferences, Run and the product's home page, with their menu texts (context "MacMenu") and
// standard keys. The set opens the help, the web site and the product page itself (or tells the
// user the address when nothing on the system can open it); the main
// window connects the other actions to its own slots. Created with the main window as parent;
// the actions are children of the set. GUI thread.

// A plain action; the type marks the actions of the set.
class TActionWrapper : public QAction
{
    Q_OBJECT
public:
    explicit TActionWrapper(QObject* parent) : QAction(parent) {}
};

class TPentimoreActionSet : public QObject
{
    Q_OBJECT
public:
    explicit TPentimoreActionSet(QObject* parent);
    ~TPentimoreActionSet() override;

    QAction* openAction() const { return openAction_; }
    QAction* saveAction() const { return saveAction_; }
    QAction* printAction() const { return printAction_; }
    // The plug-in build's "Apply" (Ctrl+S); null in the standalone build.
    QAction* applyAction() const { return applyAction_; }
    QAction* stopAction() const { return stopAction_; }
    QAction* helpAction() const { return helpAction_; }
    QAction* visitSiteAction() const { return visitSiteAction_; }
    QAction* aboutAction() const { return aboutAction_; }
    QAction* optionsAction() const { return optionsAction_; }
    QAction* runAction() const { return runAction_; }
    QAction* productPageAction() const { return productPageAction_; }

    // The help file's address for a language: index_<language>.html, else index.html, of the help
    // folder; else the online tutorial.
    static QUrl helpAddress(const QString& language);

private slots:
    void showHelp();
    void visitSite();
    void openProductWebPage();

private:
    TActionWrapper* makeAction(const QString& text);
    // Opens the address; when the system has nothing to open it with, says so and shows the
    // address for the user to take elsewhere.
    void open(const QUrl& url);

    QPointer<QObject> owner_;
    TActionWrapper* openAction_;
    TActionWrapper* saveAction_;
    TActionWrapper* printAction_;
    TActionWrapper* applyAction_ = nullptr;
    TActionWrapper* stopAction_;
    TActionWrapper* helpAction_;
    TActionWrapper* visitSiteAction_;
    TActionWrapper* aboutAction_;
    TActionWrapper* optionsAction_;
    TActionWrapper* runAction_;
    TActionWrapper* productPageAction_;
};
