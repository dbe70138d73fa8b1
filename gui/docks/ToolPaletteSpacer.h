#pragma once

#include <QWidget>

// An expanding gap for a tool palette (nothing in the palette creates one itself).

namespace Orvex::GUI {

class ToolPaletteSpacer : public QWidget
{
    Q_OBJECT
public:
    explicit ToolPaletteSpacer(QWidget* parent = nullptr);
    ~ToolPaletteSpacer() override;

public slots:
    void setOrientation(Qt::Orientation orientation);

private:
    Qt::Orientation orientation_ = Qt::Vertical;
};

} // namespace Orvex::GUI
