#pragma once

#include <QWidgetItem>

class QAction;

// The items of a tool palette's layout, one per action: a button, a custom widget of a
// QWidgetAction, or a separator. An item is empty while its action is missing or hidden.

namespace Orvex::GUI {

class ToolPalette;
class ToolPaletteButton;
class ToolPaletteSeparator;

class ToolPaletteItem : public QWidgetItem
{
public:
    ToolPaletteItem(QWidget* widget, QAction* action);
    ~ToolPaletteItem() override;
    bool isEmpty() const override;
    QAction* action() const { return action_; }

private:
    QAction* action_;
};

class ToolPaletteButtonItem : public ToolPaletteItem
{
public:
    ToolPaletteButtonItem(ToolPalette* palette, QAction* action);
    ~ToolPaletteButtonItem() override;
    ToolPaletteButton* button() const;
};

class ToolPaletteWidgetItem : public ToolPaletteItem
{
public:
    ToolPaletteWidgetItem(QWidget* widget, QAction* action);
    ~ToolPaletteWidgetItem() override;
};

class ToolPaletteSeparatorItem : public ToolPaletteItem
{
public:
    ToolPaletteSeparatorItem(ToolPaletteSeparator* separator, QAction* action);
    ~ToolPaletteSeparatorItem() override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    QSize maximumSize() const override;
    Qt::Orientations expandingDirections() const override;

private:
    int extent() const;
    Qt::Orientation orientation() const;
};

} // namespace Orvex::GUI
