#pragma once

#include <QRect>

#include <memory>

// The small shared types of the docking system.
//   fDockArea  where contents may dock: 1 left, 2 right, 4 top, 8 bottom, 16 top-left corner,
//              32 top-right corner, 63 all. A dock whose area has 4 or 8 lays out a row, every
//              other a column.
//   fDockType  what a dock holds or accepts: 1 a single panel group, 2 panel groups, 4 tool
//              palettes; an empty line dock reports 6.
//   DockOptions  a drop position offered to a dragged dock (its rectangle in the offering dock's
//              coordinates; subclasses add where the contents go), held by PDockOptions; an empty
//              pointer offers nothing.
//   DockSideData  thickness limits shared by the line docks of one main-window side.

namespace Orvex::GUI {

using fDockArea = int;
using fDockType = int;

namespace DockArea {
enum : int { Left = 1, Right = 2, Top = 4, Bottom = 8, TopLeftCorner = 16, TopRightCorner = 32, All = 63 };
}
namespace DockKind {
enum : int { SingleGroup = 1, PanelGroups = 2, ToolPalettes = 4 };
}

inline bool isHorizontalArea(fDockArea area) { return (area & (DockArea::Top | DockArea::Bottom)) != 0; }

class DockOptions
{
public:
    explicit DockOptions(const QRect& r) : rect(r) {}
    virtual ~DockOptions();
    QRect rect;
};
using PDockOptions = std::shared_ptr<DockOptions>;

struct DockSideData {
    int maxThickness = 0;
    int minThickness = 0;
    bool alwaysShowScrollBar = false;
};
using PDockSideData = std::shared_ptr<DockSideData>;

// The limits times the interface scale, truncated; 0 for no record.
int scaledMaxThickness(const PDockSideData& data);
int scaledMinThickness(const PDockSideData& data);
bool alwaysShowScrollBar(const PDockSideData& data);
PDockSideData makeDockSideData();

} // namespace Orvex::GUI
