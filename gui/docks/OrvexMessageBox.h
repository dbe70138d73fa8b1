#pragma once

#include "gui/widgets/FileOptionsDialog.h"

#include <QDialogButtonBox>
#include <QIcon>
#include <QList>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QPushButton;

// The system's message box in the frameless dialog frame: information (1), warning (2),
// critical (3) and question (4), with the style's standard icon of the kind. The static calls
// build a box, run it modally and return the pressed standard button, or 0 (Rejected) when it was
// closed otherwise. The custom-text calls show up to three buttons and return the pressed one's
// number (0, 1, 2), -1 when closed otherwise. GUI thread only.

namespace Orvex::GUI {

class OrvexMessageBox : public FileOptionsDialog
{
    Q_OBJECT
public:
    OrvexMessageBox(int kind, const QString& title, const QString& text, QDialogButtonBox::StandardButtons buttons,
                    QWidget* parent);
    ~OrvexMessageBox() override;

    QPushButton* addButton(const QString& text, QDialogButtonBox::ButtonRole role);
    void setDefaultButton(QPushButton* button);
    int resultForButton(QAbstractButton* button) const;

    QDialogButtonBox* buttonBox() const { return buttonBox_; }
    QLabel* iconLabel() const { return iconLabel_; }
    QLabel* textLabel() const { return textLabel_; }
    QAbstractButton* clickedButton() const { return clickedButton_; }
    QPushButton* defaultButton() const { return defaultButton_; }

    static int information(QWidget* parent, const QString& title, const QString& text,
                           QDialogButtonBox::StandardButtons buttons = QDialogButtonBox::Ok);
    static int warning(QWidget* parent, const QString& title, const QString& text,
                       QDialogButtonBox::StandardButtons buttons = QDialogButtonBox::Ok);
    static int critical(QWidget* parent, const QString& title, const QString& text,
                        QDialogButtonBox::StandardButtons buttons = QDialogButtonBox::Ok);
    static int question(QWidget* parent, const QString& title, const QString& text,
                        QDialogButtonBox::StandardButtons buttons = QDialogButtonBox::Yes | QDialogButtonBox::No);
    static int information(QWidget* parent, const QString& title, const QString& text, const QString& button0Text,
                           const QString& button1Text = QString(), const QString& button2Text = QString(),
                           int defaultButtonNumber = 0, int escapeButtonNumber = -1);
    static int critical(QWidget* parent, const QString& title, const QString& text, const QString& button0Text,
                        const QString& button1Text = QString(), const QString& button2Text = QString(),
                        int defaultButtonNumber = 0, int escapeButtonNumber = -1);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // the kind's icon at the icon label's size, which the interface scale changes after construction
    void fitIcon();
    static int run(int kind, QWidget* parent, const QString& title, const QString& text,
                   QDialogButtonBox::StandardButtons buttons);
    static int runCustom(int kind, QWidget* parent, const QString& title, const QString& text, const QString& b0,
                         const QString& b1, const QString& b2, int defaultButtonNumber);

    QPushButton* defaultButton_ = nullptr;
    QDialogButtonBox* buttonBox_;
    QAbstractButton* clickedButton_ = nullptr;
    QList<QAbstractButton*> customButtons_;
    QIcon icon_;
    QLabel* iconLabel_;
    QLabel* textLabel_;
    QHBoxLayout* buttonLayout_;
};

} // namespace Orvex::GUI
