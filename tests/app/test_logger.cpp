/*
 * Checks the logger from its parts up to the whole. Rule text is parsed, compacted and applied to
 * category names first, then come the pattern trie, the line and banner formats and the system
 * texts, all by direct calls. The logger itself is run in a child process: LoggerProcess lays out
 * a temporary directory with rules and settings, starts this test program again with a filter for
 * one of the LoggerChild tests, and reads the log file the child leaves. An environment variable
 * tells the child tests that they are the child; without it they skip. The expected texts are
 * exact, so a change of wording or spacing in the logger has to be made here too.
 */
#include "app/LogPatternTrie.h"
#include "app/Logger.h"
#include "app/LoggerRules.h"
#include "app/detail/LoggerFormat.h"
#include "foundation/LogCategories.h"
#include "foundation/LogOutput.h"
#include "foundation/platform/Paths.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QMap>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <algorithm>
#include <thread>

using namespace Orvex;

namespace {

// Parses a whole rule text. Refused rules only show in errors, so a test that passes no array
// there sees them as missing from the result.
std::vector<LogRule> rulesOf(const char* text, QByteArray* errors = nullptr)
{
    std::vector<LogRule> rules;
    QByteArray ignored;
    appendLogRules(text, rules, errors ? *errors : ignored);
    return rules;
}

// Spells rules back in one form for each level, whatever word they were read from: "lib.nn=off"
// comes back as "lib.nn=fatal".
QByteArrayList texts(const std::vector<LogRule>& rules)
{
    QByteArrayList out;
    for (const LogRule& r : rules)
        out << logRuleText(r);
    return out;
}

std::string show(const QByteArrayList& list)
{
    return list.join(" | ").toStdString();
}

} // namespace

// ---------------------------------------------------------------- rules

TEST(LoggerRules, LevelWords)
{
    // The numbers are Qt's QtMsgType values, not a scale of severity: info is 4 although it ranks
    // between debug and warning, so levels can't be compared with < as they stand. The words that
    // switch a category off share 3 with "fatal". Words are matched with their case, and -1 means
    // no level.
    const std::pair<const char*, int> table[] = {
        {"debug", 0}, {"true", 0},  {"info", 4},   {"warning", 1}, {"critical", 2}, {"fatal", 3},
        {"off", 3},   {"none", 3},  {"false", 3},  {"Debug", -1},  {"warn", -1},    {"", -1},
        {"1", -1},    {"INFO", -1},
    };
    for (const auto& [word, level] : table)
        EXPECT_EQ(parseLogLevel(word), level) << word;
}

TEST(LoggerRules, ParseTable)
{
    struct Case
    {
        const char* text;
        bool valid;
        const char* pattern;
        int kind;
        int level;
    };
    // The star is cut from the pattern and lives on in the kind: "lib.*" becomes the Prefix
    // "lib.", and "*" the empty Prefix, which begins all names. A star counts only at the end. In
    // the refused rows the last three fields are fillers that are not compared.
    const Case cases[] = {
        {"lib.kernel=debug", true, "lib.kernel", LogRule::Exact, 0},
        {"  lib.kernel  =  warning ", true, "lib.kernel", LogRule::Exact, 1},
        {"lib.*=info", true, "lib.", LogRule::Prefix, 4},
        {"*=off", true, "", LogRule::Prefix, 3},
        {"lib.d*=critical", true, "lib.d", LogRule::Prefix, 2},
        {"a=b=debug", false, "", 0, 0},
        {"lib.*.x=debug", false, "", 0, 0},
        {"*lib=debug", false, "", 0, 0},
        {"lib**=debug", false, "", 0, 0},
        {"lib=loud", false, "", 0, 0},
        {"=debug", false, "", 0, 0},
        {"lib=", false, "", 0, 0},
        {"lib", false, "", 0, 0},
    };
    for (const Case& c : cases) {
        LogRule rule;
        ASSERT_EQ(LogRule::parse(c.text, rule), c.valid) << c.text;
        if (!c.valid)
            continue;
        EXPECT_EQ(rule.pattern, QByteArray(c.pattern)) << c.text;
        EXPECT_EQ(rule.kind, c.kind) << c.text;
        EXPECT_EQ(rule.level, c.level) << c.text;
    }
}

