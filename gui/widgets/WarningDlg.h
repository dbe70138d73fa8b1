#pragma once

#include "gui/widgets/FileOptionsDialog.h"

class QAbstractButton;
class QDialogButtonBox;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;

// The yes/no/cancel question in the frameless frame. ask() returns the standard button pressed
// (QDialogButtonBox::Yes, No, Cancel) or 0 when the dialog was closed from its title bar.

namespace Orvex::GUI {

class WarningDlg : public FileOptionsDialog
{
    Q_OBJECT
public:
    explicit WarningDlg(QWidget* parent = nullptr);
    ~WarningDlg() override;

    static int ask(QWidget* parent, const QString& message, const QString& title);

    QDialogButtonBox* buttonBox() const { return buttonBox_; }
    QLabel* messageLabel() const { return msgLabel_; }

private slots:
    void clickedButton(QAbstractButton* button);

private:
    QGridLayout* gridLayout_;
    QFrame* line_;
    QDialogButtonBox* buttonBox_;
    QHBoxLayout* horizontalLayout_;
    QLabel* msgLabel_;
};

} // namespace Orvex::GUI
