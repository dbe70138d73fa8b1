/*
 * Parses rule texts, reduces the resulting list and applies it to category names. The order of the
 * list carries the meaning: a later match replaces an earlier one, so rules are appended in rising
 * priority and compaction keeps their sequence. Compaction finds covering prefixes through
 * LogPatternTrie and drops only rules whose absence changes no category's result.
 */
#include "app/LoggerRules.h"

#include "app/LogPatternTrie.h"

#include <QSet>

#include <cstring>

namespace Orvex {

// The numbers do not rise with severity: info is 4 but lies between debug 0 and warning 1. Levels
// must therefore not be compared with < or >.
int parseLogLevel(const QByteArray& word)
{
    if (word == "debug" || word == "true")
        return 0;
    if (word == "info")
        return 4;
    if (word == "warning")
        return 1;
    if (word == "critical")
        return 2;
    if (word == "fatal" || word == "off" || word == "none" || word == "false")
        return 3;
    return -1;
}

const char* logLevelName(int level)
{
    switch (level) {
    case 0:
        return "debug";
    case 4:
        return "info";
    case 1:
        return "warning";
    case 2:
        return "critical";
    case 3:
        return "fatal";
    default:
        return "<error>";
    }
}

// "lib.* = info" gives the pattern "lib.", kind Prefix, level 4. A star is accepted only once and
// at the end, so "a*b=off" fails. On failure `out` is left untouched.
bool LogRule::parse(const QByteArray& text, LogRule& out)
{
    if (text.count('=') != 1)
        return false;
    const int eq = text.indexOf('=');
    QByteArray category = text.left(eq).trimmed();
    const QByteArray word = text.mid(eq + 1).trimmed();
    // a category name is a C string: a zero byte would match (strncmp) where compaction,
    // comparing whole patterns, sees no overlap
    if (category.isEmpty() || word.isEmpty() || category.contains('\0'))
        return false;
    const int level = parseLogLevel(word);
    if (level < 0)
        return false;
    const int stars = category.count('*');
    if (stars > 1 || (stars == 1 && !category.endsWith('*')))
        return false;
    out.level = level;
    out.kind = stars ? Prefix : Exact;
    // A lone "*" leaves an empty pattern, a prefix of every category.
    if (stars)
        category.chop(1);
    out.pattern = category;
    return true;
}

bool LogRule::matches(const char* category) const
{
    if (!category)
        return false;
    // A category shorter than the pattern fails at its terminating zero: "lib" does not match
    // "lib.*".
    if (kind == Prefix)
        return std::strncmp(category, pattern.constData(), std::size_t(pattern.size())) == 0;
    return pattern == category;
}

// "lib.*" covers both "lib.mt" and "lib.mt*". An exact rule covers only the same exact pattern, so
// "lib" does not cover "lib*".
bool LogRule::covers(const LogRule& other) const
{
    if (kind == Prefix && other.pattern.startsWith(pattern))
        return true;
    return kind == other.kind && pattern == other.pattern;
}

QByteArray logRuleText(const LogRule& rule)
{
    QByteArray text = rule.pattern;
    if (rule.kind == LogRule::Prefix)
        text += '*';
    text += '=';
    text += logLevelName(rule.level);
    return text;
}

void appendLogRules(const QByteArray& text, std::vector<LogRule>& rules, QByteArray& errors)
{
    QByteArray body = text;
    const int hash = body.indexOf('#');
    if (hash >= 0) {
        body = body.left(hash).trimmed();
        if (body.isEmpty())
            return;
    }
    QByteArray piece;
    auto flush = [&] {
        // a piece of blanks only (e.g. after a trailing "; ") is no rule and no error
        if (!piece.trimmed().isEmpty()) {
            LogRule rule;
            if (LogRule::parse(piece, rule))
                rules.push_back(rule);
            else
                errors += "Logger ERROR: LogRule::parse() failed on \"" + piece + '"';
        }
        piece.clear();
    };
    for (char c : body) {
        if (c == '\n' || c == ';')
            flush();
        else
            piece += c;
    }
    // The last rule usually has no separator after it and would be lost without this call.
    flush();
}

// A rule goes when a later one covers it: a later prefix rule whose pattern begins its pattern,
// or a later exact rule of the same pattern.
std::vector<LogRule> withoutOverridden(const std::vector<LogRule>& rules)
{
    LogPatternTrie laterPrefixes;
    QSet<QByteArray> laterExact;
    std::vector<bool> overridden(rules.size(), false);
    // Walks from the last rule to the first, so the two containers hold only later rules. Testing
    // before the decrement keeps the unsigned index from wrapping at 0 and skips an empty list.
    for (std::size_t i = rules.size(); i-- > 0;) {
        const LogRule& rule = rules[i];
        overridden[i] = laterPrefixes.lastMarkBeginning(rule.pattern) >= 0 ||
                        (rule.kind == LogRule::Exact && laterExact.contains(rule.pattern));
        // Overridden rules are entered too; this changes nothing, as whatever covers them also
        // covers all that they cover. The mark is 0 because only its presence counts.
        if (rule.kind == LogRule::Prefix)
            laterPrefixes.insert(rule.pattern, 0);
        else
            laterExact.insert(rule.pattern);
    }
    std::vector<LogRule> kept;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        if (!overridden[i])
            kept.push_back(rules[i]);
    }
    return kept;
}

