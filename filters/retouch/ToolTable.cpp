/*
 * Moves option values between the palette entries and their widgets. Each ToolOption holds a
 * remembered value and a default; readWidget takes the value from the widget, writeWidget puts it
 * back with signals blocked. ToolEntry applies these to its whole option list and finds single
 * options by object name.
 */
#include "filters/retouch/ToolTable.h"

#include "gui/widgets/OrvexParam.h"
#include "gui/widgets/PowerParam.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSignalBlocker>
#include <QSpinBox>

namespace Orvex::Document::Filters {

QVariant readWidgetValue(const QWidget* w)
{
    // qobject_cast gives null for a null widget, so a widget already destroyed ends in the invalid
    // QVariant below.
    if (auto* p = qobject_cast<const GUI::OrvexParam*>(w))
        return p->value();
    if (auto* p = qobject_cast<const GUI::PowerParam*>(w))
        return p->value();
    if (auto* c = qobject_cast<const QCheckBox*>(w))
        return c->isChecked();
    if (auto* s = qobject_cast<const QSpinBox*>(w))
        return s->value();
    if (auto* c = qobject_cast<const QComboBox*>(w))
        return c->currentIndex();
    return QVariant();
}

void writeWidgetValue(QWidget* w, const QVariant& v)
{
    if (auto* p = qobject_cast<GUI::OrvexParam*>(w))
        p->setValue(v.toInt());
    else if (auto* p = qobject_cast<GUI::PowerParam*>(w))
        p->setIntValue(v.toInt());
    else if (auto* c = qobject_cast<QCheckBox*>(w))
        c->setChecked(v.toBool());
    else if (auto* s = qobject_cast<QSpinBox*>(w))
        s->setValue(v.toInt());
    else if (auto* c = qobject_cast<QComboBox*>(w))
        c->setCurrentIndex(v.toInt());
}

void ToolOption::readWidget()
{
    // An invalid value means the widget is gone or of another class; the remembered value is then
    // kept.
    const QVariant v = readWidgetValue(widget);
    if (v.isValid())
        currentValue = v;
}

void ToolOption::writeWidget() const
{
    if (!widget)
        return;
    // Without the block, restoring a value would be reported to listeners like a change by the
    // user.
    QSignalBlocker block(widget.data());
    // A stored index naming no item would leave the list blank, and be saved blank again.
    const auto* combo = qobject_cast<const QComboBox*>(widget);
    bool ok = false;
    const int index = currentValue.toInt(&ok);
    // With three items, a stored 5 or a value that is no number shows the default instead;
    // currentValue itself stays as it was.
    if (combo && (!ok || index < 0 || index >= combo->count()))
        writeWidgetValue(widget, defaultValue);
    else
        writeWidgetValue(widget, currentValue);
}

void ToolOption::applyRange() const
{
    // Setting a range can clamp the value and signal a change. Set the range before writeWidget,
    // since a QSpinBox clamps a written value to the range it has at that moment.
    QSignalBlocker block(widget.data());
    if (auto* p = qobject_cast<GUI::OrvexParam*>(widget))
        p->setRange(minimum, maximum);
    else if (auto* p = qobject_cast<GUI::PowerParam*>(widget))
        p->setRange(minimum, maximum, knee);
    else if (auto* s = qobject_cast<QSpinBox*>(widget))
        s->setRange(minimum, maximum);
}

int ToolEntry::findOption(const QString& name) const
{
    // Widgets are searched in all options before companions, so a widget's name wins over an equal
    // companion name in an earlier option.
    for (size_t i = 0; i < options.size(); ++i)
        if (options[i].widget && options[i].widget->objectName() == name)
            return int(i);
    for (size_t i = 0; i < options.size(); ++i)
        if (options[i].companion && options[i].companion->objectName() == name)
            return int(i);
    return -1;
}

const ToolOption* ToolEntry::option(const QString& name) const
{
    const int i = findOption(name);
    // The pointer goes into the options vector and is void once that vector grows or is replaced.
    return i < 0 ? nullptr : &options[size_t(i)];
}

void ToolEntry::readWidgets()
{
    for (ToolOption& o : options)
        o.readWidget();
}

void ToolEntry::resetToDefaults()
{
    // Changes the remembered values only; the widgets show them after writeWidgets.
    for (ToolOption& o : options)
        o.currentValue = o.defaultValue;
}

void ToolEntry::writeWidgets() const
{
    for (const ToolOption& o : options)
        o.writeWidget();
}

} // namespace Orvex::Document::Filters
