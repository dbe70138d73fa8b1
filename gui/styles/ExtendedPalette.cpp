/*
 * Keeps the interface's extra colour roles and translates both them and Qt's own palette to and
 * from small XML documents. The two read functions share one document walker that hands each color
 * element to a handler for its kind of palette, and the two write functions share one writer that
 * puts the frame around their entries. Role names link file and program: an entry with an unknown
 * name is skipped. Painting code asks extendedColor, which takes the colour from the current
 * application style or falls back on the caller's default.
 */
#include "gui/styles/ExtendedPalette.h"

#include "gui/styles/OrvexStyle.h"
#include "foundation/AtomicFileWriter.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <stdexcept>
#include <utility>

namespace Orvex::Style {

namespace {

// Position gives the role number: entry i is role i + 1, so ToolButtonHighlight is 1 and 0 stays
// free for an unknown name. The spelling is part of the file format; after a name is changed,
// files that use the old spelling lose that colour, and a name inserted in the middle renumbers
// the roles after it.
const char* const kRoleNames[ExtendedRoleCount] = {
    "ToolButtonHighlight",
    "MenuItemHighlight",
    "Button1",
    "Button2",
    "Splitter1",
    "ChartPen",
    "ChartGrid",
    "Layers1",
    "Layers2",
    "Layers3",
    "ColorComponent1",
    "RangeGradientSlider1",
    "RangeGradientSlider2",
    "ColorWidget2Pen",
    "ColorPalette1",
    "ColorPalette2",
    "ColorPaletteDelimiter",
    "ColorPaletteInnerFrame",
    "ColorPaletteGradient0",
    "ColorPaletteGradient1",
    "ColorPaletteGradient2",
    "ColorBasketDark",
    "ColorBasketLight",
    "ColorBasketSelected",
    "ColorBasketNormal",
    "ColorButton1",
    "ColorButton2",
    "ColorButton3",
    "ColorButton4",
    "ColorButton5",
    "ComponentDark",
    "ComponentLight",
    "ViewportTilteScheme",
    "ZipViewUiBase",
    "ZipViewUiHighlight",
    "ZipViewUiText",
    "OverlayEdge",
    "OverlayTransparent",
    "SwatchesLine",
    "HintText",
    "HintBackground",
    "SepartingLines",
    "TabLineHighlight",
    "TabLineShadow",
    "TabShadow",
    "TabBorder",
    "WindowTitle",
    "WindowBorder",
    "RulersBackground",
    "RulersMarks",
    "RulersMouseMark",
    "NavigatorTicks",
    "RollupHeaderColor",
    "IndicatorArrowBase",
    "IndicatorArrowShadow",
    "IndicatorArrowHidhlight",
    "IndicatorArrowDisabled",
    "SliderFrame",
    "SliderArrow",
    "TopBarBackground",
    "ProgressBarBackground",
    "ProgressBarItem",
    "ShowCaseCheckedItem",
    "WindowBase",
    "WindowAlternateBase",
    "ViewportBackground",
    "DualSliderMiddleArea",
    "ViewportSplitterLine",
    "ViewportSplitterLineDisabled",
    "ActiveTabHeaderColor",
    "TabSelectedTextColor",
    "ButtonNormalColor",
    "ButtonHoveredColor",
    "ButtonClickedColor",
    "ButtonCheckedColor",
    "ButtonDisabledColor",
    "TooLButtonBorder",
    "RollupHeaderTextColor",
    "RollupTableInnerBorderColor",
    "DockingUnderTabTitleLineColor",
    "DockingWindowBorderColor",
    "DockingFilterFooterSeparatorColor",
    "SpinBoxBackgroundColor",
    "ScrollAreaDelimeter",
    "ShadowEffectColor",
    "ComboBoxFrameColor",
    "NavigatorImageFrameColor",
    "SliderHandleColor",
    "SliderLeftColor",
    "SpinBoxFrameColor",
    "RGBSliderHandleColor",
    "BrushPresetHoveredColor",
    "NewDockPresetClickedColor",
    "NewDockPresetHoveredColor",
    "NewDockPresetCheskedColor",
    "HistoryDefaultColor",
    "FileInfoDefaultColor",
    "FileInfoAlternativeColor",
    "BrushPresetUncheckedColor",
    "SliderHandleFrameColor",
    "ImageWindowCentralWidgetColor",
    "MenuAndComboboxSplittersColor",
    "FloatingDockFrameColor",
    "DoubleSliderHandsArea",
    "SliderDisableHandleFrameColor",
    "SliderDisableHandleColor",
    "PicturePresetComboBackSelectColor",
    "PicturePresetComboBackHoverColor",
    "PicturePresetComboFrameNormalColor",
    "PicturePresetComboFrameSelectColor",
    "NotificationsNewsItemBackgroundColor",
    "ProductModeHoveredColor",
    "ProductModeSelectedColor",
    "ProductModeActiveColor",
    "OnKeyBoardFocusColor",
    "HighLightDecorationColor",
    "ScrollSliderColor",
    "TabBackgroundColor",
    "TabRealBackgroundColor",
    "ToolBarBackground",
    "SpinBoxShadowColor",
    "ButtonHoveredFrame",
    "ButtonClickedFrame",
    "ToolButtonBG",
    "ComboboxNormalColor",
    "ComboboxHoveredColor",
    "ComboboxClickedColor",
    "SliderRightColor"
};

// Indexed by the QPalette::ColorRole value, so the NoRole entry has to stay as a placeholder;
// without it ToolTipBase and ToolTipText would no longer sit at 18 and 19.
const char* const kPaletteRoleNames[] = {
    "WindowText", "Button", "Light", "Midlight", "Dark", "Mid", "Text", "BrightText", "ButtonText",
    "Base", "Window", "Shadow", "Highlight", "HighlightedText", "Link", "LinkVisited",
    "AlternateBase", "NoRole", "ToolTipBase", "ToolTipText",
};
constexpr int kPaletteRoleCount = 20; // WindowText .. ToolTipText, NoRole (17) included

// "r;g;b;..." without empty parts; a part that is no number counts as 0.
QList<int> colorParts(const QStringRef& text)
{
    QList<int> parts;
    // Skipping empty parts moves the later ones forward: 12;;40 gives the two parts 12 and 40,
    // which both color handlers turn down as too few.
    const auto pieces = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QStringRef& p : pieces)
        parts.append(p.toInt());
    return parts;
}

QColor rgbFrom(const QList<int>& parts)
{
    QColor c;
    c.setRgb(parts.value(0), parts.value(1), parts.value(2)); // out of range: Qt warns, c invalid
    return c;
}

// Applies each color element, at whatever depth it stands, to a copy of start and returns the copy
// only if the whole document parses. A document type other than palette ends in an exception that
// callers have to handle, while a document without a type is accepted.
template <class Value, class ApplyEntry>
Value readPaletteDocument(QXmlStreamReader& reader, const Value& start, ApplyEntry apply)
{
    Value working = start;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::Invalid:
            return start; // a damaged document counts as an empty one
        case QXmlStreamReader::StartElement:
            if (reader.name() == QLatin1String("color"))
                apply(reader, working);
            break;
        case QXmlStreamReader::DTD:
            if (reader.dtdName() != QLatin1String("palette"))
                throw std::runtime_error("Type of document is not a palette");
            break;
        default:
            break;
        }
    }
    // Catches a reader that was already in error on entry, for which the loop does not run.
    if (reader.hasError())
        return start;
    return working;
}

