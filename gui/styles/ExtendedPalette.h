#pragma once

#include <QColor>
#include <QMap>
#include <QPalette>
#include <QString>

class QXmlStreamReader;

// Palette files and the extended colours.
//
// Every style of the system keeps its colours in two XML files of its resource folder:
// "Standard.palette" (the 20 QPalette roles in three colour groups) and "Extended.palette" (up to
// 128 named roles beyond QPalette). Both are documents of the type "palette" whose "color"
// elements carry the values as "r;g;b" or "r;g;b;a". The readers never fail on bad content: a
// malformed document gives back the start value, unknown names are skipped; only a document
// that declares another type throws std::runtime_error("Type of document is not a palette").
// GUI thread only.

namespace Orvex::Style {

// The extended roles; callers pass the number, so the numbering is part of the interface. Several
// names keep spellings that the palette files use. Write ExtendedRole::WindowBase and so on.
namespace ExtendedRole {
enum : int {
    NoRole = 0, // "None"

    ToolButtonHighlight = 1,
    MenuItemHighlight = 2,
    Button1 = 3,
    Button2 = 4,
    Splitter1 = 5,
    ChartPen = 6,
    ChartGrid = 7,
    Layers1 = 8,
    Layers2 = 9,
    Layers3 = 10,
    ColorComponent1 = 11,
    RangeGradientSlider1 = 12,
    RangeGradientSlider2 = 13,
    ColorWidget2Pen = 14,
    ColorPalette1 = 15,
    ColorPalette2 = 16,
    ColorPaletteDelimiter = 17,
    ColorPaletteInnerFrame = 18,
    ColorPaletteGradient0 = 19,
    ColorPaletteGradient1 = 20,
    ColorPaletteGradient2 = 21,
    ColorBasketDark = 22,
    ColorBasketLight = 23,
    ColorBasketSelected = 24,
    ColorBasketNormal = 25,
    ColorButton1 = 26,
    ColorButton2 = 27,
    ColorButton3 = 28,
    ColorButton4 = 29,
    ColorButton5 = 30,
    ComponentDark = 31,
    ComponentLight = 32,
    ViewportTilteScheme = 33,
    ZipViewUiBase = 34,
    ZipViewUiHighlight = 35,
    ZipViewUiText = 36,
    OverlayEdge = 37,
    OverlayTransparent = 38,
    SwatchesLine = 39,
    HintText = 40,
    HintBackground = 41,
    SepartingLines = 42,
    TabLineHighlight = 43,
    TabLineShadow = 44,
    TabShadow = 45,
    TabBorder = 46,
    WindowTitle = 47,
    WindowBorder = 48,
    RulersBackground = 49,
    RulersMarks = 50,
    RulersMouseMark = 51,
    NavigatorTicks = 52,
    RollupHeaderColor = 53,
    IndicatorArrowBase = 54,
    IndicatorArrowShadow = 55,
    IndicatorArrowHidhlight = 56,
    IndicatorArrowDisabled = 57,
    SliderFrame = 58,
    SliderArrow = 59,
    TopBarBackground = 60,
    ProgressBarBackground = 61,
    ProgressBarItem = 62,
    ShowCaseCheckedItem = 63,
    WindowBase = 64,
    WindowAlternateBase = 65,
    ViewportBackground = 66,
    DualSliderMiddleArea = 67,
    ViewportSplitterLine = 68,
    ViewportSplitterLineDisabled = 69,
    ActiveTabHeaderColor = 70,
    TabSelectedTextColor = 71,
    ButtonNormalColor = 72,
    ButtonHoveredColor = 73,
    ButtonClickedColor = 74,
    ButtonCheckedColor = 75,
    ButtonDisabledColor = 76,
    TooLButtonBorder = 77,
    RollupHeaderTextColor = 78,
    RollupTableInnerBorderColor = 79,
    DockingUnderTabTitleLineColor = 80,
    DockingWindowBorderColor = 81,
    DockingFilterFooterSeparatorColor = 82,
    SpinBoxBackgroundColor = 83,
    ScrollAreaDelimeter = 84,
    ShadowEffectColor = 85,
    ComboBoxFrameColor = 86,
    NavigatorImageFrameColor = 87,
    SliderHandleColor = 88,
    SliderLeftColor = 89,
    SpinBoxFrameColor = 90,
    RGBSliderHandleColor = 91,
    BrushPresetHoveredColor = 92,
    NewDockPresetClickedColor = 93,
    NewDockPresetHoveredColor = 94,
    NewDockPresetCheskedColor = 95,
    HistoryDefaultColor = 96,
    FileInfoDefaultColor = 97,
    FileInfoAlternativeColor = 98,
    BrushPresetUncheckedColor = 99,
    SliderHandleFrameColor = 100,
    ImageWindowCentralWidgetColor = 101,
    MenuAndComboboxSplittersColor = 102,
    FloatingDockFrameColor = 103,
    DoubleSliderHandsArea = 104,
    SliderDisableHandleFrameColor = 105,
    SliderDisableHandleColor = 106,
    PicturePresetComboBackSelectColor = 107,
    PicturePresetComboBackHoverColor = 108,
    PicturePresetComboFrameNormalColor = 109,
    PicturePresetComboFrameSelectColor = 110,
    NotificationsNewsItemBackgroundColor = 111,
    ProductModeHoveredColor = 112,
    ProductModeSelectedColor = 113,
    ProductModeActiveColor = 114,
    OnKeyBoardFocusColor = 115,
    HighLightDecorationColor = 116,
    ScrollSliderColor = 117,
    TabBackgroundColor = 118,
    TabRealBackgroundColor = 119,
    ToolBarBackground = 120,
    SpinBoxShadowColor = 121,
    ButtonHoveredFrame = 122,
    ButtonClickedFrame = 123,
    ToolButtonBG = 124,
    ComboboxNormalColor = 125,
    ComboboxHoveredColor = 126,
    ComboboxClickedColor = 127,
    SliderRightColor = 128,
};
} // namespace ExtendedRole

constexpr int ExtendedRoleCount = 128;

// Role -> RGBA value. Each style owns one, filled from its "Extended.palette" on first use.
class ExtendedPalette
{
public:
    // The stored colour of the role, or defaultColor when the role has no entry.
    QColor color(int role, const QColor& defaultColor = QColor()) const;
    // Stores QColor::rgba() of the colour (an invalid colour stores opaque black).
    void setColor(int role, const QColor& color);
    bool contains(int role) const { return entries_.contains(role); }
    int size() const { return entries_.size(); }
    const QMap<int, QRgb>& entries() const { return entries_; }
    bool operator==(const ExtendedPalette& o) const { return entries_ == o.entries_; }

private:
    QMap<int, QRgb> entries_;
};

// 1..128 for the names of the table, 0 for "None" and any other name.
int extendedRoleFromName(const QString& name);
// The name of a role, or an empty string outside 1..128.
QString extendedRoleName(int role);
// The QPalette role of one of the 19 role names, QPalette::NoRole for any other.
QPalette::ColorRole paletteRoleFromName(const QString& name);

QPalette readStandardPalette(QXmlStreamReader& reader, const QPalette& start);
ExtendedPalette readExtendedPalette(QXmlStreamReader& reader, const ExtendedPalette& start);
// One "color" entry at the reader's position.
void readPaletteColor(QXmlStreamReader& reader, QPalette& palette);
void readExtendedColor(QXmlStreamReader& reader, ExtendedPalette& palette);

// Writers of the same format (for tools and tests). They write "<path>.tmp" and replace path
// only when the file is complete; false with errorText set when that fails.
bool writeStandardPalette(const QString& path, const QPalette& palette, QString* errorText = nullptr);
bool writeExtendedPalette(const QString& path, const ExtendedPalette& palette, QString* errorText = nullptr);

// The extended colour of the application's current style when it is one of the system's styles
// and its palette has the role; otherwise defaultColor.
QColor extendedColor(int role, const QColor& defaultColor = QColor());
// The same by role name (for example "RollupHeaderColor"); an unknown name gives defaultColor.
QColor extendedColor(const QString& roleName, const QColor& defaultColor = QColor());

} // namespace Orvex::Style
