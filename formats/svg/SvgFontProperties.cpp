// The font properties with keywords and relative steps, computed through the ancestors: a
// relative keyword set on a group applies again at every level below it that sets nothing.
#include "formats/svg/SvgLength.h"
#include "formats/svg/SvgNodeData.h"

#include <QColor>

#include <algorithm>
#include <cmath>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

// One number type serves both tables: font sizes in inches, and stretch steps that are cast back
// to int.
struct Keyword
{
    const char* text;
    double value;
};

// Font sizes in inches, each step 1.2 times the one before, used as written.
const Keyword kFontSizes[] = {{"xx-small", 0.09645}, {"x-small", 0.11574}, {"small", 0.13889},
                              {"medium", 0.16667},   {"large", 0.2},       {"x-large", 0.24},
                              {"xx-large", 0.288}};

// Steps on a scale of 1 to 9 with normal at 5. The keywords wider and narrower move along it by
// one, so the numbers must stay consecutive.
const Keyword kStretches[] = {{"ultra-condensed", 1}, {"extra-condensed", 2}, {"condensed", 3},
                              {"semi-condensed", 4},  {"normal", 5},          {"semi-expanded", 6},
                              {"expanded", 7},        {"extra-expanded", 8},  {"ultra-expanded", 9}};

// The comparison is exact and case-sensitive, and no entry is empty, so empty text finds nothing.
// Null means the text is no keyword.
const Keyword* findKeyword(const Keyword* begin, const Keyword* end, const QByteArray& text)
{
    const auto it = std::find_if(begin, end, [&](const Keyword& k) { return text == k.text; });
    return it == end ? nullptr : it;
}

// Only the number changes and the unit stays: 0.2 inch times 1.2 gives 0.24 inch. A base that is
// no length comes back unscaled.
QVariant scaled(const QVariant& base, double factor)
{
    if (!SVG::IsLength(base))
        return base;
    SVG::Length l = base.value<SVG::Length>();
    l.value *= factor;
    return QVariant::fromValue(l);
}

}  // namespace

// Serves callers without a node too: they get the property's initial value.
QVariant GetFontSize(const SvgNodeData* node)
{
    return node ? node->GetFontSize() : svgInitialValue("font-size");
}

QVariant SvgNodeData::GetFontSize() const
{
    // The parent's size is computed first, up to the root, because larger and smaller step from
    // it. With larger on a group inside a 0.2 inch parent, the group gets 0.24 inch and a child
    // that sets nothing gets 0.288 inch.
    const QVariant base = parent ? parent->GetFontSize() : svgInitialValue("font-size");
    const QVariant v = GetProperty("font-size");
    if (!v.isValid())
        return base;
    const QByteArray text = SVG::IsLength(v) || v.type() == QVariant::List ? QByteArray() : v.toByteArray();
    if (const Keyword* k = findKeyword(std::begin(kFontSizes), std::end(kFontSizes), text))
        return QVariant::fromValue(SVG::Length{SVG::Length::Inch, k->value});
    if (text == "larger")
        return scaled(base, 1.2);
    if (text == "smaller")
        return scaled(base, 1 / 1.2);
    const QVariant parsed = SVG::parseSvgLengths(text);
    return parsed.isValid() ? parsed : base;
}

int SvgNodeData::GetFontStretch() const
{
    const int base = parent ? parent->GetFontStretch() : svgInitialValue("font-stretch").toInt();
    const QVariant v = GetProperty("font-stretch");
    if (!v.isValid())
        return base;
    const QByteArray text = v.toByteArray();
    if (const Keyword* k = findKeyword(std::begin(kStretches), std::end(kStretches), text))
        return int(k->value);
    if (text == "wider")
        return std::min(base + 1, 9);
    if (text == "narrower")
        return std::max(base - 1, 1);
    return base;
}

int SvgNodeData::GetFontStyle() const
{
    const int inherited = parent ? parent->GetFontStyle() : 0;
    // As the property lookup, but an invalid presentation value counts as absent and there is
    // no initial value.
    QVariant v = GetDeclaredProperty("font-style");
    for (const SvgNodeData* n = this; !v.isValid() && n; n = n->parent) {
        const auto it = n->properties.find("font-style");
        if (it != n->properties.end() && it->second.isValid())
            v = it->second;
    }
    if (!v.isValid())
        return inherited;
    const QByteArray text = v.toByteArray();
    if (text == "normal")
        return 0;
    if (text == "italic")
        return 1;
    if (text == "oblique")
        return 2;
    // An unknown word keeps the parent's style instead of falling back to normal.
    return inherited;
}

// The keywords bolder and lighter move by 100 from the parent's weight and stop at 900 and 100, so
// bolder under bold gives 800. Text that is neither a keyword nor an integer leaves the parent's
// weight.
int SvgNodeData::GetFontWeight() const
{
    const int base = parent ? parent->GetFontWeight() : svgInitialValue("font-weight").toInt();
    const QVariant v = GetProperty("font-weight");
    if (!v.isValid())
        return base;
    const QByteArray text = v.toByteArray();
    if (text == "normal")
        return 400;
    if (text == "bold")
        return 700;
    if (text == "bolder")
        return std::min(base + 100, 900);
    if (text == "lighter")
        return std::max(base - 100, 100);
    bool ok = false;
    const int n = text.toInt(&ok, 10);
    if (!ok)
        return base;
    // The number goes to the nearest hundred before the limits apply: 650 gives 6.5, then 7, so
    // 700; 0 gives 100 and 1000 gives 900.
    const int w = static_cast<int>(std::round(n / 100.0));  // halves away from zero
    return std::clamp(w, 1, 9) * 100;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
