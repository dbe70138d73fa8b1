#pragma once

#include <QByteArray>
#include <QIODevice>

#include <vector>

// Logging rules: "category=level" or "prefix*=level", parsed, compacted and matched.
//
// Levels are Qt message type numbers naming the least severe type that stays on: 0 debug,
// 4 info, 1 warning, 2 critical, 3 nothing. Fatal messages are never switched off. The last
// matching rule wins. Pure functions; any thread.

namespace Orvex {

struct LogRule
{
    enum Kind
    {
        Exact = 0,
        Prefix = 1,
    };

    QByteArray pattern; // category name, or the part before "*"
    int level = 0;
    int kind = Exact;

    // One rule text; false when it is not a valid rule.
    static bool parse(const QByteArray& text, LogRule& out);

    bool matches(const char* category) const;
    // Whether this rule overrides `other` wherever `other` applies.
    bool covers(const LogRule& other) const;
};

// "debug"/"true" 0, "info" 4, "warning" 1, "critical" 2, "fatal"/"off"/"none"/"false" 3
// (exact, case-sensitive); -1 for anything else.
int parseLogLevel(const QByteArray& word);
// The banner's name of a level: "debug" ... "fatal" for 3, "<error>" otherwise.
const char* logLevelName(int level);
// "pattern[*]=level".
QByteArray logRuleText(const LogRule& rule);

// Splits a rules text at line feeds and ";" (everything from a "#" on dropped) and appends
// the valid rules; each invalid piece appends its error text to `errors`.
void appendLogRules(const QByteArray& text, std::vector<LogRule>& rules, QByteArray& errors);

// Drops the rules that later ones override and the ones that repeat the level of the nearest
// earlier rule covering them.
void compactLogRules(std::vector<LogRule>& rules);

struct LogSwitches
{
    bool debug = true;
    bool info = true;
    bool warning = true;
    bool critical = true;
};

// Applies every matching rule in order; false when none matched (switches untouched).
bool applyLogRules(const std::vector<LogRule>& rules, const char* category, LogSwitches& switches);

// The rule lines of a "LogRules.txt" document: those of the section "common" and those of the
// section `appSection` (lower case), each followed by ";". "#" starts a comment; section
// headers are matched without regard to case; lines before the first header are ignored.
void readLogRulesSections(QIODevice& device, const QByteArray& appSection, QByteArray& common,
                          QByteArray& app);

} // namespace Orvex
