// The application object's services: the language switch, cross-thread calls, file-open
// requests and the network's readiness.
#include "app/OrvexApplication.h"

#include "app/Console.h"
#include "app/Languages.h"
#include "app/ProductTexts.h"
#include "foundation/LogCategories.h"
#include "foundation/StartupStatics.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QLibraryInfo>
#include <QNetworkReply>
#include <QSslError>
#include <QThread>

#include <cmath>
#include <mutex>

using namespace Orvex;

namespace {

std::mutex guiCallMutex;
std::function<void()> guiCallSlot;

bool loadTranslator(QTranslator& translator, const QString& file, bool reportFailure)
{
    const bool ok = translator.load(file);
    if (ok)
        qCDebug(kernelLogCategory) << "Loaded translation: " << file;
    else if (reportFailure)
        qCWarning(kernelLogCategory) << "Error loading translation: " << file;
    return ok;
}

// The catalogue of the language, else the English one: a language that ships no catalogue of its
// own would otherwise show the message ids ("MAINVIEW_HINT") instead of words.
void loadCatalogue(QTranslator& translator, const QString& stem, const QString& code)
{
    if (!loadTranslator(translator, stem + code + QStringLiteral(".qm"), true) && code != QLatin1String("en"))
        loadTranslator(translator, stem + QStringLiteral("en.qm"), true);
}

// Qt's own catalogue: from the resources, else from Qt's translations folder; first under the
// program's code, then under Qt's name for the language (Qt ships qt_ja, not qt_jp).
void loadQtCatalogue(QTranslator& translator, const QString& resources, const QString& code)
{
    const QString installed = QLibraryInfo::location(QLibraryInfo::TranslationsPath) + QLatin1Char('/');
    QStringList names{QStringLiteral("qt_") + code + QStringLiteral(".qm")};
    if (qtCatalogueCode(code) != code)
        names << QStringLiteral("qt_") + qtCatalogueCode(code) + QStringLiteral(".qm");
    QString last;
    for (const QString& name : names) {
        for (const QString& file : {resources + name, installed + name}) {
            last = file;
            if (translator.load(file)) {
                qCDebug(kernelLogCategory) << "Loaded translation: " << file;
                return;
            }
        }
    }
    if (code != QLatin1String("en"))
        qCWarning(kernelLogCategory) << "Error loading translation: " << last;
}

// The message box of show_dialog, run modally; the pressed standard button.
int runMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                  QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, title, text, buttons, parent);
    return box.exec();
}

struct MetaTypes
{
    MetaTypes()
    {
        qRegisterMetaType<QMessageBox::StandardButtons>("QMessageBox::StandardButtons");
        qRegisterMetaType<QMessageBox::Icon>("QMessageBox::Icon");
        qRegisterMetaType<int*>("int*");
    }
};

void registerMetaTypes()
{
    static const MetaTypes types;
    (void)types;
}

} // namespace

void OrvexApplication::switchLanguage(QString lang)
{
    if (lang == currentLanguage_)
        return;
    const QString code = resolveLanguageCode(lang, forcedLanguage_, languageList_);
    const QString resources = QStringLiteral(":/translate/Translations/");

    loadQtCatalogue(qtTranslator_, resources, code);
    loadCatalogue(libTranslator_, resources + QStringLiteral("orvexlib_"), code);
    const QString base = Orvex::applicationName().toLower().replace(QLatin1Char(' '), QLatin1Char('_'));
    loadCatalogue(appTranslator_, resources + base + QLatin1Char('_'), code);

    userSettings_.setValue(QLatin1String(kLangNoKey), code);
    currentLanguage_ = code;
    // The layers below the shell (format dialogs, writers' software text) read the product's
    // name from this property.
    setProperty("ProductName", ProductName());
    emit languageChanged(currentLanguage_);
}

void OrvexApplication::fillLanguageCombo(QComboBox* combo) const
{
    if (!combo)
        return;
    combo->clear();
    const QStringList offered = languageCodes(languageList_);
    for (const sLanguageRow& row : languageTable()) {
        if (offered.contains(QLatin1String(row.code)))
            combo->addItem(QString::fromUtf8(row.name), QString::fromLatin1(row.code));
    }
    const int current = combo->findData(currentLanguage_);
    combo->setCurrentIndex(current >= 0 ? current : 0);
    combo->setEnabled(forcedLanguage_.isEmpty());
}

void OrvexApplication::setStyleScale(double scale)
{
    if (scale == styleScale_ && !std::isnan(scale) && !std::isnan(styleScale_))
        return;
    styleScale_ = scale;
    emit styleScaleChanged(scale);
}

void OrvexApplication::quit()
{
    emit quitting();
    QCoreApplication::quit();
}

