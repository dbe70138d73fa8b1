/*
 * Builds the message box once in the constructor and runs it modally through the static calls,
 * which share run for standard buttons and runCustom for caller-named ones. A click passes through
 * the button box's clicked signal, which stores the button and ends the dialog with the number
 * resultForButton gives it. run returns the dialog's own result, while runCustom looks the stored
 * button up again after exec, so that a closed box can be told from the first button. The icon is
 * fitted to its label again when that label is resized.
 */
#include "gui/docks/OrvexMessageBox.h"

#include "gui/styles/WindowTranslucency.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace Orvex::GUI {

namespace {
// The constructor asks for an icon with kinds 1 to 4, so the default branch merely completes the
// switch.
QStyle::StandardPixmap iconOf(int kind)
{
    switch (kind) {
    case 1: return QStyle::SP_MessageBoxInformation;
    case 2: return QStyle::SP_MessageBoxWarning;
    case 3: return QStyle::SP_MessageBoxCritical;
    case 4: return QStyle::SP_MessageBoxQuestion;
    default: return QStyle::SP_CustomBase;
    }
}
} // namespace

OrvexMessageBox::OrvexMessageBox(int kind, const QString& title, const QString& text,
                                 QDialogButtonBox::StandardButtons buttons, QWidget* parent)
    : FileOptionsDialog(parent, Movable | AppIcon | Title | CloseButton)
{
    setAttribute(Qt::WA_TranslucentBackground, Style::translucentWindowsShown());
    setMinimumWidth(450);
    setMinimumHeight(100);
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 11);
    auto* top = new QHBoxLayout();
    top->setContentsMargins(7, 32, 7, 0);
    top->setSpacing(6);
    iconLabel_ = new QLabel(this);
    iconLabel_->setFixedSize(31, 31);
    iconLabel_->setAlignment(Qt::AlignRight);
    textLabel_ = new QLabel(this);
    textLabel_->setWordWrap(true);
    textLabel_->setAlignment(Qt::AlignCenter);
    top->addItem(new QSpacerItem(20, 1, QSizePolicy::Maximum, QSizePolicy::Minimum));
    top->addWidget(iconLabel_);
    top->addWidget(textLabel_);
    top->addItem(new QSpacerItem(20, 1, QSizePolicy::Maximum, QSizePolicy::Minimum));
    setWindowTitle(title);
    textLabel_->setText(text);
    buttonLayout_ = new QHBoxLayout();
    buttonLayout_->setContentsMargins(7, 6, 11, 0);
    buttonLayout_->setSpacing(6);
    // Another kind leaves icon_ null: fitIcon then does nothing and the label stays as empty space
    // of its fixed size.
    if (kind >= 1 && kind <= 4)
        icon_ = QApplication::style()->standardIcon(iconOf(kind), nullptr, this);
    fitIcon();
    // the style scales the label's fixed size when it polishes the box: the icon follows
    iconLabel_->installEventFilter(this);
    buttonBox_ = new QDialogButtonBox(Qt::Horizontal, this);
    buttonBox_->setCenterButtons(true);
    // The button is stored before done() ends exec(), because runCustom reads it straight
    // afterwards. Ok ends the dialog with 1024, its enum value, and the first custom button with
    // 0.
    connect(buttonBox_, &QDialogButtonBox::clicked, this, [this](QAbstractButton* b) {
        clickedButton_ = b;
        done(resultForButton(b));
    });
    // runCustom passes no standard buttons and adds its own after construction.
    if (buttons)
        buttonBox_->setStandardButtons(buttons);
    buttonLayout_->addWidget(buttonBox_);
    main->addLayout(top);
    main->addLayout(buttonLayout_);
}

OrvexMessageBox::~OrvexMessageBox() = default;

// QIcon::pixmap may return a smaller picture than asked for, so the result is scaled to the label:
// a 16 by 16 pixmap in a 31 by 31 label becomes 31 by 31. The label's size is fixed, so setting
// the pixmap does not start another resize.
void OrvexMessageBox::fitIcon()
{
    if (icon_.isNull())
        return;
    const QSize size = iconLabel_->size();
    const QPixmap pixmap = icon_.pixmap(size, QIcon::Normal, QIcon::Off);
    if (!pixmap.isNull())
        iconLabel_->setPixmap(pixmap.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

bool OrvexMessageBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == iconLabel_ && event->type() == QEvent::Resize)
        fitIcon();
    // The resize is observed, not consumed; the base class decides whether the event goes further.
    return FileOptionsDialog::eventFilter(watched, event);
}

