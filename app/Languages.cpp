/*
 * Works out the code of the interface language. systemLanguage tries the stored preference and
 * then the locale variables, and both ways pass through languageFromIsoCode, which turns ISO codes
 * into the codes used here. resolveLanguageCode is a separate check that holds a requested code
 * against a list such as languageListFor returns. Nothing is kept between calls but constant
 * tables.
 */
#include "app/Languages.h"

#include "foundation/platform/Registry.h"

#include <QRegularExpression>
#include <QStringList>

namespace Orvex {

const std::vector<sLanguageRow>& languageTable()
{
    // The c cedilla and "ais" are separate literals because a hex escape takes in every hex digit
    // that follows, and the "a" would be read as part of it.
    static const std::vector<sLanguageRow> table = {
        {"en", "English"},
        {"de", "Deutsch"},
        {"fr", "Fran\xc3\xa7" "ais"},
        {"es", "Espa\xc3\xb1ol"},
        {"it", "Italiano"},
        {"pt", "Portugu\xc3\xaas"},
        {"jp", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"},
        {"cn", "\xe7\xae\x80\xe4\xbd\x93\xe4\xb8\xad\xe6\x96\x87"},
        {"ru", "\xd0\xa0\xd1\x83\xd1\x81\xd1\x81\xd0\xba\xd0\xb8\xd0\xb9"},
    };
    return table;
}

QString builtInLanguageList()
{
    return QStringLiteral("en de fr es ru it pt jp");
}

QString languageListFor(const QString& forcedLanguage, const QByteArray& shippedList)
{
    if (!forcedLanguage.isEmpty())
        return forcedLanguage;
    // a list of blanks or line breaks alone would offer no language at all
    const QString shipped = QString::fromLatin1(shippedList);
    if (!languageCodes(shipped).isEmpty())
        return shipped;
    return builtInLanguageList();
}

QStringList languageCodes(const QString& languageList)
{
    // A list file saved by an editor ends in a line break (or CR LF); that is no part of the last code.
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return languageList.split(blanks, Qt::SkipEmptyParts);
}

QString languageFromIsoCode(const QString& iso)
{
    // The system reports ISO 639 codes; Japanese and Chinese have codes of their own here.
    if (iso == QLatin1String("ja"))
        return QStringLiteral("jp");
    if (iso == QLatin1String("zh"))
        return QStringLiteral("cn");
    return iso;
}

QString qtCatalogueCode(const QString& code)
{
    if (code == QLatin1String("jp"))
        return QStringLiteral("ja");
    if (code == QLatin1String("cn"))
        return QStringLiteral("zh_CN");
    return code;
}

QString languageFromPreferred(const Platform::sRegValue& value)
{
    QString first;
    if (value.type == Platform::sRegValue::String)
        first = value.text;
    else if (value.type == Platform::sRegValue::MultiString && !value.list.isEmpty())
        first = value.list.front();
    else
        return QString();
    // "de-DE" gives de and "ja-JP" gives jp, while a bare "de" gives nothing and leaves the choice
    // to the environment.
    return first.size() > 2 ? languageFromIsoCode(first.left(2).toLower()) : QString();
}

QString languageFromLocale(const QByteArray& value)
{
    auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
    auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
    // The size test comes first, so the fixed indexes stay inside the value. "de_DE.UTF-8" gives
    // de, "C.UTF-8" fails at its capital, and nothing after the fifth byte is looked at.
    if (value.size() < 5 || !lower(value[0]) || !lower(value[1]) || value[2] != '_' || !upper(value[3]) ||
        !upper(value[4]))
        return QString();
    return languageFromIsoCode(QString::fromLatin1(value.left(2)));
}

QString systemLanguage(const Platform::sRegValue& preferred, const std::function<QByteArray(const char*)>& env)
{
    const QString fromPreferred = languageFromPreferred(preferred);
    if (!fromPreferred.isEmpty())
        return fromPreferred;
    // An unset or unusable value passes the turn to the next name: with only LANG=ja_JP.UTF-8 set,
    // the result is jp.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString language = languageFromLocale(env(name));
        if (!language.isEmpty())
            return language;
    }
    return QStringLiteral("en");
}

QString systemLanguage()
{
    const Platform::sRegValue preferred = Platform::Registry::read(
        Platform::RegRoot::CurrentUser, QStringLiteral("Control Panel\\Desktop"), QStringLiteral("PreferredUILanguages"));
    return systemLanguage(preferred, [](const char* name) { return qgetenv(name); });
}

QString resolveLanguageCode(const QString& requested, const QString& forcedLanguage, const QString& languageList)
{
    QString code = forcedLanguage.isEmpty() ? requested : forcedLanguage;
    // isDigit also accepts the digits of other scripts, which would index far outside the table
    // below; the bound of 128 leaves 0 to 9.
    if (code.size() == 1 && code[0].isDigit() && code[0].unicode() < 128) {
        // Follows the order of the built-in list, not that of the chooser's table: 4 is ru here,
        // while entry 4 of languageTable, counted from 0, is it.
        static const char* const byDigit[] = {"en", "de", "fr", "es", "ru", "it", "pt", "jp", "en", "en"};
        code = QLatin1String(byDigit[code[0].unicode() - '0']);
    }
    // Has to run before the list check, where "es" is the word that can be found.
    if (code == QLatin1String("sp"))
        code = QStringLiteral("es");
    // whole words only: a fragment such as "e" or "n d" is no language
    if (!languageCodes(languageList).contains(code))
        code = QStringLiteral("en");
    return code;
}

} // namespace Orvex
