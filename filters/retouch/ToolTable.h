#pragma once
// The retouching filter's palette entries: each names the tool it attaches to the image window,
// the stroke value and task kind it sets in the filter, and the option widgets of the tool-options
// group it shows, with the values it remembers for them. Widgets are read and written by their
// class (parameter widgets, check boxes, spin boxes, combo boxes); others are skipped.
// GUI thread only.

#include <QCursor>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <vector>

class QAction;

namespace Orvex::DataView {
class AbstractTool;
}

namespace Orvex::Document::Filters {

struct ToolOption
{
    QPointer<QWidget> widget;
    QPointer<QWidget> companion; // shown and hidden with the widget; the widget itself otherwise
    QVariant defaultValue;
    QVariant currentValue;
    int minimum = 0;
    int maximum = 0;
    int knee = 0;

    void readWidget();
    void writeWidget() const;
    void applyRange() const;
};

struct ToolEntry
{
    DataView::AbstractTool* tool = nullptr; // none for separators
    QAction* action = nullptr;
    QString text;    // untranslated
    QString hintKey; // untranslated
    bool toolContext = true;
    std::vector<ToolOption> options;
    int id = 0;
    int strokeValue = 0;
    int taskKind = 0;
    QCursor cursor;
    bool expressHidden = false;

    bool isSeparator() const { return tool == nullptr; }
    // The option whose widget, else companion, has the object name; -1 for none.
    int findOption(const QString& objectName) const;
    const ToolOption* option(const QString& objectName) const;
    void readWidgets();
    void resetToDefaults();
    void writeWidgets() const;
};

// The widget's value by its class: int for parameters, spin and combo boxes, bool for check boxes;
// invalid for other classes.
QVariant readWidgetValue(const QWidget* widget);
void writeWidgetValue(QWidget* widget, const QVariant& value);

} // namespace Orvex::Document::Filters
