/*
 * Paints horizontal sliders from skin images and passes everything else to QProxyStyle. The image
 * sizes also drive the slider metrics, so the size hint, the travel range and the painted handle
 * depend on the same picture files. Painting goes through loadSkinPixmap and QPixmapCache, while
 * metrics go through imageSize; both build their file path from resourcePath. The palette is
 * separate: it is read from XML on first request and then kept in the object.
 */
#include "gui/styles/OldStyle.h"

#include "gui/styles/ExtendedPalette.h"
#include "gui/styles/StyleResources.h"

#include <QDebug>
#include <QFile>
#include <QPainter>
#include <QPixmapCache>
#include <QStyleOption>
#include <QXmlStreamReader>

#include <stdexcept>

namespace Orvex::Style {

OrvexOldStyle::OrvexOldStyle()
{
    ensureStyleResources();
    setObjectName(QStringLiteral("OrvexOldStyle"));
    // Image names are appended directly to this dynamic property, so its value must end in a
    // slash: ":/OldStyle/" plus "skin/slider_brush.png".
    setProperty("ResourcePath", QStringLiteral(":/OldStyle/"));
}

OrvexOldStyle::~OrvexOldStyle() = default;

QString OrvexOldStyle::resourcePath() const { return property("ResourcePath").toString(); }

// Returns false when the image can't be loaded, and callers then skip that piece. QPixmapCache is
// shared by the whole application and may evict entries, so a later miss simply loads the file
// again.
bool OrvexOldStyle::loadSkinPixmap(const char* name, QPixmap& pixmap) const
{
    const QString key = QString::fromLatin1(name);
    if (QPixmapCache::find(key, &pixmap))
        return true;
    if (!pixmap.load(resourcePath() + key))
        return false;
    QPixmapCache::insert(key, pixmap);
    return true;
}

int OrvexOldStyle::imageSize(const char* name, bool width) const
{
    // A missing image gives a null pixmap, whose width and height are 0, so the metrics built on
    // it become 0 too.
    const QPixmap pm(resourcePath() + QString::fromLatin1(name));
    return width ? pm.width() : pm.height();
}

QPalette OrvexOldStyle::standardPalette() const
{
    if (!paletteLoaded_) {
        // Set before the attempt, so a missing or malformed file is tried and logged once, and
        // later calls return the default-constructed palette.
        paletteLoaded_ = true;
        const QString path = QStringLiteral(":/Styles/OrvexStyle/Standard.palette");
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            qDebug() << "Can not find standard palette file:" << path;
        } else {
            QXmlStreamReader reader(&file);
            try {
                // If the reader throws, the assignment never happens and cachedPalette_ keeps its
                // previous value.
                cachedPalette_ = readStandardPalette(reader, QPalette());
            } catch (const std::exception&) {
                qDebug() << "Can not parse standard palette file:" << path;
            }
        }
    }
    return cachedPalette_;
}

void OrvexOldStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* opt, QPainter* painter,
                                       const QWidget* widget) const
{
    if (control != CC_Slider) {
        QProxyStyle::drawComplexControl(control, opt, painter, widget);
        return;
    }
    const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(opt);
    if (!slider)
        return;
    const QRect groove = subControlRect(CC_Slider, opt, SC_SliderGroove, widget);
    const QRect handle = subControlRect(CC_Slider, opt, SC_SliderHandle, widget);
    const bool horizontal = slider->orientation == Qt::Horizontal;
    // The blue part is stretched from the groove's left edge to the handle, the grey part from
    // there to the end. QRect::right() is left + width - 1, hence the + 1: with a groove at 0, 100
    // wide, and a handle at 40, blue covers 40 pixels and grey 99 - 40 + 1 = 60. The end caps come
    // afterwards because they overlay the stretched parts.
    if ((slider->subControls & SC_SliderGroove) && groove.isValid() && horizontal) {
        QPixmap pm;
        if (loadSkinPixmap("skin/slider_blue_brush.png", pm))
            painter->drawPixmap(QRectF(groove.left(), groove.top(), handle.left() - groove.left(), groove.height()), pm,
                                QRectF(pm.rect()));
        if (loadSkinPixmap("skin/slider_grey_brush.png", pm))
            painter->drawPixmap(QRectF(handle.left(), handle.top(), groove.right() - handle.left() + 1, groove.height()),
                                pm, QRectF(pm.rect()));
        if (loadSkinPixmap("skin/slider_left_brush.png", pm))
            painter->drawPixmap(groove.topLeft(), pm);
        if (loadSkinPixmap("skin/slider_right_brush.png", pm))
            painter->drawPixmap(QPoint(groove.right() - 1, groove.top()), pm);
    }
    if ((slider->subControls & SC_SliderTickmarks) && slider->tickPosition != QSlider::NoTicks) {
        QStyleOptionSlider copy = *slider;
        // Narrowing the copy to tick marks keeps the base style from painting its own groove and
        // handle over the skin.
        copy.subControls = SC_SliderTickmarks;
        QProxyStyle::drawComplexControl(CC_Slider, &copy, painter, widget);
    }
    // Drawn last so that the handle covers the seam between the two groove colours and any ticks
    // beneath it.
    if ((slider->subControls & SC_SliderHandle) && handle.isValid() && horizontal) {
        QPixmap pm;
        if (loadSkinPixmap("skin/slider_brush.png", pm))
            painter->drawPixmap(handle.topLeft(), pm);
    }
}