void OrvexApplication::show_dialog(QString title, QString msg, QMessageBox::StandardButtons buttons,
                                   QMessageBox::Icon ico, int* pRes)
{
    if (QThread::currentThread() != thread()) {
        registerMetaTypes();
        QMetaObject::invokeMethod(this, "show_dialog", Qt::BlockingQueuedConnection, Q_ARG(QString, title),
                                  Q_ARG(QString, msg), Q_ARG(QMessageBox::StandardButtons, buttons),
                                  Q_ARG(QMessageBox::Icon, ico), Q_ARG(int*, pRes));
        return;
    }
    const int result = runMessageBox(find_dialog_parent(), ico, title, msg, buttons);
    if (pRes)
        *pRes = result;
}

void OrvexApplication::show_dialog(QString title, QString msg, QMessageBox::StandardButtons buttons,
                                   QMessageBox::Icon ico)
{
    show_dialog(title, msg, buttons, ico, nullptr);
}

void OrvexApplication::show_dialog(QString title, QString msg, QMessageBox::StandardButtons buttons)
{
    show_dialog(title, msg, buttons, QMessageBox::NoIcon, nullptr);
}

void OrvexApplication::show_dialog(QString title, QString msg)
{
    show_dialog(title, msg, QMessageBox::Ok, QMessageBox::NoIcon, nullptr);
}

QWidget* OrvexApplication::find_dialog_parent()
{
    QWidget* candidate = nullptr;
    int widest = 0, highest = 0;
    for (QWidget* widget : topLevelWidgets()) {
        if (!widget->isVisible())
            continue;
        if (widget->height() > highest || widget->width() > widest) {
            candidate = widget;
            highest = std::max(highest, widget->height());
            widest = std::max(widest, widget->width());
        }
    }
    return candidate;
}

void OrvexApplication::do_in_gui_thread(std::function<void()> fn)
{
    if (!fn)
        return;
    if (QThread::currentThread() == thread()) {
        fn();
        return;
    }
    std::lock_guard<std::mutex> lock(guiCallMutex);
    guiCallSlot = nullptr;
    guiCallSlot = std::move(fn);
    QMetaObject::invokeMethod(this, "do_in_gui_thread_internal", Qt::BlockingQueuedConnection);
    guiCallSlot = nullptr;
}

void OrvexApplication::do_in_gui_thread_internal()
{
    if (guiCallSlot)
        guiCallSlot();
}

bool OrvexApplication::event(QEvent* e)
{
    if (e->type() == QEvent::FileOpen) {
        const QString file = static_cast<QFileOpenEvent*>(e)->file();
        if (openTarget_ && QFileInfo::exists(file)) {
            postEvent(openTarget_, new QFileOpenEvent(file));
            return true;
        }
        if (!openTarget_ && QFileInfo::exists(file))
            pendingOpenFiles_ << file;
    }
    return QApplication::event(e);
}

void OrvexApplication::postEventsOpenFileFromParams(QObject* window)
{
    openTarget_ = window;
    for (const QString& file : pendingOpenFiles_)
        postEvent(window, new QFileOpenEvent(file));
    pendingOpenFiles_.clear();
    // What Qt and the editor took from argv (Qt's options with their values, "--console") is
    // no file the user asked for: only the arguments left there are told to the user.
    QStringList left = arguments().mid(1);
    QList<QByteArray> bytes;
    Platform::nativeArgumentBytes(bytes);
    bool optionsEnded = false;
    for (int i = 1; i < nativeArguments_.size(); ++i) {
        const QString& argument = nativeArguments_[i];
        const bool untaken = left.removeOne(argument);
        if (QFileInfo::exists(argument)) {
            postEvent(window, new QFileOpenEvent(argument));
            continue;
        }
        qCWarning(kernelLogCategory) << "postEventsOpenFileFromParams(): skipped " << argument;
        if (untaken)
            noteUnopenedArgument(argument, bytes.value(i), optionsEnded);
    }
}

// "--" ends the options of a shell's command line: what follows is a file, whatever its name.
// A file whose name does not come back from its text is there, yet out of Qt's reach.
void OrvexApplication::noteUnopenedArgument(const QString& argument, const QByteArray& bytes, bool& optionsEnded)
{
    if (QFile::encodeName(argument) != bytes && Platform::existsByBytes(bytes))
        undecodableFiles_ << argument;
    else if (!optionsEnded && argument == QLatin1String("--"))
        optionsEnded = true;
    else if (!optionsEnded && argument.startsWith(QLatin1Char('-')))
        unknownOptions_ << argument;
    else
        missingOpenArguments_ << argument;
}

void OrvexApplication::OnNetInit()
{
    netReady_ = true;
    emit networkReady();
}

void OrvexApplication::onSslErrors(QNetworkReply* reply, const QList<QSslError>& errors)
{
    // no TLS error is ignored: the reply fails as Qt fails it
    if (errors.isEmpty())
        return;
    qCWarning(kernelLogCategory) << "SSL error:" << int(errors.front().error()) << errors.front().errorString()
                                 << "on URL" << reply->url();
}
