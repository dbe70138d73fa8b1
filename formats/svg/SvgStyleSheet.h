#pragma once
// The SVG reader's small CSS subset: rule sets of simple selectors (an element name, a class, an
// id, or one of each run together) and declarations, style attributes split into declarations,
// and the order in which matching rules store into a node (ascending specificity, the given order
// between equals, the inline declarations last).

#include <QByteArray>
#include <QVector>

#include <utility>
#include <vector>

namespace Orvex {
namespace Document {
namespace FileFormat {

class DataSource;
class SvgNodeData;

using SvgDeclaration = std::pair<QByteArray, QByteArray>;
using SvgDeclarations = std::vector<SvgDeclaration>;

// A simple selector taken apart once: matching it against every element of a large drawing
// then compares bytes instead of splitting the selector again for each.
struct SvgSelectorParts
{
    QByteArray element, classPart, idPart;
    unsigned specificity = 0;
};
SvgSelectorParts ParseSelector(const QByteArray& selector);

struct SvgStyleRule
{
    QByteArray selector;
    SvgDeclarations declarations;
    SvgSelectorParts parts = ParseSelector(selector);
};
// Shared until changed: every element takes a copy of the rules in scope.
using SvgRuleList = QVector<SvgStyleRule>;

// The rules of a style sheet, one per selector of a rule set; an unfinished set is dropped and a
// byte the grammar cannot place ends the sheet.
SvgRuleList ParseStyleRules(DataSource& source);
SvgDeclarations ParseStyleAttribute(const QByteArray& bytes);
unsigned SelectorSpecificity(const QByteArray& selector);
bool SelectorMatches(const SvgNodeData& node, const QByteArray& selector);
bool SelectorMatches(const SvgNodeData& node, const SvgSelectorParts& selector);

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