TEST(LoggerRules, SplittingCommentsAndErrors)
{
    QByteArray errors;
    // Both the line break and ";" part rules, and the empty piece in ";;" is passed over without
    // an error. A refused rule doesn't stop the ones after it, so "ok=warning" still arrives. The
    // error texts are joined with nothing between them.
    const auto rules = rulesOf("a=debug\nb*=info;;bad==x;c=loud;ok=warning", &errors);
    EXPECT_EQ(show(texts(rules)), "a=debug | b*=info | ok=warning");
    EXPECT_EQ(errors, QByteArray("Logger ERROR: LogRule::parse() failed on \"bad==x\""
                                 "Logger ERROR: LogRule::parse() failed on \"c=loud\""));

    // "#" drops the rest, rules after a ";" included
    EXPECT_EQ(show(texts(rulesOf("a=debug # comment;b=info"))), "a=debug");
    EXPECT_TRUE(rulesOf("  # only a comment").empty());
    EXPECT_EQ(show(texts(rulesOf("a=debug\r\n"))), "a=debug");
}

TEST(LoggerRules, Compaction)
{
    // Two reasons drop a rule: a later one covers it, or it repeats the level of the earlier rule
    // that covers it. The third row needs both: "lib.d*=debug" overrides "lib.doc=warning", and is
    // then itself dropped because "lib.*=debug" already says the same. The fifth row keeps both
    // rules, as the narrower one comes later with another level.
    const std::pair<const char*, const char*> table[] = {
        {"lib.dv=info;lib.dv=critical", "lib.dv=critical"},
        {"lib.*=debug;lib.doc=debug", "lib.*=debug"},
        {"lib.*=debug;lib.doc=warning;lib.d*=debug", "lib.*=debug"},
        {"lib.doc=warning;lib.*=debug", "lib.*=debug"},
        {"lib.*=debug;lib.doc=warning", "lib.*=debug | lib.doc=warning"},
        {"*=critical;lib.*=critical;lib.nn=debug", "*=critical | lib.nn=debug"},
        {"a=info;a*=info", "a*=info"},
        {"a*=info;a=debug;a=info", "a*=info"},
    };
    for (const auto& [input, output] : table) {
        auto rules = rulesOf(input);
        compactLogRules(rules);
        EXPECT_EQ(show(texts(rules)), output) << input;
    }
}

// The compaction as its two passes are defined, pair by pair.
std::vector<LogRule> compactedPairwise(const std::vector<LogRule>& rules)
{
    // True when a matches all the names b matches. A Prefix covers longer patterns of either kind,
    // while an Exact rule covers only its own twin: "a" does not cover "a*".
    const auto covers = [](const LogRule& a, const LogRule& b) {
        return (a.kind == LogRule::Prefix && b.pattern.startsWith(a.pattern)) ||
               (a.kind == b.kind && a.pattern == b.pattern);
    };
    std::vector<LogRule> kept;
    // First pass: a rule with a covering rule anywhere after it can't be the last match for a
    // name, so it goes.
    for (std::size_t i = 0; i < rules.size(); ++i) {
        bool overridden = false;
        for (std::size_t j = i + 1; j < rules.size(); ++j)
            overridden = overridden || covers(rules[j], rules[i]);
        if (!overridden)
            kept.push_back(rules[i]);
    }
    // Second pass, from the end so that an erase doesn't shift the rules still to be visited. Only
    // the nearest earlier covering rule decides, hence the break: in
    // "*=critical;lib.*=debug;lib.nn=critical" the last rule stays, because "lib.*" stands between
    // it and the "*" of the same level.
    for (std::size_t i = kept.size(); i-- > 0;) {
        for (std::size_t j = i; j-- > 0;) {
            if (covers(kept[j], kept[i])) {
                if (kept[j].level == kept[i].level)
                    kept.erase(kept.begin() + std::ptrdiff_t(i));
                break;
            }
        }
    }
    return kept;
}

// Rule lists over a small alphabet, so that patterns begin one another and repeat.
TEST(LoggerRules, CompactionOfManyRulesMatchesThePairwiseDefinition)
{
    static const char* const levels[] = {"debug", "info", "warning", "critical", "off"};
    unsigned seed = 12345;
    const auto next = [&seed](unsigned range) {
        // A linear congruential generator with a fixed start, so a failing list comes back on the
        // next run. The unsigned product wraps by definition, and the upper bits are taken because
        // the low bits of such a generator repeat after short periods.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    for (int list = 0; list < 200; ++list) {
        QByteArray text;
        const unsigned count = 1 + next(40);
        for (unsigned r = 0; r < count; ++r) {
            const unsigned length = next(4);
            for (unsigned c = 0; c < length; ++c)
                text += char('a' + next(2));
            // An empty pattern must get its star, since "=debug" is no rule. Patterns of up to
            // three letters from two, with or without a star, make 29 in all, so a list of 30 to
            // 40 rules is sure to repeat some.
            if (length == 0 || next(2))
                text += '*';
            text += QByteArray("=") + levels[next(5)] + ';';
        }
        auto rules = rulesOf(text.constData());
        // Has to come before compactLogRules(), which changes the list in place.
        const auto expected = compactedPairwise(rules);
        compactLogRules(rules);
        EXPECT_EQ(show(texts(rules)), show(texts(expected))) << text.constData();
    }
}

