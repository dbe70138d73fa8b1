/*
 * Finds the style rules that apply to an element without trying the whole sheet. Matching collects
 * candidate positions from the buckets that the node's id, classes and name select, adds the rules
 * naming none of these, and lets SelectorMatches decide on each. The buckets are rebuilt through
 * file() only when another list arrives. The result lives in a member, so the returned reference
 * keeps its contents only until the next call.
 */
#include "formats/svg/SvgRuleIndex.h"

#include "formats/svg/SvgNodeData.h"

#include <algorithm>

namespace Orvex {
namespace Document {
namespace FileFormat {

void SvgRuleIndex::file(const SvgRuleList& rules)
{
    m_rules = rules;
    m_byId.clear();
    m_byClass.clear();
    m_byElement.clear();
    m_anyElement.clear();
    for (int i = 0; i < rules.size(); ++i) {
        const SvgSelectorParts& parts = rules[i].parts;
        // Each rule goes into one bucket, so any further parts of its selector are left to
        // SelectorMatches.
        if (!parts.idPart.isEmpty())
            m_byId[parts.idPart].push_back(i);
        else if (!parts.classPart.isEmpty())
            m_byClass[parts.classPart].push_back(i);
        else if (!parts.element.isEmpty())
            m_byElement[parts.element].push_back(i);
        else
            m_anyElement.push_back(i);
    }
}

const std::vector<int>& SvgRuleIndex::Matching(const SvgNodeData& node, const SvgRuleList& rules)
{
    if (rules.constData() != m_rules.constData() || rules.size() != m_rules.size())
        file(rules);
    m_result = m_anyElement;
    const auto add = [this](const QHash<QByteArray, std::vector<int>>& filed, const QByteArray& key) {
        const auto it = filed.constFind(key);
        if (it != filed.constEnd())
            m_result.insert(m_result.end(), it->begin(), it->end());
    };
    if (!node.id.isEmpty())
        add(m_byId, node.id);
    for (const QByteArray& name : node.classNames)
        add(m_byClass, name);
    add(m_byElement, node.name);
    std::sort(m_result.begin(), m_result.end());
    // std::unique drops only neighbours, hence the sort first: 7, 3, 7 becomes 3, 7.
    m_result.erase(std::unique(m_result.begin(), m_result.end()), m_result.end());
    m_result.erase(std::remove_if(m_result.begin(), m_result.end(),
                                  [&](int i) { return !SelectorMatches(node, m_rules.at(i).parts); }),
                   m_result.end());
    return m_result;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
