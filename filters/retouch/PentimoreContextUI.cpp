// The tool-options pop-up: a right click over the image opens copies of the current entry's option
// widgets at the pointer. Edits reach the real widgets at once; Escape gives the values back, any
// other way of closing keeps them. At most one pop-up exists in the process.

#include "filters/retouch/ContextUiCloser.h"
#include "filters/retouch/Pentimore.h"

#include "document/workspace/WorkSpace.h"
#include "gpu/viewport/FastViewport.h"
#include "gpu/widget/GPUWidget.h"
#include "gui/widgets/OrvexParam.h"
#include "gui/widgets/PowerParam.h"
#include "view/ImageWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDebug>
#include <QDesktopWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace Orvex::Document::Filters {

namespace {

// Process-wide bookkeeping of the one pop-up.
struct PopupState
{
    // Index i means the same option in panelWidgets, copies and savedValues. The originals belong
    // to the panel and may die while the pop-up is open, hence QPointer.
    std::vector<QPointer<QWidget>> panelWidgets;
    // Null at i when MakeContextUI has no copy for that widget's type.
    std::vector<QPointer<QWidget>> copies;
    // Values from the moment the pop-up was built; AcceptContextUI(false) writes them back.
    std::vector<QVariant> savedValues;
    QPointer<QPushButton> defaultsButton;
    QPointer<ContextUiCloser> closer;
    std::vector<QMetaObject::Connection> connections;
};

PopupState& popupState()
{
    static PopupState state;
    return state;
}

} // namespace

QWidget* Pentimore::viewportWidget() const
{
    GPU::FastViewport* v = window_ ? window_->mainViewport() : nullptr;
    return v ? static_cast<QWidget*>(v->widget()) : nullptr;
}

bool Pentimore::eventFilter(QObject* watched, QEvent* event)
{
    // While the workspace is busy, a transaction is open or the entry has no options, the event
    // goes on to the base class.
    if (event->type() == QEvent::ContextMenu && window_ && window_->currentTool()) {
        WorkSpace* ws = GetWorkSpace();
        const ToolEntry* e = currentToolEntry();
        if (ws && ws->GetBusyState() == 0 && !inTransaction_ && e && !e->options.empty()) {
            // Runs from the event loop after this handler has returned. The state may change in
            // between, so MakeContextUI checks the window and the entry again. The call is dropped
            // if the filter is destroyed first.
            QTimer::singleShot(0, this, &Pentimore::ExecContextUI);
            return true;
        }
    }
    return ThreadFilterUI::eventFilter(watched, event);
}