// Twenty thousand distinct rules took the pairwise compaction 400 million comparisons.
TEST(LoggerRules, CompactionOfThousandsOfDistinctRulesKeepsThemAll)
{
    QByteArray text;
    // The "x" after the number keeps the patterns apart: without it "lib.c1*" would cover
    // "lib.c10" and the count below would shrink.
    for (int i = 0; i < 20000; ++i)
        text += "lib.c" + QByteArray::number(i) + (i % 2 ? "x*=off;" : "x=info;");
    auto rules = rulesOf(text.constData());
    ASSERT_EQ(rules.size(), 20000u);
    compactLogRules(rules);
    EXPECT_EQ(rules.size(), 20000u);  // no pattern begins another
    EXPECT_EQ(logRuleText(rules.back()), QByteArray("lib.c19999x*=fatal"));
}

// A zero byte ends a category name: a rule naming one past it is refused, else "a\0k*" would
// switch "a" while compaction, comparing whole patterns, drops the later "a\0i*" as repeating
// "a*" and leaves "a" off.
TEST(LoggerRules, ZeroByteInCategoryIsNoRule)
{
    // Kept as an array because the text holds zero bytes: its length comes from sizeof, less the
    // closing zero. rulesOf() takes a plain C string and would end at the first "\0", so this test
    // calls appendLogRules() itself.
    const char raw[] = "a*=debug;a\0k*=off;a\0i*=debug";
    const QByteArray text(raw, int(sizeof raw) - 1);
    std::vector<LogRule> rules;
    QByteArray errors;
    appendLogRules(text, rules, errors);
    EXPECT_EQ(show(texts(rules)), "a*=debug");
    EXPECT_EQ(errors.count("LogRule::parse() failed"), 2);

    // Compaction must not change what a category gets, so the full and the compacted list are
    // applied to the same name and compared.
    std::vector<LogRule> compact = rules;
    compactLogRules(compact);
    LogSwitches all, compacted;
    EXPECT_TRUE(applyLogRules(rules, "a", all));
    EXPECT_TRUE(applyLogRules(compact, "a", compacted));
    EXPECT_TRUE(all.debug);
    EXPECT_EQ(compacted.debug, all.debug);
}

TEST(LoggerRules, LastMatchingRuleWins)
{
    // "lib.nn" is matched by two rules and the later one sets its switches; "lib.nnx" shows that a
    // rule without a star doesn't reach longer names. For "qt.core" no rule matches: the call
    // returns false and all four switches are on.
    const auto rules = rulesOf("lib.*=debug;lib.nn=warning;lib.dv=off");
    struct Case
    {
        const char* category;
        bool matched, debug, info, warning, critical;
    };
    const Case cases[] = {
        {"lib.kernel", true, true, true, true, true},
        {"lib.nn", true, false, false, true, true},
        {"lib.nnx", true, true, true, true, true},
        {"lib.dv", true, false, false, false, false},
        {"qt.core", false, true, true, true, true},
    };
    for (const Case& c : cases) {
        LogSwitches s;
        EXPECT_EQ(applyLogRules(rules, c.category, s), c.matched) << c.category;
        EXPECT_EQ(s.debug, c.debug) << c.category;
        EXPECT_EQ(s.info, c.info) << c.category;
        EXPECT_EQ(s.warning, c.warning) << c.category;
        EXPECT_EQ(s.critical, c.critical) << c.category;
    }
    // Info turns off debug alone, though its number is the highest of the levels.
    LogSwitches info;
    applyLogRules(rulesOf("x=info"), "x", info);
    EXPECT_FALSE(info.debug);
    EXPECT_TRUE(info.info && info.warning && info.critical);
}

TEST(LoggerRules, RulesFileSections)
{
    // Section names are compared without case or the blanks inside the brackets, and a section
    // that appears twice is collected in both places. Lines before the first header and in other
    // sections are left out. Comments have to be cut here, line by line: the kept lines are joined
    // with ";", and a "#" left in would drop all the rules after it.
    QByteArray text = "before=debug\n"
                      "[Common]\n"
                      "  lib.dv=info   # why\n"
                      "# a whole comment line\n"
                      "\n"
                      "[ other ]\n"
                      "lib.other=debug\n"
                      "[ PENTIMORE ]\r\n"
                      "lib.dv=critical\r\n"
                      "[common]\n"
                      "lib.nn=off\n";
    QBuffer buffer(&text);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly | QIODevice::Text));
    QByteArray common, app;
    readLogRulesSections(buffer, "pentimore", common, app);
    EXPECT_EQ(common, QByteArray("lib.dv=info;lib.nn=off;"));
    EXPECT_EQ(app, QByteArray("lib.dv=critical;"));
}

