#pragma once

#include "cmm/manager/ColorExchange.h"

#include <QCursor>
#include <QImage>
#include <QWidget>

// A colour field picked with an eyedropper: hue left to right, brightness from full at the top to
// black at the bottom, full saturation; drawn for the screen's profile, grey while disabled.
// Hovering reports the colour under the pointer, pressing or dragging selects it, releasing
// finishes the choice (colorFinished with the colour last selected). GUI thread only.

namespace Orvex::GUI {

class ColorPalette : public QWidget
{
    Q_OBJECT
public:
    explicit ColorPalette(QWidget* parent = nullptr);
    ~ColorPalette() override;

    // The colour of a widget point, false outside the field (or before the first paint).
    bool colorAt(const QPoint& p, DataStorage::ColorExchange& out) const;
    const DataStorage::ColorExchange& selectedColor() const { return selectedColor_; }
    const QImage& fieldImage() const { return fieldImage_; }
    const QImage& greyImage() const { return greyImage_; }
    int cellSize() const { return cellSize_; }
    void buildPictures();

signals:
    void colorFinished(Orvex::DataStorage::ColorExchange color);
    void colorSelected(Orvex::DataStorage::ColorExchange color);
    void colorHoverEnter(Orvex::DataStorage::ColorExchange color);
    void colorHoverLeave();

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyLayout();

    QCursor pickCursor_;
    QImage fieldImage_, greyImage_;
    QRect imageRect_{0, 0, -1, -1};
    QColor frameColor_{131, 130, 129, 255};
    int cellSize_ = 11;
    DataStorage::ColorExchange selectedColor_{QColor(Qt::black)};
};

} // namespace Orvex::GUI