QStyle::SubControl OrvexOldStyle::hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* opt,
                                                        const QPoint& pos, const QWidget* widget) const
{
    return QProxyStyle::hitTestComplexControl(control, opt, pos, widget);
}

// Painting takes its rectangles from here, and hit testing is left to the base as well; changing
// the geometry in only one of them would separate the visible handle from its clickable area.
QRect OrvexOldStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* opt, SubControl sub,
                                    const QWidget* widget) const
{
    return QProxyStyle::subControlRect(control, opt, sub, widget);
}

int OrvexOldStyle::pixelMetric(PixelMetric metric, const QStyleOption* opt, const QWidget* widget) const
{
    switch (metric) {
    case PM_SliderThickness:
        return imageSize("skin/slider_brush.png", false);
    case PM_SliderControlThickness:
        return imageSize("skin/slider_grey_brush.png", false);
    case PM_SliderLength:
        return imageSize("skin/slider_brush.png", true);
    case PM_SliderTickmarkOffset:
        return qstyleoption_cast<const QStyleOptionSlider*>(opt) ? QProxyStyle::pixelMetric(metric, opt, widget) : 0;
    case PM_SliderSpaceAvailable: {
        const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(opt);
        if (!slider)
            return 0;
        const int span = slider->orientation == Qt::Horizontal ? slider->rect.width() : slider->rect.height();
        // Travel is the slider's length less the handle's, using the same image width as
        // PM_SliderLength: a 200-pixel slider with a 12-pixel handle leaves 188.
        return span - imageSize("skin/slider_brush.png", true);
    }
    default:
        return QProxyStyle::pixelMetric(metric, opt, widget);
    }
}

QSize OrvexOldStyle::sizeFromContents(ContentsType type, const QStyleOption* opt, const QSize& contents,
                                      const QWidget* widget) const
{
    if (type != CT_Slider)
        return QProxyStyle::sizeFromContents(type, opt, contents, widget);
    const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(opt);
    if (!slider)
        return contents;
    int t = pixelMetric(PM_SliderThickness, opt, widget);
    const int o = pixelMetric(PM_SliderTickmarkOffset, opt, widget);
    // Tick positions are bit flags and TicksBothSides contains both, so the offset can be added
    // twice: thickness 20 and offset 5 give 30. Only the dimension across the slider is replaced;
    // the length comes from contents.
    if (slider->tickPosition & QSlider::TicksAbove)
        t += o;
    if (slider->tickPosition & QSlider::TicksBelow)
        t += o;
    return slider->orientation == Qt::Horizontal ? QSize(contents.width(), t) : QSize(t, contents.height());
}

int OrvexOldStyle::styleHint(StyleHint hint, const QStyleOption* opt, const QWidget* widget,
                             QStyleHintReturn* returnData) const
{
    if (hint == SH_Slider_AbsoluteSetButtons)
        return Qt::LeftButton;
    return QProxyStyle::styleHint(hint, opt, widget, returnData);
}

} // namespace Orvex::Style