// ---------------------------------------------------------------- pattern index

// Against the definition: the largest mark of the inserted patterns (a later insert of a pattern
// replacing its mark) that the name begins with. Patterns over two letters begin one another and
// part at every depth, so edges are split in every order.
TEST(LogPatternTrie, LookupsMatchTheDefinition)
{
    unsigned seed = 2024;
    const auto next = [&seed](unsigned range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    const auto word = [&next](unsigned most) {
        QByteArray w;
        for (unsigned n = next(most + 1); n > 0; --n)
            w += char('a' + next(2));
        return w;
    };
    for (int round = 0; round < 300; ++round) {
        LogPatternTrie trie;
        QMap<QByteArray, int> marks;
        for (unsigned count = next(12); count > 0; --count) {
            const QByteArray pattern = word(6);
            const int index = int(next(50));
            // The marks are random and don't rise, so a repeated pattern may get a smaller one
            // than before. Trie and map must both take the new mark then, not the larger.
            trie.insert(pattern, index);
            marks[pattern] = index;
        }
        for (int probe = 0; probe < 40; ++probe) {
            const QByteArray name = word(8);
            // The largest mark wins, not the longest pattern: with "a" marked 7 and "ab" marked 3,
            // the name "abb" gives 7. No matching pattern gives -1.
            int expected = -1;
            for (auto it = marks.cbegin(); it != marks.cend(); ++it)
                if (name.startsWith(it.key()))
                    expected = std::max(expected, it.value());
            EXPECT_EQ(trie.lastMarkBeginning(name), expected) << name.constData() << " round " << round;
        }
    }
}

// A node per byte took some fifty bytes for every byte of the rules: a rules text of 32 MB held
// 1.6 GB. Nodes stand only where patterns part or end.
TEST(LogPatternTrie, NodesGrowWithThePatternsNotTheirLength)
{
    struct Case
    {
        const char* what;
        QByteArrayList patterns;
    };
    const QByteArray longRun(1 << 20, 'x');
    QByteArrayList distinct;
    for (int i = 0; i < 1000; ++i)
        distinct << QByteArray::number(i) + QByteArray(300, 'q') + QByteArray::number(i);
    QByteArrayList nested;
    for (int n = 1000; n <= 64000; n *= 2)
        nested << longRun.left(n);
    const Case cases[] = {
        {"one long pattern", {longRun}},
        {"a long pattern and its start", {longRun, longRun.left(10), longRun + 'y'}},
        {"distinct long patterns", distinct},
        {"patterns beginning one another", nested},
    };
    for (const Case& c : cases) {
        LogPatternTrie trie;
        for (int i = 0; i < c.patterns.size(); ++i)
            trie.insert(c.patterns[i], i);
        // An insert can add at most a node where the pattern parts from the others and one where
        // it ends, and the 1 is the root. Three patterns may thus take 7 nodes, even if one is a
        // megabyte long.
        EXPECT_LE(trie.nodeCount(), 2 * c.patterns.size() + 1) << c.what;
        // At least i, not exactly i, because another pattern may begin the same name with a higher
        // mark: the ten-letter start has mark 1 and also begins the long run, whose mark is 0.
        for (int i = 0; i < c.patterns.size(); ++i)
            EXPECT_GE(trie.lastMarkBeginning(c.patterns[i] + "tail"), i) << c.what;
    }
}

// ---------------------------------------------------------------- line and banner

TEST(LoggerFormat, Lines)
{
    const QTime at(14, 5, 9);
    const QByteArray prefix = "[4711] ";
    const QMessageLogContext none(nullptr, 0, nullptr, "default");
    EXPECT_EQ(formatLogLine(prefix, at, true, 1, QtWarningMsg, none, "PUI.load.0"),
              QByteArray("[4711] [14:05:09] [main] [wrn] [default] PUI.load.0\n"));
    // Off the main thread the id is written in hexadecimal; with the flag true the id is not shown
    // and "main" stands in its place. The message brings its own line end here, and no second one
    // is added.
    EXPECT_EQ(formatLogLine(prefix, at, false, 0xbeef, QtDebugMsg, QMessageLogContext(nullptr, 0, nullptr, "lib.nn"),
                            "ends\n"),
              QByteArray("[4711] [14:05:09] [beef] [dbg] [lib.nn] ends\n"));
    EXPECT_EQ(formatLogLine(prefix, at, true, 1, QtInfoMsg, none, QString::fromUtf8("\xc3\xa9")),
              QByteArray("[4711] [14:05:09] [main] [inf] [default] \xc3\xa9\n"));

    // The source bracket holds only what the context has: file and line with the function, the
    // function alone, or file and line alone.
    const QMessageLogContext full("src/a.cpp", 42, "void f()", "lib.ds");
    EXPECT_EQ(formatLogLine(prefix, at, true, 1, QtCriticalMsg, full, "bad"),
              QByteArray("[4711] [14:05:09] [main] [crt] [lib.ds] [src/a.cpp:42 void f()] bad\n"));
    EXPECT_EQ(formatLogLine(prefix, at, true, 1, QtFatalMsg, QMessageLogContext(nullptr, 0, "g", "x"), "m"),
              QByteArray("[4711] [14:05:09] [main] [fatal] [x] [g] m\n"));
    EXPECT_EQ(formatLogLine(prefix, at, true, 1, QtCriticalMsg, QMessageLogContext("b.cpp", 3, nullptr, "x"), "m"),
              QByteArray("[4711] [14:05:09] [main] [crt] [x] [b.cpp:3] m\n"));
    // the context is only shown for critical and fatal lines
    EXPECT_EQ(formatLogLine(prefix, at, true, 1, QtWarningMsg, full, "w"),
              QByteArray("[4711] [14:05:09] [main] [wrn] [lib.ds] w\n"));
    // The tag includes the opening bracket of the category that follows it. A type without a name
    // of its own is written as its number.
    EXPECT_EQ(logLevelTag(QtMsgType(7)), QByteArray("[#7] [")); // the largest value the type can hold
}

TEST(LoggerFormat, Banner)
{
    sLogBannerInfo info;
    info.started = QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9));
    info.process = "/opt/ORVEX/Pentimore/pentimore";
    info.applicationVersion = "13.0";
    info.fullVersion = "13.0.1525.31091 app (64bit)";
    info.os = "Debian GNU/Linux 12 (bookworm)";
    info.cpu = "X, cores: 4, Instructions Set: AVX2";
    info.gpu = "";
    info.memory = "Free 50%, Phys: 1.0/2.0, Swap: 0.0/0.0";
    info.processId = 4711;
    info.threadId = 0x1267;
    const QByteArray stars(40, '*');
    const QByteArray expected = stars + "\n"
                                "Started  : 2024-03-05 07:08:09\n"
                                "Process  : /opt/ORVEX/Pentimore/pentimore\n"
                                "Version  : 13.0.1525.31091 app (64bit)\n"
                                "OS       : Debian GNU/Linux 12 (bookworm)\n"
                                "CPU      : X, cores: 4, Instructions Set: AVX2\n"
                                "GPU      : \n"
                                "Memory   : Free 50%, Phys: 1.0/2.0, Swap: 0.0/0.0\n"
                                "PID      : 4711\n"
                                "Thread ID: 1267 - main\n" +
                                stars + "\nActive Log Rules:\n*=critical\nlib.nn=fatal\nx=<error>\n" + stars + "\n";
    std::vector<LogRule> rules = rulesOf("*=critical;lib.nn=off");
    // Added by hand because parsing can't produce a level of 7. The banner must show such a rule
    // as "<error>" and go on.
    rules.push_back({"x", 7, LogRule::Exact});
    EXPECT_EQ(buildLogBanner(info, rules).toStdString(), expected.toStdString());

    // The full version begins with "13.0", and the banner above printed it alone. "2.1" is not its
    // beginning, so both are printed with a slash between.
    info.applicationVersion = "2.1";
    EXPECT_TRUE(buildLogBanner(info, {}).contains("Version  : 2.1 / 13.0.1525.31091 app (64bit)\n"));
}

