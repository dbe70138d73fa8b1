#include "gui/widgets/WarningDlg.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

namespace Orvex::GUI {

WarningDlg::WarningDlg(QWidget* parent) : FileOptionsDialog(parent, StandardFlags)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("WarningDlgClass"));
    resize(200, 100);
    QSizePolicy policy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    policy.setHeightForWidth(sizePolicy().hasHeightForWidth());
    setSizePolicy(policy);
    gridLayout_ = new QGridLayout(this);
    gridLayout_->setObjectName(QStringLiteral("gridLayout"));
    gridLayout_->setSpacing(0);
    gridLayout_->setContentsMargins(0, 0, 0, 0);
    horizontalLayout_ = new QHBoxLayout();
    horizontalLayout_->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout_->setSpacing(0);
    horizontalLayout_->addItem(new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    msgLabel_ = new QLabel(this);
    msgLabel_->setObjectName(QStringLiteral("msgLabel"));
    msgLabel_->setAlignment(Qt::AlignCenter);
    msgLabel_->setWordWrap(true);
    msgLabel_->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    horizontalLayout_->addWidget(msgLabel_);
    horizontalLayout_->addItem(new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    gridLayout_->addLayout(horizontalLayout_, 0, 0);
    line_ = new QFrame(this);
    line_->setObjectName(QStringLiteral("line"));
    line_->setFrameShape(QFrame::HLine);
    line_->setFrameShadow(QFrame::Plain);
    gridLayout_->addWidget(line_, 1, 0);
    gridLayout_->addItem(new QSpacerItem(20, 6, QSizePolicy::Minimum, QSizePolicy::Fixed), 2, 0);
    buttonBox_ = new QDialogButtonBox(this);
    buttonBox_->setObjectName(QStringLiteral("buttonBox"));
    buttonBox_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    buttonBox_->setMinimumHeight(24);
    gridLayout_->addWidget(buttonBox_, 3, 0);
    gridLayout_->addItem(new QSpacerItem(20, 6, QSizePolicy::Minimum, QSizePolicy::Fixed), 4, 0);
    setWindowTitle(QCoreApplication::translate("WarningDlgClass", "WarningDlg"));
    msgLabel_->setText(QCoreApplication::translate("WarningDlgClass", "Question, Warning or Message"));
    QMetaObject::connectSlotsByName(this);

    buttonBox_->setContentsMargins(6, 0, 6, 0);
    addTitleMargin(horizontalLayout_, TitleSpace);
    connect(buttonBox_, &QDialogButtonBox::clicked, this, &WarningDlg::clickedButton);
    setMinimumWidth(300);
}

WarningDlg::~WarningDlg() = default;

void WarningDlg::clickedButton(QAbstractButton* button) { done(int(buttonBox_->standardButton(button))); }

int WarningDlg::ask(QWidget* parent, const QString& message, const QString& title)
{
    WarningDlg dialog(parent);
    dialog.buttonBox_->setStandardButtons(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel);
    dialog.buttonBox_->setCenterButtons(true);
    dialog.setWindowTitle(title);
    dialog.msgLabel_->setText(message);
    return dialog.exec();
}

} // namespace Orvex::GUI