QWidget* Pentimore::MakeContextUI()
{
    qDebug("Pentimore::MakeContextUI() enter\n");
    if (!window_) {
        qDebug("Pentimore::MakeContextUI() exit 0\n");
        return nullptr;
    }
    const ToolEntry* e = currentToolEntry();
    if (!e || e->options.empty()) {
        qDebug("Pentimore::MakeContextUI() exit 1\n");
        return nullptr;
    }
    // A second request gets the open pop-up, and the saved values stay those of its opening.
    if (contextUi_)
        return contextUi_;
    PopupState& st = popupState();
    st.panelWidgets.clear();
    for (const ToolOption& o : e->options) {
        // Outside AlgorithmGeneralProcessing these options get no copy. They are left out before
        // the parallel vectors are sized, so the indices stay matched.
        if (algorithm_ != AlgorithmGeneralProcessing &&
            (o.widget == form_.toolsProtectBlue || o.companion == form_.toolsEraseMode))
            continue;
        st.panelWidgets.push_back(o.widget);
    }
    qDebug("Pentimore::MakeContextUI() make\n");
    auto* popup = new QWidget(window_, Qt::Popup | Qt::FramelessWindowHint);
    popup->setMinimumWidth(200);
    popup->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(2);
    st.copies.assign(st.panelWidgets.size(), nullptr);
    st.savedValues.assign(st.panelWidgets.size(), QVariant());
    for (size_t i = 0; i < st.panelWidgets.size(); ++i) {
        QWidget* w = st.panelWidgets[i];
        if (auto* box = qobject_cast<QCheckBox*>(w)) {
            auto* copy = new QCheckBox(box->text(), popup);
            copy->setObjectName(box->objectName());
            copy->setToolTip(box->toolTip());
            // State first, connection second: the other way round, filling the copy would already
            // call the original. The branches below keep this order too.
            copy->setChecked(box->isChecked());
            st.connections.push_back(connect(copy, &QCheckBox::toggled, box, &QCheckBox::setChecked));
            st.savedValues[i] = box->isChecked();
            layout->addWidget(copy);
            st.copies[i] = copy;
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            auto* row = new QHBoxLayout;
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(5);
            auto* caption = new QLabel(combo->windowTitle(), popup);
            caption->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            auto* copy = new QComboBox(popup);
            copy->setObjectName(combo->objectName());
            // The choice travels by index, so the items must stand in the original's order. The
            // first item added to an empty combo moves its index from -1 to 0; were the copy
            // connected already, the original would switch to entry 0.
            for (int k = 0; k < combo->count(); ++k)
                copy->addItem(combo->itemText(k));
            copy->setCurrentIndex(combo->currentIndex());
            st.connections.push_back(
                connect(copy, qOverload<int>(&QComboBox::currentIndexChanged), combo, &QComboBox::setCurrentIndex));
            st.savedValues[i] = combo->currentIndex();
            row->addWidget(caption);
            row->addWidget(copy);
            layout->addLayout(row);
            st.copies[i] = copy;
        } else if (auto* param = qobject_cast<GUI::OrvexParam*>(w)) {
            auto* copy = new GUI::OrvexParam(popup);
            copy->setText(param->text());
            copy->setObjectName(param->objectName());
            copy->setToolTip(param->toolTip());
            copy->setRange(param->spinBox()->minimum(), param->spinBox()->maximum());
            copy->setValue(param->value());
            st.connections.push_back(connect(copy, &GUI::OrvexParam::sliderChanged, param, &GUI::OrvexParam::setIntValue));
            // The connection above carries the number to the panel widget, this one tells the
            // filter. A slot that asks for sender() gets the copy, which bears the original's
            // object name.
            st.connections.push_back(
                connect(copy, qOverload<int>(&GUI::OrvexParam::valueChanged), this, &Pentimore::OnToolValueChanged));
            st.savedValues[i] = param->value();
            layout->addWidget(copy);
            st.copies[i] = copy;
        } else if (auto* power = qobject_cast<GUI::PowerParam*>(w)) {
            auto* copy = new GUI::PowerParam(popup);
            int mn = 0, mx = 0, knee = 0;
            power->getRange(&mn, &mx, &knee);
            copy->setRange(mn, mx, knee);
            copy->setText(power->text());
            copy->setObjectName(power->objectName());
            copy->setToolTip(power->toolTip());
            copy->setIntValue(power->value());
            st.connections.push_back(connect(copy, &GUI::PowerParam::sliderChanged, power, &GUI::PowerParam::setValue));
            st.connections.push_back(
                connect(copy, &GUI::PowerParam::valueChanged, this, &Pentimore::OnToolValueChanged));
            st.savedValues[i] = power->value();
            layout->addWidget(copy);
            st.copies[i] = copy;
        }
    }
    st.defaultsButton = new QPushButton(form_.toolDefaults->text(), popup);
    // ResetContextUI tests this name and ignores a sender that is not called toolDefaults.
    st.defaultsButton->setObjectName(form_.toolDefaults->objectName());
    st.defaultsButton->setToolTip(form_.toolDefaults->toolTip());
    layout->addWidget(st.defaultsButton, 0, Qt::AlignRight);
    st.connections.push_back(connect(st.defaultsButton, &QPushButton::clicked, this, &Pentimore::ResetContextUI));
    popup->setLayout(layout);
    if (!st.closer)
        st.closer = new ContextUiCloser(window_);
    st.closer->done = false;
    popup->installEventFilter(st.closer);
    st.connections.push_back(connect(st.closer, &GUI::ContextUiEvent::accept, this, &Pentimore::AcceptContextUI));
    contextUi_ = popup;
    qDebug("Pentimore::MakeContextUI() exit\n");
    return popup;
}

