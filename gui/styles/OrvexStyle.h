#pragma once

#include "gui/styles/BaseStyle.h"
#include "gui/styles/ExtendedPalette.h"

#include <QElapsedTimer>
#include <QList>
#include <QPixmap>
#include <QPointer>

#include <memory>

class QStyleOptionTab;

// The skinned style and the base of every other style of the system.
//
// It draws from its resource folder (dynamic property "ResourcePath", ":/Styles/<name>/"): the
// standard palette, the extended palette and skin images. Metrics are multiplied by the
// interface scale `scale` (written only by setUiScale). While polished on the application it
// filters every event: a Ctrl-drag over a spin box's text steps its value (the slider mode),
// shown busy progress bars are repainted every 40 ms, and main windows and titled dialogs are
// refreshed in the frameless-window records. Palettes are read once per style object, on first
// use; a missing or unreadable file leaves the default palette (a debug line says which).
// GUI thread only. Files: OrvexStyle.cpp (class, polish, events, palettes), OrvexStyleMetrics.cpp,
// OrvexStylePrimitives.cpp, OrvexStyleControls.cpp, OrvexStyleCustomControls.cpp,
// OrvexStyleComplex.cpp.

namespace Orvex::Style {

class OrvexStyle : public BaseStyle
{
    Q_OBJECT
public:
    OrvexStyle();
    ~OrvexStyle() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    using QCommonStyle::polish;
    using QCommonStyle::unpolish;
    void polish(QApplication* app) override;
    void polish(QWidget* widget) override;
    void unpolish(QApplication* app) override;
    void unpolish(QWidget* widget) override;

    void drawItemText(QPainter* painter, const QRect& rect, int alignment, const QPalette& palette, bool enabled,
                      const QString& text, QPalette::ColorRole textRole = QPalette::NoRole) const override;
    QPalette standardPalette() const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                     const QPoint& pos, const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                         const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
                           const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
    QPixmap standardPixmap(StandardPixmap pixmap, const QStyleOption* option = nullptr,
                           const QWidget* widget = nullptr) const override;
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
    QPixmap generatedIconPixmap(QIcon::Mode iconMode, const QPixmap& pixmap,
                                const QStyleOption* option) const override;
    int layoutSpacing(QSizePolicy::ControlType control1, QSizePolicy::ControlType control2,
                      Qt::Orientation orientation, const QStyleOption* option = nullptr,
                      const QWidget* widget = nullptr) const override;

    int styleKind() const override { return 0; }
    // The style's named colours, read from "Extended.palette" on first use; owned by the style.
    virtual ExtendedPalette* extendedPalette() const;
    virtual QString resourcePath() const;
    // A skin image by its name relative to the resource folder (own folder, then the folders the
    // style falls back to), cached by path; false when no folder has it.
    virtual bool loadSkinPixmap(const char* name, QPixmap& pixmap) const;
    // A checkerboard of two cells; cellSize < 1 takes 3 x scale.
    virtual QPixmap emptyPattern(int cellSize = 0) const;
    // The text and icon rectangles of a tab.
    virtual void tabLayout(const QStyleOptionTab* option, const QWidget* widget, QRect* textRect,
                           QRect* iconRect) const;

    double scale() const { return scale_; }
    void setScale(double scale) { scale_ = scale; }
    double scaled(double length) const { return length * scale_; }
    int animateStep() const { return animateStep_; }
    bool progressAnimationRunning() const { return progressTimerId_ != 0; }

protected:
    void timerEvent(QTimerEvent* event) override;

    // n x scale truncated; odd: with its lowest bit set.
    int sc(double v) const { return int(v * scale_); }
    int oddSc(double v) const { return int(v * scale_) | 1; }
    QColor ext(int role, const QColor& defaultColor = QColor()) const
    {
        return extendedPalette()->color(role, defaultColor);
    }

    // Parts of the skinned drawing that the modern and shadow styles call directly.
    void drawSkinnedCustomControl(unsigned element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const;
    void drawSkinnedCustomComplex(unsigned control, const QStyleOptionComplex* option, QPainter* painter,
                                  const QWidget* widget) const;

    // The group box's label, check box, frame and contents, the label row inset by `inset`.
    QRect groupBoxRect(const QStyleOptionComplex* option, SubControl sub, const QWidget* widget, int inset) const;
    // A button with an "orvexIcon" gets that icon (when it has none) and, with a shape, its size.
    static void polishButtonIcon(QWidget* widget);
    // Progress bars are filtered for their Show and Hide; shown busy bars animate.
    void polishProgressBar(QWidget* widget);

private:
    bool sliderModeFilter(QObject* watched, QEvent* event);
    void drawSkinnedToolButton(const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const;
    // The elements drawControl draws itself, one function each.
    void drawPushButtonBevel(ControlElement element, const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawPushButtonLabel(ControlElement element, const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawTabBarTab(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawTabBarTabShape(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawTabBarTabLabel(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawProgressBarContents(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawProgressBarLabel(const QStyleOption* opt, QPainter* p) const;
    void drawMenuItem(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawMenuBarItem(ControlElement element, const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawHeaderSection(const QStyleOption* opt, QPainter* p) const;
    void drawSizeGrip(const QStyleOption* opt, QPainter* p) const;
    void drawSplitter(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawScrollBarLine(ControlElement element, const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawScrollBarPage(const QStyleOption* opt, QPainter* p) const;
    void drawScrollBarSlider(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawComboBoxLabel(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawToolBar(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawToolBoxTabShape(const QStyleOption* opt, QPainter* p) const;
    void drawShapedFrame(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    // The elements drawPrimitive draws itself, one function each.
    void drawFrameGroupBox(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawFrameTabWidget(PrimitiveElement element, const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawFrameWindow(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawPanelButtonCommand(const QStyleOption* opt, QPainter* p) const;
    void drawIndicatorButtonDropDown(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawPanelLineEdit(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawIndicatorArrowDown(PrimitiveElement element, const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawIndicatorBranch(const QStyleOption* opt, QPainter* p) const;
    void drawIndicatorMenuCheckMark(PrimitiveElement element, const QStyleOption* opt, QPainter* p,
                                    const QWidget* w) const;
    void drawIndicatorToolBarHandle(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawIndicatorToolBarSeparator(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawIndicatorItemViewItemDrop(const QStyleOption* opt, QPainter* p) const;
    void drawPanelItemViewRow(const QStyleOption* opt, QPainter* p, const QWidget* w) const;
    void drawNewsItemBackground(const QStyleOption* opt, QPainter* p) const;
    void drawIndicatorPolygon(const QStyleOption* opt, QPainter* p) const;
    // The elements drawComplexControl draws itself, one function each.
    void drawSpinBox(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const;
    void drawComboBox(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const;
    void drawScrollBar(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const;
    void drawSlider(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const;
    void drawGroupBox(const QStyleOptionComplex* opt, QPainter* p, const QWidget* w) const;

    void animateProgressBar(QObject* bar);

    mutable std::unique_ptr<QPalette> standardPaletteCache_;
    mutable std::unique_ptr<ExtendedPalette> extendedPaletteCache_;
    double scale_ = 1.0;
    QList<QObject*> progressBars_;
    int progressTimerId_ = 0;
    QElapsedTimer progressClock_;
    int animateStep_ = 0;
};

// Whether the two window-theme entry points were found (never on this platform: themes stay).
bool windowThemeEntryPointsResolved();
// The process-wide pixmap-cache switch of the primitive drawing (false; nothing sets it true).
bool usePixmapCache();

} // namespace Orvex::Style
