/*
 * Composes menu texts from translated pieces and the product name, which is inserted as it is.
 * Translations are looked up on each call, so a text fetched earlier does not follow a change of
 * language.
 */
#include "app/MenuTexts.h"

#include "app/ProductTexts.h"

#include <QCoreApplication>

namespace Orvex {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("MacMenu", text);
}

} // namespace

QString menuText(eMenuText which)
{
    const QString product = ProductName();
    switch (which) {
    case eMenuText::About:
        return tr("About Orvex") + QLatin1Char(' ') + product + QStringLiteral("...");
    case eMenuText::Cancel:
        return tr("Cancel");
    case eMenuText::Help:
        return tr("Orvex ") + product + QLatin1Char(' ') + tr("&help...");
    case eMenuText::Open:
        return tr("&Open...");
    case eMenuText::Preferences:
        return tr("Preferences...");
    case eMenuText::Print:
        return tr("&Print...");
    case eMenuText::HomePage:
        // The placeholder lets a translation move the name within the sentence.
        return tr("%1 home page...").arg(tr("Orvex ") + product);
    case eMenuText::Run:
        return tr("&Run");
    case eMenuText::Save:
        return tr("&Save...");
    case eMenuText::WebSite:
        return tr("Orvex web-site");
    }
    return QString();
}

} // namespace Orvex
