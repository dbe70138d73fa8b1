#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

// Keeps a floating dock glued to the main window's top-left (16) or top-right (32) corner of its
// central area: the main window's corner signals move it. Shared by the floating dock and the
// main window.

namespace Orvex::GUI {

class CornerHolder : public QObject
{
    Q_OBJECT
public:
    CornerHolder(QWidget* dock, int corner);
    ~CornerHolder() override;

    QWidget* dock() const { return dock_.data(); }
    int corner() const { return corner_; }

public slots:
    void onNewTopLeft(QPoint topLeft);
    void onNewTopRight(QPoint topRight);

private:
    QPointer<QWidget> dock_;
    int corner_;
};

} // namespace Orvex::GUI
