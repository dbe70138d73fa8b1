#pragma once

#include "cmm/manager/ColorExchange.h"
#include "gui/widgets/DefaultColorDialog.h"

#include <QColor>
#include <QPen>
#include <QTimer>
#include <QToolButton>

// A tool button that shows a colour swatch and opens a colour dialog to change it (on a click,
// on a double click, or never, by dialogMode). With alphaAllowed a right click or an Alt+left
// click clears the colour to transparent black. Its owner may run animationTimer() to show
// marching ants around the swatch. Every button opens its dialog through the process-wide
// colorDialogHook; the dialog answers through onColorSelected. GUI thread only.

namespace Orvex::GUI {

class colorButton : public QToolButton
{
    Q_OBJECT
public:
    explicit colorButton(QWidget* parent = nullptr);
    ~colorButton() override;

    static ColorDialogHook colorDialogHook;

    QColor color() const { return color_; }
    QColor shownColor() const { return shownColor_; }
    void setCurrentColor(const QColor& color);
    void setDialogMode(int mode);
    int dialogMode() const { return dialogMode_; }
    bool alphaAllowed = false;
    bool squareFrame = false;
    QTimer* animationTimer() { return &animTimer_; }
    int dashOffset() const { return dashOffset_; }

signals:
    void valueChanged(int rgba);
    void mouseDblClickEvent();

public slots:
    void showDialog();
    void setColor(int rgba);
    void updateAnimate();

private slots:
    void onColorSelected(Orvex::DataStorage::ColorExchange color);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshShown();

    QColor color_;
    QColor shownColor_;
    int dialogMode_ = -1;
    int dashOffset_ = 0;
    QTimer animTimer_;
    QPen dashPen_;
};

} // namespace Orvex::GUI