// Buttons with ActionRole are numbered from 0 in the order they are added. A button with another
// role is shown but gets -1 from resultForButton.
QPushButton* OrvexMessageBox::addButton(const QString& text, QDialogButtonBox::ButtonRole role)
{
    auto* button = new QPushButton(text, this);
    if (role == QDialogButtonBox::ActionRole)
        customButtons_.append(button);
    buttonBox_->addButton(button, role);
    return button;
}

// Null is accepted, which runCustom relies on when the default number names a button whose text
// was empty. The button must already be in the button box.
void OrvexMessageBox::setDefaultButton(QPushButton* button)
{
    if (!button || !buttonBox_->buttons().contains(button))
        return;
    defaultButton_ = button;
    button->setDefault(true);
    button->setFocus(Qt::OtherFocusReason);
}

// Standard buttons give their enum value, custom ones their index in customButtons_. A null
// button, left when the box was closed without a click, is found in neither and gives -1.
int OrvexMessageBox::resultForButton(QAbstractButton* button) const
{
    const QDialogButtonBox::StandardButton standard = buttonBox_->standardButton(button);
    if (standard != QDialogButtonBox::NoButton)
        return int(standard);
    return customButtons_.indexOf(button);
}

int OrvexMessageBox::run(int kind, QWidget* parent, const QString& title, const QString& text,
                         QDialogButtonBox::StandardButtons buttons)
{
    OrvexMessageBox box(kind, title, text, buttons, parent);
    return box.exec();
}

int OrvexMessageBox::runCustom(int kind, QWidget* parent, const QString& title, const QString& text,
                               const QString& b0, const QString& b1, const QString& b2, int defaultButtonNumber)
{
    OrvexMessageBox box(kind, title, text, QDialogButtonBox::StandardButtons(), parent);
    QPushButton* buttons[3] = {};
    buttons[0] = box.addButton(b0.isEmpty() ? QDialogButtonBox::tr("OK") : b0, QDialogButtonBox::ActionRole);
    if (!b1.isEmpty())
        buttons[1] = box.addButton(b1, QDialogButtonBox::ActionRole);
    if (!b2.isEmpty())
        buttons[2] = box.addButton(b2, QDialogButtonBox::ActionRole);
    // Number 0 sets no explicit default and leaves the choice to the dialog; number 1 picks the
    // button made from b1.
    if (defaultButtonNumber >= 1 && defaultButtonNumber <= 2)
        box.setDefaultButton(buttons[defaultButtonNumber]);
    box.exec();
    // exec() returns 0 both for the first custom button and for a rejected dialog, so the stored
    // button is asked instead.
    return box.resultForButton(box.clickedButton());
}

int OrvexMessageBox::information(QWidget* p, const QString& t, const QString& x, QDialogButtonBox::StandardButtons b)
{
    return run(1, p, t, x, b);
}
int OrvexMessageBox::warning(QWidget* p, const QString& t, const QString& x, QDialogButtonBox::StandardButtons b)
{
    return run(2, p, t, x, b);
}
int OrvexMessageBox::critical(QWidget* p, const QString& t, const QString& x, QDialogButtonBox::StandardButtons b)
{
    return run(3, p, t, x, b);
}
int OrvexMessageBox::question(QWidget* p, const QString& t, const QString& x, QDialogButtonBox::StandardButtons b)
{
    return run(4, p, t, x, b);
}
int OrvexMessageBox::information(QWidget* p, const QString& t, const QString& x, const QString& b0, const QString& b1,
                                 const QString& b2, int def, int)
{
    return runCustom(1, p, t, x, b0, b1, b2, def);
}
int OrvexMessageBox::critical(QWidget* p, const QString& t, const QString& x, const QString& b0, const QString& b1,
                              const QString& b2, int def, int)
{
    return runCustom(3, p, t, x, b0, b1, b2, def);
}

} // namespace Orvex::GUI