void compactLogRules(std::vector<LogRule>& rules)
{
    std::vector<LogRule> kept = withoutOverridden(rules);
    // Among the kept rules none has an equal later one, so only an earlier prefix rule can cover
    // a rule; removing a later rule changes no earlier rule's nearest cover.
    LogPatternTrie earlierPrefixes;
    std::vector<bool> repeated(kept.size(), false);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        // Marks are indices that grow along the list, so the largest one is the nearest earlier
        // cover.
        const int cover = earlierPrefixes.lastMarkBeginning(kept[i].pattern);
        // Only the nearest cover counts. In "lib.*=info; lib.mt*=off; lib.mt.x=info" the last rule
        // stays, since its nearest cover says off, although the first has its level.
        repeated[i] = cover >= 0 && kept[std::size_t(cover)].level == kept[i].level;
        if (kept[i].kind == LogRule::Prefix)
            earlierPrefixes.insert(kept[i].pattern, int(i));
    }
    rules.clear();
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (!repeated[i])
            rules.push_back(kept[i]);
    }
}

bool applyLogRules(const std::vector<LogRule>& rules, const char* category, LogSwitches& switches)
{
    bool matched = false;
    for (const LogRule& rule : rules) {
        if (!rule.matches(category))
            continue;
        matched = true;
        // Each match sets all four switches anew, so nothing of an earlier match remains. Level 1
        // leaves warning and critical on, level 3 none.
        switches.debug = rule.level == 0;
        switches.info = rule.level == 0 || rule.level == 4;
        switches.warning = rule.level == 0 || rule.level == 4 || rule.level == 1;
        switches.critical = rule.level != 3;
    }
    return matched;
}

void readLogRulesSections(QIODevice& device, const QByteArray& appSection, QByteArray& common,
                          QByteArray& app)
{
    enum { None, Common, App } section = None;
    while (!device.atEnd()) {
        QByteArray line = device.readLine();
        // Comments are cut line by line here, because appendLogRules drops everything after the
        // first "#" of the whole text.
        const int hash = line.indexOf('#');
        if (hash >= 0)
            line.truncate(hash);
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            const QByteArray name = line.mid(1, line.size() - 2).trimmed().toLower();
            // An unknown header ends the current section, and its lines are skipped. A section may
            // occur several times; its lines add up.
            section = name == "common" ? Common : name == appSection ? App : None;
            continue;
        }
        if (section == Common)
            common += line + ';';
        else if (section == App)
            app += line + ';';
    }
}

} // namespace Orvex
