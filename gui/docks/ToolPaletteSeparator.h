#pragma once

#include <QFrame>

// A separator line between tool palette buttons, across the palette's orientation.

namespace Orvex::GUI {

class ToolPaletteSeparator : public QFrame
{
    Q_OBJECT
public:
    ToolPaletteSeparator(QWidget* parent, Qt::Orientation orientation);
    ~ToolPaletteSeparator() override;
    Qt::Orientation orientation() const { return orientation_; }

public slots:
    void setOrientation(Qt::Orientation orientation);

private:
    Qt::Orientation orientation_;
};

} // namespace Orvex::GUI