TEST(LoggerFormat, SystemTexts)
{
    // Builds with a known name get it, other 10.0 builds show their number, and a version above
    // 10.0 is written out. The 6.1 and 0.0 rows return the caller's fallback text.
    const struct
    {
        int major, minor, build;
        const char* text;
    } versions[] = {
        {10, 0, 22631, "Win11 23H2"},          {10, 0, 22999, "Win11 [10.0 build 22999]"},
        {10, 0, 19045, "Win10 22H2"},          {10, 0, 12345, "Win10 build 12345"},
        {10, 1, 5, "Windows 10.1 build 5"},    {11, 0, 1, "Windows 11.0 build 1"},
        {6, 1, 7601, "fallback"},              {0, 0, 0, "fallback"},
    };
    for (const auto& v : versions)
        EXPECT_EQ(osVersionText(v.major, v.minor, v.build, "fallback"), QLatin1String(v.text));

    const QByteArray meminfo = "MemTotal:       16000000 kB\nMemFree:         1000000 kB\n"
                               "MemAvailable:    4000000 kB\nSwapTotal:       2097152 kB\nSwapFree:        1048576 kB\n";
    const Platform::sMemoryStatus status = Platform::parseMemInfo(meminfo);
    ASSERT_TRUE(status.valid);
    EXPECT_EQ(status.physTotal, 16000000ull * 1024);
    // Load is counted from MemAvailable: (16000000 - 4000000) / 16000000 is 75%. MemFree would
    // give 93%. The text below turns it round to 25% free and shows available and total memory in
    // units of 1024 * 1024 kB: 4000000 / 1048576 is 3.8.
    EXPECT_EQ(status.loadPercent, 75);
    EXPECT_EQ(memoryText(status), QStringLiteral("Free 25%, Phys: 3.8/15.3, Swap: 1.0/2.0"));
    EXPECT_FALSE(Platform::parseMemInfo("garbage").valid);
    EXPECT_TRUE(memoryText(Platform::sMemoryStatus()).isEmpty());
    EXPECT_TRUE(Platform::memoryStatus().valid);
    EXPECT_TRUE(cpuText().contains(QLatin1String("Instructions Set:")));
}

