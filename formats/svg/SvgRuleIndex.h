#pragma once
// The rules of a style sheet filed by what their selectors name (an id, else a class, else an
// element name), so that an element is matched against the few rules that can apply to it
// instead of every rule of the sheet: thousands of rules over thousands of elements otherwise
// cost their product. The index holds the rule list it was made from, so that the list it
// answers for is known by its shared data (a shared QVector is never changed in place).

#include "formats/svg/SvgStyleSheet.h"

#include <QHash>

#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {

class SvgRuleIndex
{
public:
    // The positions in `rules` of the rules that match the node, ascending: the same rules, in
    // the same order, as trying every rule in turn. Files `rules` first unless it is the list
    // filed last.
    const std::vector<int>& Matching(const SvgNodeData& node, const SvgRuleList& rules);

private:
    void file(const SvgRuleList& rules);

    SvgRuleList m_rules;
    QHash<QByteArray, std::vector<int>> m_byId, m_byClass, m_byElement;
    std::vector<int> m_anyElement;
    std::vector<int> m_result;
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