void Pentimore::ExecContextUI()
{
    qDebug("Pentimore::ExecContextUI() enter\n");
    QWidget* popup = MakeContextUI();
    if (!popup) {
        qDebug("Pentimore::ExecContextUI() exit by NULL\n");
        return;
    }
    popup->setProperty("ContextUI", true);
    const QPoint anchor = QCursor::pos() - QPoint(2, 2);
    const QSize size = popup->sizeHint().expandedTo(popup->minimumSize());
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1 << 16, 1 << 16);
    // Room left at the right and bottom edges; only a negative amount shifts the pop-up. On a
    // screen spanning x 0 to 1919, with the pointer at 1900 and a width of 200, the anchor is 1898
    // and dx = 1919 - 1898 - 200 - 1 = -180, so it opens at 1718.
    const int dx = area.right() - anchor.x() - size.width() - 1;
    const int dy = area.bottom() - anchor.y() - size.height() - 1;
    popup->move(anchor + QPoint(dx < 0 ? dx : 0, dy < 0 ? dy : 0));
    popup->show();
    popup->activateWindow();
    qDebug("Pentimore::ExecContextUI() exit\n");
}

// Edits are already in the panel widgets, so accepting only tears the pop-up down, while refusing
// restores the values first. A repeated call returns at once because contextUi_ is null by then.
void Pentimore::AcceptContextUI(bool accepted)
{
    qDebug("Pentimore::AcceptContextUI() enter\n");
    if (!contextUi_) {
        qDebug("Pentimore::AcceptContextUI() exit 0\n");
        return;
    }
    PopupState& st = popupState();
    if (!accepted) {
        // The widgets are written before the entry reads them, and the tools get the result last.
        // Since savedValues dates from the opening, changes the Defaults button made to these
        // widgets go back as well.
        for (size_t i = 0; i < st.panelWidgets.size(); ++i)
            if (st.panelWidgets[i])
                writeWidgetValue(st.panelWidgets[i], st.savedValues[i]);
        if (ToolEntry* e = currentToolEntry()) {
            e->readWidgets();
            ApplyToolOptions();
        }
    }
    // The pop-up and the closer live on until the event loop deletes them; cut off here, they can
    // no longer signal into the filter.
    for (const QMetaObject::Connection& c : st.connections)
        disconnect(c);
    st.connections.clear();
    st.copies.clear();
    st.savedValues.clear();
    st.panelWidgets.clear();
    if (st.closer) {
        contextUi_->removeEventFilter(st.closer);
        // This may be running inside the closer's own accept signal, so the deletion is deferred.
        // A QPointer clears itself only at the real deletion; nulling it now keeps the next
        // MakeContextUI from reusing a closer about to go.
        st.closer->setParent(nullptr);
        st.closer->deleteLater();
        st.closer = nullptr;
    }
    contextUi_->deleteLater();
    contextUi_ = nullptr;
    qDebug("Pentimore::AcceptContextUI() exit\n");
}

void Pentimore::ResetContextUI()
{
    auto* button = qobject_cast<QPushButton*>(sender());
    if (!button || button->objectName() != QLatin1String("toolDefaults"))
        return;
    ToolEntry* e = currentToolEntry();
    if (!e)
        return;
    // The defaults go from the entry to the panel widgets. The copies come last and read those
    // widgets, so they show what the panel holds.
    e->resetToDefaults();
    e->writeWidgets();
    ApplyToolOptions();
    PopupState& st = popupState();
    for (size_t i = 0; i < st.copies.size(); ++i)
        if (st.copies[i] && st.panelWidgets[i]) {
            // Without the block, a changed copy would send its value straight back to the panel
            // widget it was read from.
            QSignalBlocker block(st.copies[i].data());
            writeWidgetValue(st.copies[i], readWidgetValue(st.panelWidgets[i]));
        }
}

void Pentimore::deleteContextUI()
{
    if (contextUi_)
        AcceptContextUI(true);
}

} // namespace Orvex::Document::Filters
