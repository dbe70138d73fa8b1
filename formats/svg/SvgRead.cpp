// The reading pipeline of one file and the document size: a file with a viewBox and a size maps
// the viewBox into that size uniformly (the smaller ratio), anchored at the top left; a file with
// neither is cropped to its content's box at scale 1.
#include "formats/framework/FileFormatError.h"
#include "formats/svg/SvgFileStruct.h"
#include "formats/svg/SvgTransformList.h"

#include <QList>

#include <cmath>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

int roundedInt(double v)
{
    if (!std::isfinite(v) || std::fabs(v) > 1e9)
        ThrowFileFormatError("Read error!");  // no document can be made of that size
    return static_cast<int>(std::round(v));
}

int truncatedInt(double v)
{
    if (!std::isfinite(v) || std::fabs(v) > 1e9)
        ThrowFileFormatError("Read error!");
    return static_cast<int>(v);
}

bool viewBoxSize(const QByteArray& text, double& w, double& h)
{
    QByteArray t = text;
    t.replace(' ', ',');
    QList<QByteArray> parts = t.split(',');
    parts.removeAll(QByteArray());
    double v[4];
    if (parts.size() < 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        if (!SVG::readNumber(parts[i], v[i]))
            return false;
    }
    w = v[2];
    h = v[3];
    return true;
}

}  // namespace

void SvgFileStruct::Read()
{
    const std::shared_ptr<XmlData> document = ParseDocument();
    const std::shared_ptr<XmlData> svgElement = CheckDocument(*document);
    SvgRuleList rules;
    const std::shared_ptr<SvgNodeData> root = WalkElement(*svgElement, rules);
    if (!root)
        ThrowFileFormatError("Read error!");  // the outermost element itself is not displayed
    DRect content(0, 0, 0, 0);
    GetContentBounds(root, content);

    double vw = 0, vh = 0;
    const bool hasViewBox = root->attributes.count("viewBox") &&
                            viewBoxSize(AttributeText(root->LookupAttribute("viewBox")), vw, vh);
    if (hasViewBox) {
        width = truncatedInt(vw);
        height = truncatedInt(vh);
    } else {
        // A side the attributes give is only the reference of percentages: content far out
        // does not make such a file unreadable.
        const auto side = [&](double extent, const char* given) {
            if (root->attributes.count(given) && !(std::isfinite(extent) && std::fabs(extent) <= 1e9))
                return 0;
            return roundedInt(extent);
        };
        width = side(content.right - content.left, "width");
        height = side(content.bottom - content.top, "height");
    }
    const auto axis = [&](const char* name, qint32& size, double origin, double& factor, double& offset) {
        factor = 1;
        offset = hasViewBox ? 0 : origin;
        if (!root->attributes.count(name))
            return;
        const int given = roundedInt(ToUserUnits(root->LookupAttribute(name), size, 0));
        offset = 0;
        if (hasViewBox) {
            factor = double(size) / given;
            if (std::isnan(factor))
                ThrowFileFormatError("Read error!");
        } else {
            size = given;
        }
    };
    double fx, fy, dx, dy;
    axis("width", width, content.left, fx, dx);
    axis("height", height, content.top, fy, dy);
    scale = std::min(1 / fx, 1 / fy);
    if (!std::isfinite(scale) || scale <= 0)
        ThrowFileFormatError("Read error!");

    DAffineTransform placement = DAffineTransform::translation(-dx, -dy);
    placement.multiply(DAffineTransform::scaling(scale, scale));
    placement.multiply(root->GetGlobalTransform());
    root->transform = placement;
    ConvertChildren(*rootLayer, root);
    // The root makes no layer of its own: its opacity goes to the layers at the top, which hold
    // everything below them.
    const double rootOpacity = SvgNodeData::OpacityValue(root->GetOwnProperty("opacity"));
    if (rootOpacity != 1.0)
        for (const std::shared_ptr<SVGLayerStruct>& child : rootLayer->children)
            child->opacity *= rootOpacity;
    width = truncatedInt(width * scale);
    height = truncatedInt(height * scale);
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
