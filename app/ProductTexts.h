#pragma once

#include <QString>

class QAbstractButton;

// The texts that name the product and its version, the web addresses built from them and the
// common hints of the main window's buttons.
//
// The names and the version are fixed texts that work before the application object exists;
// ProductName and makerName are translated (context "ProductName") once it does. The web
// hosts and the support address are settings of the build (ORVEX_WEB_SITE, ORVEX_NEWS_SITE,
// ORVEX_SUPPORT_EMAIL, ORVEX_ORGANIZATION_DOMAIN in app/CMakeLists.txt). The addresses and the
// hints follow the current interface language ("en" without an application object).
// Translated texts and hints: GUI thread; the fixed texts: any thread.

namespace Orvex {

QString applicationName();      // "Pentimore"
QString applicationNameLower(); // "pentimore"
QString ProductName();          // "Pentimore AI"
QString ProductVersion();       // "13.0"
QString fullVersionText();      // "13.0.1525.31091 app (64bit)"
QString makerName();            // "Orvex"
// Window and message titles: "%1 %2 v.%3" with the maker, ProductName and ProductVersion.
QString productTitle();

QString organizationDomain();
QString supportEmailAddress();
QString webSiteAddress();        // the maker's site, without a trailing "/"

// The interface language of the application object, "en" when there is none or none is set.
QString interfaceLanguage();

// <site>/<language>/pentimore/index.php?utm_source=btn
QString productPageAddress();
QString productPageAddress(const QString& language);
// <news site>/rss.php with lang, appid, platform, os and ver, in that order.
QString newsFeedAddress();
QString newsFeedAddress(const QString& language);
// The online tutorial for a language, when no help file is installed. Languages are
// percent-encoded in every address.
QString tutorialAddress(const QString& language);
// The maker's site with a query that marks the visit as coming from the program.
QString visitSiteAddress();

// Sets the button's text to empty and its tool tip and status tip (context "CommonText") for
// hint number 0..14; any other number clears all three like 0.
void retranslateCommonHints(QAbstractButton* button, int hint);

} // namespace Orvex