// ---------------------------------------------------------------- the whole logger, in a child

namespace {

// One category for each source of a limit: "lib.nn" is held at warning by the environment's rules,
// "lib.dv" at critical by the rules file, and "zzz" is reached only by "*=critical".
Q_LOGGING_CATEGORY(childNn, "lib.nn")
Q_LOGGING_CATEGORY(childDv, "lib.dv")
Q_LOGGING_CATEGORY(childZzz, "zzz")

} // namespace

// Runs only inside the child process the test below starts.
TEST(LoggerChild, Run)
{
    // In an ordinary run the variable isn't set, so the logger is not started in the process of
    // the other tests.
    if (qgetenv("ORVEX_LOGGER_CHILD") != "1")
        GTEST_SKIP() << "runs as the child of LoggerProcess";
    initLogger();
    initLogger(); // a second call does nothing
    qCDebug(kernelLogCategory, "hello kernel");
    qCDebug(childNn, "hidden debug");
    qCWarning(childNn, "nn warning");
    qCInfo(childDv, "hidden info");
    qCCritical(childDv, "dv critical");
    qCWarning(childZzz, "hidden zzz");
    qCCritical(childZzz, "zzz critical");
    qWarning("PUI.load.0");
    qWarning("ends with newline\n");
    QMessageLogger("file.cpp", 12, "func", "lib.kernel").critical("with context");
    // Joined at once, so the worker's message is through before the next one is logged.
    std::thread([] { qWarning("from worker"); }).join();
    mtLogCallback(3, "mt warning");
    mtLogCallback(0, "mt debug"); // lib.mt is below lib.*=debug
    // A level outside the callback's range writes nothing; the parent looks for this text and
    // expects not to find it.
    mtLogCallback(9, "dropped level");
    EXPECT_NE(logFileDevice(), nullptr);
    // What was gathered before the log file was open must have been handed over by now.
    EXPECT_TRUE(logPendingText().isEmpty());
}

// Runs only inside the child of LoggerProcess.FifosInPlaceOfTheFilesHoldNothingUp.
TEST(LoggerChildWithFifos, Run)
{
    if (qgetenv("ORVEX_LOGGER_CHILD") != "fifos")
        GTEST_SKIP() << "runs as the child of LoggerProcess";
    initLogger();
    qWarning("first line");
    std::thread([] { qWarning("from worker"); }).join();
    // The parent says which of the two files is the FIFO. With the log file replaced there is no
    // device to write to, yet logging from both threads has to return; with only the rules file
    // replaced the log works as usual.
    if (qgetenv("ORVEX_LOGGER_FIFO_LOG") == "1")
        EXPECT_EQ(logFileDevice(), nullptr);
    else
        EXPECT_NE(logFileDevice(), nullptr);
}

