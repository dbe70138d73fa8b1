// libFuzzer target of the logging rules: any bytes as a "LogRules.txt" document (its sections
// "common" and "pentimore") and as the rules text of the environment. Every rule read must write
// out as a text that reads back as the same rule, and the compacted rules must switch every
// category the rules name (and one longer) exactly as the rules before compaction do.
#include "app/LoggerRules.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

using namespace Orvex;

namespace {

bool sameSwitches(const std::vector<LogRule>& a, const std::vector<LogRule>& b, const char* category)
{
    LogSwitches sa, sb;
    const bool ma = applyLogRules(a, category, sa), mb = applyLogRules(b, category, sb);
    return ma == mb && sa.debug == sb.debug && sa.info == sb.info && sa.warning == sb.warning &&
           sa.critical == sb.critical;
}

void check(const QByteArray& text)
{
    std::vector<LogRule> rules;
    QByteArray errors;
    appendLogRules(text, rules, errors);
    for (const LogRule& rule : rules) {
        LogRule again;
        if (!LogRule::parse(logRuleText(rule), again) || again.pattern != rule.pattern || again.kind != rule.kind ||
            again.level != rule.level)
            std::abort();
    }
    std::vector<LogRule> compact = rules;
    compactLogRules(compact);
    if (compact.size() > rules.size())
        std::abort();
    if (rules.size() > 64)
        return;
    for (const LogRule& rule : rules) {
        const QByteArray name = rule.pattern;  // as a C string: up to a zero byte
        if (!sameSwitches(rules, compact, name.constData()) || !sameSwitches(rules, compact, (name + "x").constData()))
            std::abort();
    }
    if (!sameSwitches(rules, compact, ""))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    check(bytes);
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly | QIODevice::Text);
    QByteArray common, app;
    readLogRulesSections(file, "pentimore", common, app);
    check(common + app);
    return 0;
}