QString colorText(const QColor& c, bool withAlpha)
{
    QString s = QString::number(c.red()) + QLatin1Char(';') + QString::number(c.green()) +
                QLatin1Char(';') + QString::number(c.blue());
    // Gives 255;128;0 or, with alpha, 255;128;0;170, the form that colorParts takes apart again.
    if (withAlpha)
        s += QLatin1Char(';') + QString::number(c.alpha());
    return s;
}

// The commit is reached only after the XML has been written without error. On failure the result
// is false and errorText, which may be null, gets the reason; on success it is left untouched.
template <class WriteEntries>
bool writePaletteDocument(const QString& path, QString* errorText, WriteEntries entries)
{
    AtomicFileWriter writer(path);
    QFile* file = writer.prepare() ? writer.file() : nullptr;
    if (!file) {
        if (errorText)
            *errorText = writer.errorString();
        return false;
    }
    QXmlStreamWriter w(file);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    // readPaletteDocument compares this type name and throws on another, so the two have to change
    // together.
    w.writeDTD(QStringLiteral("<!DOCTYPE palette>"));
    w.writeStartElement(QStringLiteral("palette"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    entries(w);
    w.writeEndElement();
    w.writeEndDocument();
    // The stream writer only notes that a write failed, so the reason is taken from the file.
    if (w.hasError()) {
        if (errorText)
            *errorText = file->errorString();
        return false;
    }
    if (!writer.commit()) {
        if (errorText)
            *errorText = writer.errorString();
        return false;
    }
    return true;
}

} // namespace

QColor ExtendedPalette::color(int role, const QColor& defaultColor) const
{
    const auto it = entries_.constFind(role);
    if (it == entries_.constEnd())
        return defaultColor;
    return QColor::fromRgba(it.value());
}

// Only the 8-bit RGBA value is kept, so even an invalid colour comes back from color() as a valid
// one.
void ExtendedPalette::setColor(int role, const QColor& color) { entries_.insert(role, color.rgba()); }

int extendedRoleFromName(const QString& name)
{
    static const QHash<QString, int> table = [] {
        QHash<QString, int> t;
        for (int i = 0; i < ExtendedRoleCount; ++i)
            t.insert(QLatin1String(kRoleNames[i]), i + 1);
        return t;
    }();
    return table.value(name, 0);
}

QString extendedRoleName(int role)
{
    // Role numbers start at 1, hence the - 1 below. writeExtendedPalette relies on the empty
    // result to leave out entries whose number has no name.
    if (role < 1 || role > ExtendedRoleCount)
        return QString();
    return QLatin1String(kRoleNames[role - 1]);
}

QPalette::ColorRole paletteRoleFromName(const QString& name)
{
    for (int i = 0; i < kPaletteRoleCount; ++i) {
        // NoRole is both skipped and the not-found result, so a file entry with that name is
        // ignored like an unknown one.
        if (i != QPalette::NoRole && name == QLatin1String(kPaletteRoleNames[i]))
            return QPalette::ColorRole(i);
    }
    return QPalette::NoRole;
}

void readPaletteColor(QXmlStreamReader& reader, QPalette& palette)
{
    const QXmlStreamAttributes a = reader.attributes();
    const QPalette::ColorRole role = paletteRoleFromName(a.value(QLatin1String("name")).toString());
    if (role == QPalette::NoRole)
        return;
    // The groups are independent: an entry that has just 10;20;30 under active sets the Active
    // colour and leaves Inactive and Disabled as they were in the starting palette.
    const std::pair<QPalette::ColorGroup, const char*> groups[] = {
        {QPalette::Active, "active"}, {QPalette::Inactive, "inactive"}, {QPalette::Disabled, "disabled"}};
    for (const auto& [group, attribute] : groups) {
        // A group without three numbers keeps its colour rather than turning black.
        const QList<int> parts = colorParts(a.value(QLatin1String(attribute)));
        if (parts.size() >= 3)
            palette.setBrush(group, role, QBrush(rgbFrom(parts)));
    }
}

void readExtendedColor(QXmlStreamReader& reader, ExtendedPalette& palette)
{
    const QXmlStreamAttributes a = reader.attributes();
    const int role = extendedRoleFromName(a.value(QLatin1String("name")).toString());
    if (role == 0)
        return;
    // An extended role has one colour for all states, stored under active. Three parts give an
    // opaque colour and four include alpha; with another count the role keeps its earlier value.
    const QList<int> parts = colorParts(a.value(QLatin1String("active")));
    if (parts.size() != 3 && parts.size() != 4)
        return;
    QColor c;
    if (parts.size() == 4)
        c.setRgb(parts[0], parts[1], parts[2], parts[3]);
    else
        c.setRgb(parts[0], parts[1], parts[2]);
    palette.setColor(role, c);
}

QPalette readStandardPalette(QXmlStreamReader& reader, const QPalette& start)
{
    return readPaletteDocument(reader, start, readPaletteColor);
}

ExtendedPalette readExtendedPalette(QXmlStreamReader& reader, const ExtendedPalette& start)
{
    return readPaletteDocument(reader, start, readExtendedColor);
}

bool writeStandardPalette(const QString& path, const QPalette& palette, QString* errorText)
{
    return writePaletteDocument(path, errorText, [&](QXmlStreamWriter& w) {
        for (int i = 0; i < kPaletteRoleCount; ++i) {
            // Leaves 19 elements, each with its colour in the three groups. Brush patterns and
            // alpha are not written, so they do not survive a round trip.
            if (i == QPalette::NoRole)
                continue;
            const auto role = QPalette::ColorRole(i);
            w.writeEmptyElement(QStringLiteral("color"));
            w.writeAttribute(QStringLiteral("name"), QLatin1String(kPaletteRoleNames[i]));
            w.writeAttribute(QStringLiteral("active"), colorText(palette.color(QPalette::Active, role), false));
            w.writeAttribute(QStringLiteral("inactive"), colorText(palette.color(QPalette::Inactive, role), false));
            w.writeAttribute(QStringLiteral("disabled"), colorText(palette.color(QPalette::Disabled, role), false));
        }
    });
}

bool writeExtendedPalette(const QString& path, const ExtendedPalette& palette, QString* errorText)
{
    return writePaletteDocument(path, errorText, [&](QXmlStreamWriter& w) {
        // Only roles that were set are in the entries, so a role left to its default stays out of
        // the file and keeps following that default.
        for (auto it = palette.entries().constBegin(); it != palette.entries().constEnd(); ++it) {
            if (extendedRoleName(it.key()).isEmpty())
                continue;
            w.writeEmptyElement(QStringLiteral("color"));
            w.writeAttribute(QStringLiteral("name"), extendedRoleName(it.key()));
            w.writeAttribute(QStringLiteral("active"), colorText(QColor::fromRgba(it.value()), true));
        }
    });
}

QColor extendedColor(int role, const QColor& defaultColor)
{
    // Looked up on each call, so a new application style counts from the next call on; a style
    // that is not an OrvexStyle gives the default.
    const auto* style = qobject_cast<const OrvexStyle*>(QApplication::style());
    if (!style)
        return defaultColor;
    return style->extendedPalette()->color(role, defaultColor);
}

QColor extendedColor(const QString& roleName, const QColor& defaultColor)
{
    const int role = extendedRoleFromName(roleName);
    return role ? extendedColor(role, defaultColor) : defaultColor;
}

} // namespace Orvex::Style
