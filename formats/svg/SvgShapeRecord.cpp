// The style of a shape record: name, opacity, placement, fill opacity and the whole stroke. The
// stroke is one plain colour; a gradient stroke takes its first stop's colour.
#include "formats/svg/SvgColor.h"
#include "formats/svg/SvgFileStruct.h"
#include "formats/svg/SvgLength.h"

#include <QColor>

#include <algorithm>
#include <cmath>

namespace Orvex {
namespace DataStorage {

void DetachVPath(VPath::ptr_t& path)
{
    VPath::Detach(path);
}

}  // namespace DataStorage

namespace Document {
namespace FileFormat {

namespace {

// Only a byte array is compared with the keywords; anything else, or an unknown word, goes through
// toInt. What cannot be read as a number gives 0, which is butt or miter in the tables used below.
int keywordOr(const QVariant& value, std::initializer_list<std::pair<const char*, int>> keywords)
{
    const QByteArray text = value.userType() == QMetaType::QByteArray ? value.toByteArray() : QByteArray();
    for (const auto& k : keywords) {
        if (text == k.first)
            return k.second;
    }
    bool ok = false;
    const int n = value.toInt(&ok);
    return ok ? n : 0;
}

}  // namespace

// Changes the stroke only in its last two lines, so an early return at any item leaves the pen
// style and pattern as the caller set them. stroke.width must already hold its final value, since
// the dashes are divided by it.
void SvgFileStruct::readDashes(sStrokeParams& stroke, const QByteArray& text, double fontSize)
{
    QByteArray list = text.trimmed();
    list.replace(',', ' ');
    // simplified() collapses runs of blanks: "5, 3" has become "5  3", which would otherwise split
    // into an empty item between the two numbers.
    const QList<QByteArray> items = list.simplified().split(' ');
    if (list.isEmpty() || list == "none")
        return;
    // The pen measures dashes in stroke widths; SVG in user units.
    const double unit = std::max(1, stroke.width);
    std::vector<float> dashes;
    double total = 0;
    for (const QByteArray& item : items) {
        const SVG::Length l = SVG::parseSvgLength(item);
        if (l.unit == SVG::Length::None)
            return;
        const double v = ToUserUnits(QVariant::fromValue(l), width, fontSize) * scale;
        // Written as a negation so that NaN, which fails every comparison, is rejected too.
        if (!(v >= 0) || !std::isfinite(v))
            return;  // a negative or unreadable length leaves the line solid
        // With a stroke width of 4 and a scale of 2, a dash of 6 user units is 12 long here and is
        // stored as 3.
        dashes.push_back(float(v / unit));
        total += v;
    }
    // A list of zeros alone has no length to repeat, so the line stays solid.
    if (!(total > 0))
        return;
    if (dashes.size() % 2) {  // an odd list repeats to give dash and gap pairs
        // The copy is needed because a vector must not insert a range of its own elements: 5 3 2
        // becomes 5 3 2 5 3 2.
        const std::vector<float> once = dashes;
        dashes.insert(dashes.end(), once.begin(), once.end());
    }
    stroke.penStyle = 6;
    stroke.dashPattern = dashes;
}

// Resolves the stroke to one colour, from a plain colour, currentColor or a "#id" reference to a
// gradient. An invalid variant means no stroke, and MakeShapeRecord then keeps stroke mode 0.
QVariant SvgFileStruct::GetStrokeColor(const std::shared_ptr<SvgNodeData>& node)
{
    const QVariant v = GetProperty(node.get(), "stroke");
    if (!v.isValid())
        return {};
    if (v.userType() == QMetaType::QColor)
        return v;
    if (IsCurrentColor(v))
        return CurrentColor(node.get());
    if (v.userType() != QMetaType::QByteArray || !v.toByteArray().startsWith('#'))
        return {};
    const QByteArray targetId = v.toByteArray().mid(1);
    std::shared_ptr<SvgNodeData> element = node ? node->FindById(targetId) : nullptr;
    if (!element)
        element = GetNodeById(targetId);
    if (!element || !element->name.endsWith("Gradient"))
        return {};
    // The first stop child decides and later stops are not looked at; a gradient without a stop
    // child falls through to no stroke.
    for (const auto& child : element->children) {
        if (child->name != "stop")
            continue;
        const QVariant colour = child->GetProperty("stop-color");
        QColor c = colour.userType() == QMetaType::QColor ? colour.value<QColor>()
                                                          : SVG::parseSvgColor(colour.toByteArray());
        // An unreadable or absent stop colour counts as black, so the stroke is still drawn.
        if (!c.isValid())
            c = QColor(0, 0, 0);
        // Both opacities multiply: a colour alpha of 0.5 with a stop-opacity of 0.5 gives 0.25.
        // The clamp keeps the product within the 0 to 1 that setAlphaF accepts.
        c.setAlphaF(c.alphaF() * std::clamp(SvgNodeData::OpacityValue(child->GetProperty("stop-opacity")), 0.0, 1.0));
        return c;
    }
    return {};
}

// Looks at this node's own declarations only and does not climb to its parents, unlike
// VisibilityHidden.
bool SvgFileStruct::StyledAsHidden(const SvgNodeData& node)
{
    const auto it = node.declaredAttributes.find("display");
    return it != node.declaredAttributes.end() && AttributeText(it->second).trimmed() == "none";
}

// visibility belongs to each drawn element, inherited, and a child may show itself again, so
// it hides the layers of shapes, pictures and texts, not those of groups.
bool SvgFileStruct::VisibilityHidden(const SvgNodeData& node)
{
    // The nearest node with a recognised word decides, so a visible shape in a hidden group is
    // shown. Any other word, such as "inherit", passes the question on to the parent.
    for (const SvgNodeData* n = &node; n; n = n->parent) {
        const QVariant v = n->LookupAttribute("visibility");
        if (!v.isValid())
            continue;
        const QByteArray word = AttributeText(v).trimmed();
        if (word == "hidden" || word == "collapse")
            return true;
        if (word == "visible")
            return false;
    }
    return false;
}

std::shared_ptr<SVGLayerStruct> SvgFileStruct::MakeShapeRecord(const std::shared_ptr<SvgNodeData>& node)
{
    auto record = std::make_shared<SVGLayerStruct>();
    record->kind = SVGLayerStruct::Shapes;
    record->visible = !StyledAsHidden(*node) && !VisibilityHidden(*node);
    if (!node->id.isEmpty())
        record->name = NameText(node->id);
    // Opacity does not inherit in SVG, so it is read with GetOwnProperty, while fill-opacity and
    // the stroke properties below do inherit and use GetProperty.
    record->opacity = SvgNodeData::OpacityValue(node->GetOwnProperty("opacity"));
    record->transform = node->GetGlobalTransform();
    record->shapesData = ShapesLayer::DataPtr(new ShapesLayer::sDataHolder());
    ShapesLayer::sDataHolder& data = *DetachShapesData(record->shapesData);
    data.fill.mode = 0;
    data.fill.gradientParams.opacity = SvgNodeData::OpacityPercent(node->GetProperty("fill-opacity"));
    // A transparent colour and mode 0 are the state without a stroke; they stay unless a valid
    // colour is found below.
    data.stroke.color = DataStorage::ColorExchange(QColor(0, 0, 0, 0));
    data.stroke.mode = 0;
    const QVariant stroke = GetStrokeColor(node);
    double strokeAlpha = 1.0;
    if (stroke.userType() == QMetaType::QColor && stroke.value<QColor>().isValid()) {
        data.stroke.mode = 1;
        QColor c = stroke.value<QColor>();
        strokeAlpha = c.alphaF();  // a gradient stop's opacity, kept in the stroke opacity
        // The alpha has moved to strokeAlpha, so the colour is made opaque to keep it from
        // counting twice.
        c.setAlpha(255);
        data.stroke.color = DataStorage::ColorExchange(c);
    }
    // Resolved first because the stroke width and the dashes are both converted with this font
    // size.
    const double fontSize = ToUserUnits(node->GetFontSize(), height, 0);
    const double strokeWidth = ToUserUnits(node->GetProperty("stroke-width"), width, fontSize);
    data.stroke.width = saturatedRound(strokeWidth * scale);
    data.stroke.opacity = SvgNodeData::OpacityPercent(node->GetProperty("stroke-opacity"), strokeAlpha);
    data.stroke.penStyle = 1;
    data.stroke.capStyle = keywordOr(node->GetProperty("stroke-linecap"), {{"butt", 0}, {"square", 16}, {"round", 32}});
    data.stroke.joinStyle = keywordOr(node->GetProperty("stroke-linejoin"), {{"miter", 0}, {"bevel", 64}, {"round", 128}});
    // Comes after width and penStyle are set: it divides by the width, and a usable dash list
    // replaces the pen style.
    readDashes(data.stroke, AttributeText(node->GetProperty("stroke-dasharray")), fontSize);
    return record;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
