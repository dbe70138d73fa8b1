#pragma once
// PenEvent: what a retouching tool hands to the retouching filter. Pen tools send presses, moves
// and releases with the previous pointer position as data; point tools send kind 0 with the task's
// data (the patch's press point, the magic wand's parameter text). Image coordinates.

#include "foundation/PointT.h"

#include <QMetaType>
#include <QVariant>

namespace Orvex::Document::Filters {

enum PenEventKind : int {
    PenPoint = 0,   // a point task
    PenPress = 1,
    PenMove = 2,
    PenRelease = 3,
    PenJoin = 4,    // a press that continues from the end of the last committed stroke
};

struct PenEvent
{
    int kind = PenPoint;
    DPoint point;
    QVariant data;
};

} // namespace Orvex::Document::Filters

Q_DECLARE_METATYPE(Orvex::Document::Filters::PenEvent)