class LoggerProcess : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString at(const char* p) const { return dir.path() + QLatin1Char('/') + QLatin1String(p); }
    QString logPath() const { return at("state/ORVEX/Orvex.log"); }

    void SetUp() override
    {
        QDir().mkpath(at("state/ORVEX"));
        QFile rules(at("state/ORVEX/LogRules.txt"));
        ASSERT_TRUE(rules.open(QIODevice::WriteOnly));
        rules.write("stray=debug\n[Common]\nlib.dv=info   # comment\n[other]\nlib.other=debug\n"
                    "[pentimore]\nlib.dv=critical\n");
        rules.close();
        // QSettings writes its file at the latest when it is destroyed, so both files are on disk
        // when SetUp() returns and before a child starts. The system value is one string and the
        // user value a list: the logger has to take both forms.
        QSettings system(at("etc/Orvex/Pentimore.conf"), QSettings::IniFormat);
        system.setValue("LoggerRules", "lib.doc=warning");
        QSettings user(at("config/Orvex/Pentimore.conf"), QSettings::IniFormat);
        user.setValue("LoggerRules", QStringList{"default=warning", "lib.gui=critical"});
    }

    // Runs the child; returns its process id.
    qint64 runChild(const QProcessEnvironment& extra = {}, const char* test = "LoggerChild.Run")
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ORVEX_LOGGER_CHILD", "1");
        // The order matters: extra replaces the "1" set above, which is how the FIFO test picks
        // its own child, but it can't move the directories set below away from the temporary one.
        env.insert(extra);
        env.insert("XDG_STATE_HOME", at("state"));
        env.insert("XDG_CONFIG_HOME", at("config"));
        env.insert("XDG_CONFIG_DIRS", at("etc"));
        env.insert("XDG_DATA_HOME", at("data"));
        env.insert("ORVEX_LOG_RULES", "lib.*=debug;lib.nn=warning;bad==rule # trailing;ignored=debug");
        QProcess child;
        child.setProcessEnvironment(env);
        // Runs the test program again with a filter for the one child test. A failed check in the
        // child shows up as an exit code other than 0, reported with the child's output.
        child.start(Platform::modulePath(), {QStringLiteral("--gtest_filter=") + QLatin1String(test)});
        EXPECT_TRUE(child.waitForStarted());
        // Read while the child runs, since QProcess gives 0 as the id once it has ended.
        const qint64 pid = child.processId();
        EXPECT_TRUE(child.waitForFinished(60000));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
        return pid;
    }

    QByteArray log() const
    {
        QFile f(logPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(LoggerProcess, RulesBannerLinesAndShutdown)
{
    const qint64 pid = runChild();
    const QByteArray text = log();
    const QByteArray prefix = '[' + QByteArray::number(pid) + "] ";
    const QByteArrayList lines = text.split('\n');
    ASSERT_GT(lines.size(), 20);
    EXPECT_EQ(lines[0], QByteArray(40, '*'));
    EXPECT_TRUE(lines[1].startsWith("Started  : "));
    EXPECT_EQ(lines[8], "PID      : " + QByteArray::number(pid));
    // The order shows which source wins, as the last match counts: the two general rules, the
    // environment, the system settings, the user settings, then the rules file. The "lib.dv=info"
    // of [Common] is gone because the [pentimore] section, read after it, sets the same category.
    EXPECT_TRUE(text.contains("Active Log Rules:\n*=critical\nqt*=warning\nlib.*=debug\nlib.nn=warning\n"
                              "lib.doc=warning\ndefault=warning\nlib.gui=critical\nlib.dv=critical\n" +
                              QByteArray(40, '*') + "\n"))
        << text.toStdString();

    // Compares only the two ends of a line, so the time in the middle, and the thread where the
    // tail leaves it out, may be anything.
    auto hasLine = [&](const QByteArray& tail) {
        for (const QByteArray& line : lines)
            if (line.startsWith(prefix) && line.endsWith(tail))
                return true;
        return false;
    };
    EXPECT_TRUE(hasLine("[crt] [default] Errors during Logger initialization:"
                        "Logger ERROR: LogRule::parse() failed on \"bad==rule\""));
    EXPECT_TRUE(hasLine("[main] [dbg] [lib.kernel] hello kernel"));
    EXPECT_TRUE(hasLine("[main] [wrn] [lib.nn] nn warning"));
    EXPECT_TRUE(hasLine("[main] [crt] [lib.dv] dv critical"));
    EXPECT_TRUE(hasLine("[main] [crt] [zzz] zzz critical"));
    // Shown only thanks to "default=warning" in the user settings; "*=critical" alone would hide
    // the plain qWarning() lines.
    EXPECT_TRUE(hasLine("[main] [wrn] [default] PUI.load.0"));
    EXPECT_TRUE(hasLine("[main] [wrn] [default] ends with newline"));
    EXPECT_TRUE(hasLine("[main] [crt] [lib.kernel] [file.cpp:12 func] with context"));
    EXPECT_TRUE(hasLine("[main] [wrn] [lib.mt] mt warning"));
    EXPECT_TRUE(hasLine("[main] [dbg] [lib.mt] mt debug"));
    EXPECT_FALSE(text.contains("dropped level"));
    EXPECT_FALSE(text.contains("hidden debug") || text.contains("hidden info") || text.contains("hidden zzz"));
    EXPECT_FALSE(text.contains("ends with newline\n\n"));
    // None of these rules may apply: "stray" stands before the first section, "lib.other" in a
    // section of another name, and "ignored" behind the "#" in the environment's text.
    EXPECT_FALSE(text.contains("stray") || text.contains("lib.other") || text.contains("ignored"));

    // The thread must be a hexadecimal id. "main" has letters outside a to f, so a worker's line
    // marked as the main thread's doesn't match.
    const QRegularExpression worker("^\\[\\d+\\] \\[\\d\\d:\\d\\d:\\d\\d\\] \\[[0-9a-f]+\\] \\[wrn\\] \\[default\\] from worker$");
    bool workerSeen = false;
    for (const QByteArray& line : lines)
        workerSeen = workerSeen || worker.match(QString::fromUtf8(line)).hasMatch();
    EXPECT_TRUE(workerSeen);

    EXPECT_TRUE(text.endsWith(prefix + "*** Logger shutdown ***\n")) << text.right(200).toStdString();
}

TEST_F(LoggerProcess, RecentFileAppendsOldFileIsTruncated)
{
    runChild();
    const QByteArray first = log();
    ASSERT_FALSE(first.isEmpty());

    runChild(); // less than a day old: appended after three empty lines
    const QByteArray second = log();
    EXPECT_TRUE(second.startsWith(first));
    EXPECT_TRUE(second.mid(first.size()).startsWith("\n\n\n" + QByteArray(40, '*')));

    {
        // Sets the file's time two days back, past the one-day limit, so that the next start
        // overwrites it. The time can only be set on an open file, and ReadWrite keeps its
        // contents.
        QFile f(logPath());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime));
    }
    // a registry value of another type is reported and the rest still applies
    {
        QSettings system(at("etc/Orvex/Pentimore.conf"), QSettings::IniFormat);
        // A QByteArray is stored with its type in the INI file and so is not read back as a
        // string. It also replaces "lib.doc=warning", which is why that rule must be missing from
        // the third log.
        system.setValue("LoggerRules", QByteArray("\x01", 1));
    }
    runChild();
    const QByteArray third = log();
    EXPECT_TRUE(third.startsWith(QByteArray(40, '*'))); // overwritten
    EXPECT_LT(third.size(), second.size());
    EXPECT_TRUE(third.contains("LoggerRules in registry isn't String / String List\n"));
    EXPECT_FALSE(third.contains("lib.doc=warning"));
    EXPECT_TRUE(third.contains("[dbg] [lib.kernel] hello kernel"));
}

