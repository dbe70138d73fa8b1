#pragma once

#include "foundation/SettingsGroup.h"
#include "foundation/TSettings.h"

#include <QApplication>
#include <QFutureWatcher>
#include <QIcon>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSettings>
#include <QStringList>
#include <QTranslator>

#include <functional>

class QComboBox;
class QNetworkReply;
class QSslError;

// The editor's application object: one instance, on main's stack, reached by every part as the
// global application instance (OrvexApplication::instance()).
//
// The constructor brings the process up in a fixed order and writes one debug line per step on
// "lib.kernel": the logger, the style library's resources, the three translators, the interface
// language ("LangNo", else the system's preferred language, else the locale variables, else
// "en"; a machine-wide "ForceLang" overrides every choice), the organisation and application
// names and the window icon, "NoInternet", the raw command line, the background TLS set-up,
// and last the style from "Style" and "UIScale". The destructor removes the translators and
// syncs the settings.
//
// Services: the language switch, the interface scale, message boxes and functions run on the
// GUI thread for any thread (show_dialog, do_in_gui_thread), file-open requests routed to the
// main window, the network's readiness and the settings groups of the user's store.
//
// Threads: GUI thread, except show_dialog and do_in_gui_thread (any thread; blocking; never from
// a thread the GUI thread is waiting for).

class OrvexApplication : public QApplication
{
    Q_OBJECT
public:
    OrvexApplication(int& argc, char** argv);
    OrvexApplication(int& argc, char** argv, const QString& applicationName);
    ~OrvexApplication() override;

    // The application object, or null when the process has another or none.
    static OrvexApplication* instance();

    // A read-write group of the user's settings: settingsBase joined with `name`.
    Orvex::SettingsGroupRW settingsGroup(const QString& name);
    // The user's settings file itself, for a read-modify-write that other editors may race.
    QSettings& userSettingsFile() { return userSettings_; }
    Orvex::ISettings* settingsStore() { return &settingsStore_; }

    double styleScale() const { return styleScale_; }
    bool isNetworkReady() const { return netReady_; }
    // The language last switched to; empty before the first switch.
    const QString& currentInterfaceLanguage() const { return currentLanguage_; }
    const QString& languageList() const { return languageList_; }
    const QString& forcedLanguage() const { return forcedLanguage_; }
    const QStringList& nativeArguments() const { return nativeArguments_; }
    const QStringList& pendingOpenFiles() const { return pendingOpenFiles_; }
    // The file arguments of the command line that named no existing file (options aside).
    const QStringList& missingOpenArguments() const { return missingOpenArguments_; }
    // The options of the command line that neither Qt nor the editor takes.
    const QStringList& unknownOptions() const { return unknownOptions_; }
    // The command line's files whose names are no text in the system's encoding (Latin-1
    // bytes under UTF-8): Qt's file functions cannot reach them.
    const QStringList& undecodableFiles() const { return undecodableFiles_; }
    QIcon applicationIcon() const { return appIcon_; }
    QNetworkAccessManager* networkManager() { return &networkManager_; }
    bool noInternet() const { return noInternet_; }

    // The window becomes the target of file-open requests; the requests that waited and then
    // every existing file named on the command line are posted to it as QFileOpenEvents.
    void postEventsOpenFileFromParams(QObject* window);
    // The preferences dialog's language chooser: the table's languages on offer, the current one
    // selected; disabled while a language is forced.
    void fillLanguageCombo(QComboBox* combo) const;

    // Runs fn on the GUI thread and returns when it has run; callers from other threads take turns.
    Q_INVOKABLE void do_in_gui_thread(std::function<void()> fn);
    // The visible top-level widget that grew the largest extent so far in Qt's order, or null.
    Q_INVOKABLE QWidget* find_dialog_parent();

    // An icon size from a resource path "<dir>/<product>_<n>x<n>.png" (product compared
    // without regard to case); 0 when the path does not name one.
    static int iconSizeFromPath(const QString& path, const QString& product);

signals:
    void languageChanged(QString language);
    void styleScaleChanged(double scale);
    void styleChanged();
    void quitting();
    void networkReady();

public slots:
    void switchLanguage(QString lang);
    void setStyleScale(double scale);
    void quit();
    void show_dialog(QString title, QString msg, QMessageBox::StandardButtons buttons, QMessageBox::Icon ico,
                     int* pRes);
    void show_dialog(QString title, QString msg, QMessageBox::StandardButtons buttons, QMessageBox::Icon ico);
    void show_dialog(QString title, QString msg, QMessageBox::StandardButtons buttons);
    void show_dialog(QString title, QString msg);
    void OnNetInit();

protected:
    bool event(QEvent* e) override;

private:
    Q_INVOKABLE void do_in_gui_thread_internal();
    void onSslErrors(QNetworkReply* reply, const QList<QSslError>& errors);
    void loadLanguageList(const QString& applicationName);
    QIcon buildWindowIcon() const;
    void noteUnopenedArgument(const QString& argument, const QByteArray& bytes, bool& optionsEnded);

    QString languageList_;
    QString forcedLanguage_;
    QTranslator appTranslator_;
    QTranslator libTranslator_;
    QTranslator qtTranslator_;
    QString settingsBase_;
    QSettings userSettings_;
    Orvex::TSettings<QSettings> settingsStore_;
    QString currentLanguage_;
    QStringList nativeArguments_;
    QIcon appIcon_;
    QStringList pendingOpenFiles_;
    QStringList missingOpenArguments_;
    QStringList unknownOptions_;
    QStringList undecodableFiles_;
    double styleScale_ = 1.0;
    QPointer<QObject> openTarget_;
    bool netReady_ = false;
    QFutureWatcher<void> tlsWatcher_;
    QNetworkAccessManager networkManager_;
    bool noInternet_ = false;
};
