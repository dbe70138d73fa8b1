#pragma once
// The text warp: a style map wrapped in the horizontal and vertical distortion layers, applied to
// paths (glyph outlines, the text box) with adaptive subdivision so that the warped path follows
// the map within half a unit, and the inverse of the warp for single points and rectangles.
// Stateless; every call may run on any thread.

#include "document/text/WarpStyles.h"

#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <cstdint>

class QPainter;

namespace Orvex::Document {

// The five warp fields of a text record, in their stored order.
struct WarpSettings
{
    int32_t style = warpNone;
    int32_t orientation = 0;  // 0 horizontal, else vertical
    int32_t bend = 50;
    int32_t horizontalDistortion = 0;
    int32_t verticalDistortion = 0;

    bool IsActive() const
    {
        return style != warpNone && (bend != 0 || horizontalDistortion != 0 || verticalDistortion != 0);
    }
    bool operator==(const WarpSettings& o) const
    {
        return style == o.style && orientation == o.orientation && bend == o.bend
               && horizontalDistortion == o.horizontalDistortion && verticalDistortion == o.verticalDistortion;
    }
};

// The full warp of points for one setting and box.
class TextWarpMap
{
public:
    TextWarpMap(const WarpSettings& settings, const QRectF& box);

    WarpPointF MapPoint(WarpPointF p) const;
    QPointF MapPoint(const QPointF& p) const;
    // Whether the style is one that warps (1 to 15); others leave paths alone.
    bool Warps() const { return m_settings.style >= warpArc && m_settings.style <= warpTwist; }
    const WarpBoxF& Box() const { return m_box; }

private:
    WarpSettings m_settings;
    WarpBoxF m_box;
};

// Replaces path by its warped version; a style outside 1..15 leaves it unchanged.
void WarpPath(QPainterPath& path, const WarpSettings& settings, const QRectF& box);

// The unwarped point that lands on p, found by bisection to about half a unit; (-1, -1) when p is
// outside the warped box; p itself for a style that does not warp.
QPointF InverseWarpPoint(const QPointF& p, const WarpSettings& settings, const QRectF& box);

// The text-space bounds of the points the warp maps into rect (given relative to the warped
// bounds' top-left warpedOrigin), sampled on a 7 x 7 grid; (0, 0, 0, 0) when none inverts.
QRectF InverseWarpBounds(const WarpSettings& settings, const QRectF& box, const QPointF& warpedOrigin,
                         const QRectF& rect);

// Warps a glyph outline path and moves it by offset; copied per text block while drawing.
struct TextWarper
{
    QPointF offset;
    WarpSettings settings;
    QRectF box;

    void operator()(QPainter* painter, QPainterPath& path) const;
};

}  // namespace Orvex::Document
