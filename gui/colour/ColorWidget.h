#pragma once

#include "cmm/manager/ColorExchange.h"
#include "gui/colour/IColorExchanger.h"
#include "gui/widgets/DefaultColorDialog.h"

#include <QWidget>

// A small colour swatch next to a setting. It holds one colour value, paints it through the
// style, opens the colour dialog through its class's colour-dialog hook (on a click, on a double
// click, or never, by clickMode), accepts colours dropped by drag and drop ("application/
// orvex-color-drag&drop"), empties on a right click (clearable) and reports clicks, hovers and
// changes. An empty swatch (alpha 0 of the shown colour) keeps its colour value. GUI thread.

namespace Orvex::GUI {

struct SwatchLook {
    QColor frameColor{131, 130, 129, 255};
    int frameWidth = 1;
    int radius = 0;
    bool bevel = false;
    bool innerBorder = true;
};

class ColorWidget : public QWidget, public IColorExchanger
{
    Q_OBJECT
public:
    explicit ColorWidget(QWidget* parent = nullptr);
    ~ColorWidget() override;

    static ColorDialogHook colorDialogHook;

    const DataStorage::ColorExchange& color() const { return color_; }
    QColor shownColor() const { return shownColor_; }
    bool isEmpty() const { return shownColor_.alpha() == 0; }
    void clearColor();
    void setSwatchLook(const SwatchLook& look);
    // The frame the style draws around the swatch; an invalid colour draws none.
    void setFrameOptions(const QColor& frameColor, int frameWidth, int radius, bool bevel, bool innerBorder);
    const SwatchLook& look() const { return look_; }
    bool colorAt(int x, int y, DataStorage::ColorExchange& out) override;

    bool clearable = true;
    int id = -1;
    int clickMode = 1;

signals:
    void colorSelected(Orvex::DataStorage::ColorExchange color);
    void colorChanged(Orvex::DataStorage::ColorExchange color);
    void colorDropped();
    void colorHoverEnter(Orvex::DataStorage::ColorExchange color);
    void colorHoverLeave();
    void changed(int id);

public slots:
    void setColor(Orvex::DataStorage::ColorExchange color);

private slots:
    void callColorDlg();
    void onColorSelected(Orvex::DataStorage::ColorExchange color);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void empty();

    QColor shownColor_{0, 0, 0, 0};
    DataStorage::ColorExchange color_;
    SwatchLook look_;
};

} // namespace Orvex::GUI
