#pragma once

#include "gui/docks/DockTypes.h"

#include <QByteArray>
#include <QWidget>

class QAction;

namespace Orvex {
class SettingsGroupRO;
}

// A dockable strip of tool buttons built from actions, in one column or one row (the
// orientation of the line dock that holds it). While movable it reserves a drag handle at its
// start; dragging the handle more than 25 pixels floats it out into a new floating dock. Every
// triggered action, menu choices included, comes out as actionTriggered. Buttons whose action has
// a menu open it on a long press, a click or at once, by their popup mode. GUI thread only.

namespace Orvex::GUI {

class ToolPaletteLayout;

class ToolPalette : public QWidget
{
    Q_OBJECT
public:
    explicit ToolPalette(const char* idString, QWidget* parent = nullptr);
    ~ToolPalette() override;

    void addAction(QAction* action);
    void insertAction(int index, QAction* action);
    QWidget* widgetForAction(QAction* action) const;
    void setMovable(bool movable);
    bool isMovable() const;
    fDockArea allowedAreas() const { return allowedAreas_; }
    void setToggleViewText(const QString& text);
    QAction* toggleViewAction() const { return toggleViewAction_; }
    Qt::ToolButtonStyle toolButtonStyle() const { return toolButtonStyle_; }
    QByteArray idString() const { return idString_; }
    ToolPaletteLayout* paletteLayout() const { return layout_; }
    Qt::Orientation orientation() const;

    virtual void saveSettings(SettingsGroupRO& group);

signals:
    void actionTriggered(QAction* action);
    void orientationChanged(Qt::Orientation orientation);
    void allowedAreasChanged(fDockArea allowedAreas);
    void iconSizeChanged(QSize iconSize);
    void movableChanged(bool movable);
    void toolButtonStyleChanged(Qt::ToolButtonStyle toolButtonStyle);

public slots:
    void setVisible(bool visible) override;
    void setIconSize(QSize iconSize);
    void setToolButtonStyle(Qt::ToolButtonStyle toolButtonStyle);

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void actionEvent(QActionEvent* event) override;

private:
    QByteArray idString_;
    fDockArea allowedAreas_ = DockArea::All;
    QAction* toggleViewAction_;
    Qt::ToolButtonStyle toolButtonStyle_ = Qt::ToolButtonIconOnly;
    ToolPaletteLayout* layout_;
};

// Whether the global point lies on the palette's drag handle (as the style places it).
bool handleContains(QWidget* palette, const QPoint& globalPos);

} // namespace Orvex::GUI
