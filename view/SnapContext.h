#pragma once
// SnapContext: everything of an image window that helps the user place things precisely: the
// ruler origin and resolution, the snapping switches and target lists, the guides with their
// visibility and lock flags, the grid and pixel-grid settings, the ruler style, the rulers with
// their corner widget, the pointer-information panel, and the overlay decorations of grid, pixel
// grid, guides and the snap marker (SnapContextOverlays.cpp).
//
// Tools never snap by themselves: SnappingBase asks the window's context, which searches every
// enabled target within 5 screen pixels and answers with a correction. All coordinates are image
// pixels of the main viewport's image; distances use its X zoom.
//
// GUI thread only.

#include "foundation/PointT.h"
#include "foundation/RectT.h"
#include "gpu/base/ViewGeometry.h"
#include "gpu/decoration/Decoration.h"

#include <QColor>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace Orvex::GPU {
class FastViewport;
}

namespace Orvex::DataView {

class CornerWidget;
class GuideTool;
class ImageWindow;
class MouseInfoPanel;
class Ruler;

// Viewport pixels per length unit (0 px .. 6 percent) at zoom z, resolution r (dpi) and percent
// extent e; 1 for an unknown unit.
double pixelsPerUnit(double z, int unit, double resolution, double extent);

struct GuideRec
{
    double x = 0.0;
    double y = 0.0;
    float angle = 0.f;  // degrees; 90 vertical, 0 horizontal, 777 excluded
    double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;  // clipped to the last visible rectangle

    static constexpr float Excluded = 777.0f;
    bool isVertical() const;
    bool isHorizontal() const;
    // "x:y:angle" with six significant digits each.
    QString toString() const;
    bool fromString(const QString& text);
};

struct GuideStyle
{
    QColor color = QColor(0, 255, 255);
    uint32_t stipple = 0x1ffff;
};

struct RulerStyle
{
    RulerStyle();
    QColor background;
    QColor marks;
    QColor pointerMark;
    int units = 0;
    bool operator==(const RulerStyle& o) const;
};

struct SnapRect
{
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

class SnapContext
{
public:
    explicit SnapContext(ImageWindow* window);
    ~SnapContext();
    SnapContext(const SnapContext&) = delete;
    SnapContext& operator=(const SnapContext&) = delete;

    ImageWindow* window() const { return window_; }

    // ---- Snapping
    int snapKinds() const { return enabledKinds_; }
    void setSnapKinds(int kinds) { enabledKinds_ = kinds; }
    bool snappingOn() const { return snappingOn_; }
    void setSnappingOn(bool on) { snappingOn_ = on; }
    bool hasTargets(int kinds, GPU::FastViewport* viewport) const;
    DPoint snapPoint(const DPoint& p, int locked[2], int kinds);
    DPoint snapRect(double x1, double y1, double x2, double y2, int locked[2], int kinds);
    DPoint snapPoints(const std::vector<DPoint>& points, int locked[2], int kinds);
    void hideSnapMarker();
    void setSnapPoints(const std::vector<DPoint>& points);
    void setExtraSnapPoints(const std::vector<DPoint>& points);
    const std::vector<DPoint>& extraSnapPoints() const { return extraSnapPoints_; }
    void setSnapRects(const std::vector<SnapRect>& rects);
    const std::vector<SnapRect>& snapRects() const { return snapRects_; }
    GPU::Decoration& snapMarker() { return snapMarker_; }
    // The marker's segments in viewport pixels, as last drawn (pairs of ends).
    const std::vector<DPoint>& markerSegments() const { return markerSegments_; }

    // ---- Guides
    std::vector<GuideRec>& guides() { return guides_; }
    // Both forget the guide tool's hovered guide (guidesChanged only when recompute is asked).
    void setGuides(const std::vector<GuideRec>& guides);
    void guidesChanged(bool recompute);
    bool guidesVisible() const { return guidesOn_; }
    void setGuidesVisible(bool on);
    bool guidesShown() const { return guidesShown_; }
    void setGuidesShown(bool on);
    bool guidesLocked() const { return guidesLocked_; }
    void setGuidesLocked(bool on) { guidesLocked_ = on; }
    // True when guides may be edited; else tells the user and returns false.
    bool checkGuidesUnlocked(QWidget* parent);
    // How the refusal is shown (parent, title, text); empty restores the critical message box.
    using MessageBox = std::function<void(QWidget*, const QString&, const QString&)>;
    static void setMessageBox(MessageBox box);
    // The guide's line clipped to the rectangle; four zeros when it misses.
    static void clipGuide(const GuideRec& guide, double x1, double y1, double x2, double y2, DPoint& a, DPoint& b);
    GuideStyle guideStyle() const { return guideStyle_; }
    void setGuideStyle(const GuideStyle& style);
    void setGuideTool(GuideTool* tool) { guideTool_ = tool; }
    GuideTool* guideTool() const { return guideTool_; }
    GuideTool* rulerGuideTool() const;
    int rulerDragVertical = 0;

