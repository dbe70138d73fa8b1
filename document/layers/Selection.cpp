/*
 * Keeps a selection's mask, its position and a lazily measured cache of the mask's content bounds.
 * A setter that changes the position or mask sets FlagBoundsStale, and the next GetBounds that
 * finds a mask measures again. The position setters bound their values before storing them.
 */
#include "document/layers/Selection.h"

#include "document/layers/Layer.h"
#include "document/layers/Placement.h"

#include <cmath>

namespace Orvex::Document {

Selection::Selection()
{
    setObjectName(QStringLiteral("Selection"));
}

Selection::Selection(const Selection& other)
    : Scriptable(other), id_(other.id_), name_(other.name_), flags_(other.flags_), position_(other.position_),
      bounds_(other.bounds_), mask_(other.mask_), thumbnails_(other.thumbnails_), visible_(other.visible_)
{
}

Selection::~Selection() = default;

Selection* Selection::Clone() const
{
    return new Selection(*this);
}

IPoint Selection::GetPixelOffset() const
{
    return PlacementPixel(position_);
}

void Selection::SetPosition(double x, double y)
{
    // Bounding comes before the comparison: a repeated x of 1e300 becomes 268435456 both times, so
    // the second call marks nothing.
    const DPoint p = BoundedPlacement(DPoint(x, y));
    if (p == position_)
        return;
    position_ = p;
    flags_ |= FlagBoundsStale | FlagChanged;
}

void Selection::SetPixelOffset(int x, int y)
{
    const DPoint p = BoundedPlacement(DPoint(x, y));
    // Whole pixels are compared, so a position of (10.7, 10.7) keeps its fraction when (10, 10) is
    // asked for.
    if (GetPixelOffset() == PlacementPixel(p))
        return;
    position_ = p;
    flags_ |= FlagBoundsStale | FlagChanged;
}

void Selection::SetMask(const DataStorage::DataChannel::ptr_t& mask)
{
    flags_ |= FlagBoundsStale | FlagChanged;
    if (mask && (mask->width() <= 0 || mask->height() <= 0))
        mask_ = nullptr;
    else
        mask_ = mask;
}

const IRect& Selection::GetBounds()
{
    if (flags_ & (FlagBoundsInvalid | FlagBoundsStale)) {
        if (mask_ && mask_->width() > 0 && mask_->height() > 0) {
            bounds_ = channelContentBounds(*mask_, mask_->rect());
            flags_ &= ~(FlagBoundsInvalid | FlagBoundsStale);
        } else if (!(flags_ & FlagBoundsInvalid)) {
            // Without a mask FlagBoundsInvalid stays set, so later calls skip this reset;
            // measuring a mask clears both flags.
            flags_ = (flags_ & ~FlagBoundsStale) | FlagBoundsInvalid;
            bounds_ = IRect();
        }
    }
    return bounds_;
}

void Selection::SetCachedBounds(const IRect& rect, bool settle)
{
    bounds_ = rect;
    // Without settle a flag already set stays, and the next GetBounds with a mask overwrites this
    // rectangle.
    if (settle)
        flags_ &= ~(FlagBoundsInvalid | FlagBoundsStale);
}

XFormUtils::XFormParams Selection::GetXForm() const
{
    XFormUtils::XFormParams x;
    if (mask_ && mask_->width() > 0 && mask_->height() > 0)
        x.SetBox(position_, DPoint(mask_->width(), mask_->height()));
    return x;
}

} // namespace Orvex::Document
