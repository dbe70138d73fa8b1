#pragma once

#include "cmm/manager/ColorExchange.h"

#include <QFrame>

// A custom-colour cell of the colour dialog: a left press makes it the next target of "Add to
// Custom Colors" and its release makes its colour current; a right press turns it white; colours
// dragged onto it are kept.

namespace Orvex::GUI {

class ColorCell : public QFrame
{
    Q_OBJECT
public:
    explicit ColorCell(QWidget* parent = nullptr);
    ~ColorCell() override;

    const DataStorage::ColorExchange& color() const { return color_; }
    void setColor(const DataStorage::ColorExchange& c);

signals:
    void colorSelected(Orvex::DataStorage::ColorExchange color);
    void activeCell();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    DataStorage::ColorExchange color_{QColor(0, 0, 0)};
    bool pressed_ = false;
    QPoint pressPos_;
};

} // namespace Orvex::GUI
