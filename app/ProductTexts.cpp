#include "app/ProductTexts.h"

#include "app/OrvexApplication.h"
#include "app/ShellServices.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QStringList>
#include <QSysInfo>
#include <QUrl>

#include <iterator>

namespace Orvex {

QString applicationName()
{
    return QStringLiteral("Pentimore");
}

QString applicationNameLower()
{
    return applicationName().toLower();
}

QString ProductName()
{
    static const char source[] = "Pentimore AI";
    if (!QCoreApplication::instance())
        return QLatin1String(source);
    return QCoreApplication::translate("ProductName", source);
}

QString ProductVersion()
{
    return QStringLiteral("13.0");
}

QString fullVersionText()
{
    return QStringLiteral("13.0.1525.31091") + QStringLiteral(" app") + QStringLiteral(" (64bit)");
}

QString makerName()
{
    static const char source[] = "Orvex";
    if (!QCoreApplication::instance())
        return QLatin1String(source);
    return QCoreApplication::translate("ProductName", source).trimmed();
}

QString productTitle()
{
    return QStringLiteral("%1 %2 v.%3").arg(makerName(), ProductName(), ProductVersion());
}

QString organizationDomain()
{
    return QStringLiteral(ORVEX_ORGANIZATION_DOMAIN);
}

QString supportEmailAddress()
{
    return QStringLiteral(ORVEX_SUPPORT_EMAIL);
}

QString webSiteAddress()
{
    QString site = QStringLiteral(ORVEX_WEB_SITE);
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    return site;
}

QString interfaceLanguage()
{
    auto* app = qobject_cast<OrvexApplication*>(QCoreApplication::instance());
    const QString language = app ? app->currentInterfaceLanguage() : QString();
    return language.isEmpty() ? QStringLiteral("en") : language;
}

namespace {

// A language code as one path segment or query value: a forced code of the machine's settings
// can hold any character, and must not open a query, a fragment or another folder.
QString encoded(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

QString productPageAddress()
{
    return productPageAddress(interfaceLanguage());
}

QString productPageAddress(const QString& language)
{
    QString address = webSiteAddress() + QStringLiteral("/en/%1/index.php").arg(applicationNameLower());
    address.replace(QStringLiteral("/en/"), QLatin1Char('/') + encoded(language) + QLatin1Char('/'));
    if (!address.contains(QLatin1Char('?')))
        address += QStringLiteral("?utm_source=btn");
    return address;
}

QString newsFeedAddress()
{
    return newsFeedAddress(interfaceLanguage());
}

QString newsFeedAddress(const QString& language)
{
    QString site = QStringLiteral(ORVEX_NEWS_SITE);
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    // Every value fully encoded: QUrlQuery leaves "+" (a blank to the server) and "%" as they are.
    const std::pair<const char*, QString> items[] = {{"lang", language},
                                                     {"appid", QStringLiteral("1")},
                                                     {"platform", platformTag()},
                                                     {"os", QSysInfo::prettyProductName()},
                                                     {"ver", ProductVersion()}};
    QStringList query;
    for (const auto& [key, value] : items)
        query << QLatin1String(key) + QLatin1Char('=') + encoded(value);
    QUrl url(site + QStringLiteral("/rss.php"));
    url.setQuery(query.join(QLatin1Char('&')));
    return url.toString(QUrl::FullyEncoded);
}

QString tutorialAddress(const QString& language)
{
    return webSiteAddress() + QStringLiteral("/%1/%2/tutorial.php").arg(encoded(language), applicationNameLower());
}

QString visitSiteAddress()
{
    return webSiteAddress() + QStringLiteral("/?utm_source=app");
}

void retranslateCommonHints(QAbstractButton* button, int hint)
{
    if (!button)
        return;
    struct sHint
    {
        const char* toolTip;
        const char* statusTip;
    };
    static const sHint hints[] = {
        {nullptr, nullptr},
        {QT_TRANSLATE_NOOP("CommonText", "Load image from file"), QT_TRANSLATE_NOOP("CommonText", "LoadImage_HINT")},
        {QT_TRANSLATE_NOOP("CommonText", "Save result image into file"), QT_TRANSLATE_NOOP("CommonText", "SaveImage_HINT")},
        {QT_TRANSLATE_NOOP("CommonText", "Print result image on printer"), QT_TRANSLATE_NOOP("CommonText", "Print_HINT")},
        {QT_TRANSLATE_NOOP("CommonText", "Help"), QT_TRANSLATE_NOOP("CommonText", "Help_HINT")},
        {QT_TRANSLATE_NOOP("CommonText", "About the program"), QT_TRANSLATE_NOOP("CommonText", "Info_HINT")},
        {QT_TRANSLATE_NOOP("CommonText", "Apply the result to the image"), QT_TRANSLATE_NOOP("CommonText", "Apply_HINT")},
        {QT_TRANSLATE_NOOP("CommonText", "Preferences"), QT_TRANSLATE_NOOP("CommonText", "BTN_OPTION_HINT")},
        {QT_TRANSLATE_NOOP("CommonText", "Run"), QT_TRANSLATE_NOOP("CommonText", "Run_HINT")},
        {QT_TRANSLATE_NOOP("CommonText", "Cancel the result"), QT_TRANSLATE_NOOP("CommonText", "Cancel_HINT")},
        {QT_TRANSLATE_NOOP("CommonText", "Undo"), QT_TRANSLATE_NOOP("CommonText", "BTN_UNDO_HINT")},
        {QT_TRANSLATE_NOOP("CommonText", "Redo"), QT_TRANSLATE_NOOP("CommonText", "BTN_REDO_HINT")},
        {nullptr, nullptr}, // the product's home page, below
        {QT_TRANSLATE_NOOP("CommonText", "Batch processing"), QT_TRANSLATE_NOOP("CommonText", "BTN_BATCH_HINT")},
        {QT_TRANSLATE_NOOP("CommonText", "Share"), QT_TRANSLATE_NOOP("CommonText", "BTN_SHARE_HINT")},
    };
    QString toolTip, statusTip;
    if (hint == 12) {
        toolTip = QCoreApplication::translate("MacMenu", "%1 home page...").arg(ProductName());
    } else if (hint > 0 && hint < int(std::size(hints))) {
        toolTip = QCoreApplication::translate("CommonText", hints[hint].toolTip);
        statusTip = QCoreApplication::translate("CommonText", hints[hint].statusTip);
    }
    button->setText(QString());
    button->setToolTip(toolTip);
    button->setStatusTip(statusTip);
}

} // namespace Orvex