// open() of a FIFO waits for its other end: a FIFO in place of the rules file held up the start,
// one in place of the log file the first message and every thread that logged after it.
TEST_F(LoggerProcess, FifosInPlaceOfTheFilesHoldNothingUp)
{
    struct Case
    {
        const char* what;
        const char* fifo;
        bool logIsFifo;
    };
    const Case cases[] = {
        {"rules file", "state/ORVEX/LogRules.txt", false},
        {"log file", "state/ORVEX/Orvex.log", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both files go before each case: mkfifo() fails on a path that exists, SetUp() wrote a
        // rules file, and the first case leaves a log behind.
        QFile::remove(at("state/ORVEX/LogRules.txt"));
        QFile::remove(logPath());
        ASSERT_EQ(::mkfifo(QFile::encodeName(at(c.fifo)).constData(), 0600), 0);
        QProcessEnvironment extra;
        extra.insert("ORVEX_LOGGER_CHILD", "fifos");
        extra.insert("ORVEX_LOGGER_FIFO_LOG", c.logIsFifo ? "1" : "0");
        // A start or message that hangs on the FIFO shows here, as the child then isn't finished
        // within the 60 seconds runChild() waits.
        runChild(extra, "LoggerChildWithFifos.Run");
        // The log is read only when it is a regular file; opening the FIFO here would make the
        // test itself wait for a writer.
        if (!c.logIsFifo) {
            const QByteArray text = log();
            EXPECT_TRUE(text.contains("Errors during Logger initialization:Error opening \"" +
                                      QFile::encodeName(at(c.fifo)) + "\"\n"))
                << text.toStdString();
            EXPECT_TRUE(text.contains("[main] [wrn] [default] first line\n"));
        }
    }
}
