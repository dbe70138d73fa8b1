#pragma once
// GuidelinesUI: lists, adds, changes and removes the guides of one image window with exact
// numbers, in a popup built on first use. While it is open every Add, Change and Remove edits the
// snapping context's guide list at once; OK keeps the changes, any other close puts the list back
// as it was at the opening. The owner hears the outcome through hide(int) (1: accepted with a net
// change) and reads pendingUndoName() for the undo step. GUI thread only.

#include "gui/widgets/PopupDialog.h"
#include "view/SnapContext.h"

#include <QIcon>
#include <QObject>
#include <QPointer>

#include <vector>

class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace Orvex::GUI {
class OrvexSpinBoxDbl;
}

namespace Orvex::DataView {

class GuidelinesUI : public QObject
{
    Q_OBJECT

public:
    GuidelinesUI();
    ~GuidelinesUI() override;

    // Opens the popup for the context at a screen point (parent null: the context's window).
    void show(QWidget* parent, const QPoint& screenPos, QObject* receiver, const char* slot, SnapContext* context);
    // Opens it just below the button's left edge (no button: at the window's top-left corner).
    void showBelow(QWidget* button, QObject* receiver, const char* slot, SnapContext* context);
    const QString& pendingUndoName() const { return undoName_; }
    GUI::PopupDialog* popup() const { return popup_; }
    const GuideRec& edited() const { return edited_; }

    // The form's controls (valid once the popup is built).
    GUI::OrvexSpinBoxDbl* editX() const { return eX_; }
    GUI::OrvexSpinBoxDbl* editY() const { return eY_; }
    GUI::OrvexSpinBoxDbl* editAngle() const { return eA_; }
    QPushButton* addButton() const { return bnAdd_; }
    QPushButton* changeButton() const { return bnChange_; }
    QPushButton* removeButton() const { return bnDel_; }
    QListWidget* list() const { return list_; }
    QDialogButtonBox* buttons() const { return buttonBox_; }

signals:
    void hide(int result);

public slots:
    void on_hide(int result);
    void on_currentRowChanged(int row);
    void on_finalized_X(double v);
    void on_finalized_Y(double v);
    void on_finalized_A(double v);
    void on_change();
    void on_add();
    void on_del();
    void on_accepted();
    void on_rejected();

private:
    void build(QWidget* parent);
    void retranslate();
    void fillItem(QListWidgetItem* item, const GuideRec& r) const;
    void selectMatching(const GuideRec& r);
    void updateButtons();
    void openAt(const QPoint& screenPos, bool existed);

    QPointer<QWidget> content_;
    QPointer<GUI::PopupDialog> popup_;
    SnapContext* context_ = nullptr;
    std::vector<GuideRec> snapshot_;
    int row_ = -2;
    GuideRec edited_;
    QString undoName_;
    QIcon vertical_, horizontal_, oblique_;
    bool receiverConnected_ = false;

    QGroupBox* group_ = nullptr;
    QLabel *imgA_ = nullptr, *imgX_ = nullptr, *imgY_ = nullptr, *sA_ = nullptr, *sX_ = nullptr, *sY_ = nullptr;
    GUI::OrvexSpinBoxDbl *eX_ = nullptr, *eY_ = nullptr, *eA_ = nullptr;
    QPushButton *bnAdd_ = nullptr, *bnChange_ = nullptr, *bnDel_ = nullptr;
    QListWidget* list_ = nullptr;
    QDialogButtonBox* buttonBox_ = nullptr;
};

} // namespace Orvex::DataView
