#pragma once

#include <QPalette>
#include <QProxyStyle>

// The older image-based look: a QProxyStyle over the platform's default style that draws
// horizontal sliders from five small skin images of ":/OldStyle/", takes the slider metrics from
// their sizes, moves a slider to a left click, and gives the application OrvexStyle's standard
// palette. Not one of the BaseStyle family: no style kind, extended palette or interface scale
// (every extended colour is the caller's default under it).

namespace Orvex::Style {

class OrvexOldStyle : public QProxyStyle
{
public:
    OrvexOldStyle();
    ~OrvexOldStyle() override;

    QPalette standardPalette() const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option, const QPoint& pos,
                                     const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl subControl,
                         const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contentsSize,
                           const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;

    virtual bool loadSkinPixmap(const char* name, QPixmap& pixmap) const;
    virtual QString resourcePath() const;

private:
    int imageSize(const char* name, bool width) const;

    mutable bool paletteLoaded_ = false;
    mutable QPalette cachedPalette_;
};

} // namespace Orvex::Style
