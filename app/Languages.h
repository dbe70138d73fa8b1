#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// The interface languages: the table of the language chooser, the language list on offer, the
// system's preferred language and the normalisation of a requested code. Pure functions over
// given facts plus the readers of those facts; any thread.

namespace Orvex {

namespace Platform {
struct sRegValue;
}

struct sLanguageRow
{
    const char* code;
    const char* name; // UTF-8
};
// en, de, fr, es, it, pt, jp, cn, ru with their own names, in the chooser's order.
const std::vector<sLanguageRow>& languageTable();

// The list on offer when nothing else gives one.
QString builtInLanguageList(); // "en de fr es ru it pt jp"

// The forced language (lower case) as the whole list, else a shipped list (Latin-1) with a code,
// else the built-in list.
QString languageListFor(const QString& forcedLanguage, const QByteArray& shippedList);

// The codes of a language list: its words, split at any white space.
QStringList languageCodes(const QString& languageList);
// The code of this system for an ISO 639 code: "ja" is "jp", "zh" is "cn", others stay.
QString languageFromIsoCode(const QString& iso);

// The code Qt names its own catalogue of a language with: "ja" for jp, "zh_CN" for cn, others stay.
QString qtCatalogueCode(const QString& code);

// The first string of the preferred UI languages (a text or text list), when longer than two
// characters: its first two characters in lower case (as `languageFromIsoCode`); else empty.
QString languageFromPreferred(const Platform::sRegValue& value);
// "ll_CC..." (two lower-case letters, "_", two upper-case letters): "ll" (as `languageFromIsoCode`);
// else empty.
QString languageFromLocale(const QByteArray& value);
// The preferred UI languages, then LANGUAGE, LC_ALL, LC_MESSAGES and LANG through `env`, then "en".
QString systemLanguage(const Platform::sRegValue& preferred, const std::function<QByteArray(const char*)>& env);
// The same with the user's registry value and the process environment.
QString systemLanguage();

// The code a switch loads: the forced language when set, else `requested`; a single digit
// names a language (1 de, 2 fr, 3 es, 4 ru, 5 it, 6 pt, 7 jp, other digits en); "sp" is "es";
// a code that is not one of the list's words becomes "en".
QString resolveLanguageCode(const QString& requested, const QString& forcedLanguage, const QString& languageList);

} // namespace Orvex
