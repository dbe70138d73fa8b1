#pragma once

#include "cmm/manager/ColorExchange.h"

#include <QFrame>

// A swatch of the colour dialog (the current colour and the last two accepted ones). A drag
// started on it carries its colour; a double click offers the colour (takeMyColor).

namespace Orvex::GUI {

class ColorLabel : public QFrame
{
    Q_OBJECT
public:
    explicit ColorLabel(QWidget* parent = nullptr);
    ~ColorLabel() override;

    DataStorage::ColorExchange color{QColor(0, 0, 0)};

signals:
    void takeMyColor(Orvex::DataStorage::ColorExchange color);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool pressed_ = false;
    QPoint pressPos_;
};

// Starts the colour drag of a dialog swatch or cell when the press moved far enough; true when a
// drag ran (the press is then over).
bool startColorDrag(QWidget* source, const DataStorage::ColorExchange& color, bool& pressed, const QPoint& pressPos,
                    const QPoint& pos);

} // namespace Orvex::GUI