    // ---- Origin, resolution, rulers
    IPoint origin() const { return origin_; }
    void setOrigin(const IPoint& origin);
    DPoint resolution() const { return resolution_; }
    void setResolution(double x, double y);
    RulerStyle rulerStyle() const { return rulerStyle_; }
    void setRulerStyle(const RulerStyle& style);
    bool rulersVisible() const { return rulersVisible_; }
    void setRulersVisible(bool on);
    // Thickness of the rulers in pixels (13 at interface scale 1).
    int rulerThickness() const;
    // Places the rulers and the corner widget in (l, t, r, b) and moves l and t past them.
    void layoutRulers(int& l, int& t, int r, int b);
    void setPointerPosition(const QPoint& globalPos);
    void retranslate();
    void refresh(bool rulers, bool grid, bool pixelGrid, bool guides);
    Ruler* horizontalRuler() const { return horizontalRuler_; }
    Ruler* verticalRuler() const { return verticalRuler_; }
    CornerWidget* cornerWidget() const { return corner_; }
    MouseInfoPanel* infoPanel(bool create);

    // ---- Grid and pixel grid (SnapContextOverlays.cpp)
    struct GridSettings
    {
        QColor color = QColor(160, 160, 164);
        double spacing = 100.0;
        int subdivisions = 4;
        int units = 0;
        uint32_t majorStipple = 0x17777;
        uint32_t minorStipple = 0x15555;
    };
    struct PixelGridSettings
    {
        double minimumZoom = 6.0;
        QColor color = QColor(255, 255, 255);
        double opacity = 0.25;
        uint32_t stipple = 0x1ffff;
    };
    bool gridVisible() const { return gridVisible_; }
    void setGridVisible(bool on);
    const GridSettings& grid() const { return grid_; }
    void setGrid(const GridSettings& grid);
    bool pixelGridVisible() const { return pixelGridVisible_; }
    void setPixelGridVisible(bool on);
    const PixelGridSettings& pixelGrid() const { return pixelGrid_; }
    void setPixelGrid(const PixelGridSettings& settings);
    void drawGrid(int index);
    void drawPixelGrid(int index);
    void drawGuides(int index);
    GPU::Decoration& gridDecoration(int index) { return gridDecoration_[index & 1]; }
    GPU::Decoration& pixelGridDecoration(int index) { return pixelGridDecoration_[index & 1]; }
    GPU::Decoration& guideDecoration() { return guideDecoration_; }
    // The segments last handed to the overlays, in viewport pixels (pairs of ends).
    const std::vector<DPoint>& guideSegments() const { return guideSegments_; }
    const std::vector<DPoint>& gridSegments(int index, bool major) const { return gridSegments_[index & 1][major ? 0 : 1]; }
    const std::vector<DPoint>& pixelGridSegments(int index) const { return pixelGridSegments_[index & 1]; }
    double pixelGridShapeOpacity() const { return pixelGridOpacity_; }
    // Image pixels per grid step on one axis (the grid's unit at that axis' resolution).
    double gridStep(bool vertical) const;

private:
    struct Marker
    {
        DPoint a, b;
        double dx = 0, dy = 0;
        bool set = false;
    };
    struct Search;
    void collectSnaps(Search& s, const DPoint& p, int kinds);
    void showSnapMarker(const Search& s);
    GPU::FastViewport* viewportAt(int index) const;
    void invalidateRulers();

    ImageWindow* window_;
    IPoint origin_;
    DPoint resolution_ = DPoint(72.0, 72.0);
    GuideTool* guideTool_ = nullptr;
    GPU::DRectT visibleCache_ = GPU::DRectT(0, 0, 0, 0);
    std::vector<GuideRec> guides_;
    std::vector<DPoint> snapPoints_;
    std::vector<SnapRect> snapRects_;
    std::vector<DPoint> extraSnapPoints_;
    int enabledKinds_ = 0x1ff;
    bool guidesShown_ = false;
    bool snappingOn_ = true;
    bool rulersVisible_ = false;
    bool gridVisible_ = false;
    bool pixelGridVisible_ = false;
    bool guidesOn_ = false;
    bool guidesLocked_ = false;
    bool secondViewport_ = false;
    GridSettings grid_;
    PixelGridSettings pixelGrid_;
    GuideStyle guideStyle_;
    RulerStyle rulerStyle_;
    Ruler* verticalRuler_ = nullptr;
    Ruler* horizontalRuler_ = nullptr;
    CornerWidget* corner_ = nullptr;
    MouseInfoPanel* infoPanel_ = nullptr;
    GPU::Decoration gridDecoration_[2];
    GPU::Decoration pixelGridDecoration_[2];
    GPU::Decoration guideDecoration_;
    GPU::Decoration snapMarker_;
    std::vector<DPoint> scratchA_, scratchB_;
    std::vector<DPoint> markerSegments_, guideSegments_;
    std::vector<DPoint> gridSegments_[2][2];
    std::vector<DPoint> pixelGridSegments_[2];
    double pixelGridOpacity_ = 0.0;
};

} // namespace Orvex::DataView
