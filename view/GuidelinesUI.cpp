/*
 * Runs a popup form that edits a snapping context's guide list in place. show() copies the list
 * into snapshot_, fills the list widget in the same order and opens the popup. Typed values go
 * into edited_, and the widget's selection then follows whichever guide matches them, while row_
 * keeps the guide last picked; the button states come from comparing the two. Add, Change and
 * Remove alter the context's list and the widget together, so that a row number means the same
 * guide in both. Closing ends in on_hide(), which keeps or restores the list and reports the
 * outcome.
 */
#include "view/GuidelinesUI.h"

#include "gui/styles/StyleIcons.h"
#include "gui/styles/UiScale.h"
#include "gui/widgets/OrvexSpinBoxDbl.h"
#include "gui/widgets/PopupDialog.h"
#include "gui/widgets/ScopedSignalBlocker.h"
#include "view/ImageWindow.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace Orvex::DataView {

namespace {
constexpr double kEps = 1e-6;
// The codes used by the switches below: 1 vertical, 0 horizontal, 2 oblique.
int orientationOf(const GuideRec& g) { return g.isVertical() ? 1 : g.isHorizontal() ? 0 : 2; }
bool near(double a, double b) { return std::fabs(a - b) <= kEps; }
// Compares both coordinates whatever the orientation, which is stricter than selectMatching().
bool sameValues(const GuideRec& a, const GuideRec& b)
{
    return near(a.x, b.x) && near(a.y, b.y) && near(a.angle, b.angle);
}

} // namespace

GuidelinesUI::GuidelinesUI() = default;

GuidelinesUI::~GuidelinesUI() = default;

// Creates the widgets, gives them starting values and connects them last. show() calls it only
// when no popup exists.
void GuidelinesUI::build(QWidget* parent)
{
    popup_ = new GUI::PopupDialog(parent, true);
    auto* outer = new QVBoxLayout;
    outer->setContentsMargins(3, 3, 7, 7);
    outer->setSpacing(2);
    content_ = new QWidget(popup_);
    QWidget* root = content_;
    root->setObjectName("GuidelinesUIClass");
    root->resize(248, 319);
    root->setMinimumSize(220, 100);
    root->setWindowTitle("GuidelinesUI");
    root->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* vertical = new QVBoxLayout(root);
    vertical->setObjectName("verticalLayout");
    vertical->setSpacing(4);
    vertical->setContentsMargins(4, 4, 4, 4);
    group_ = new QGroupBox(root);
    group_->setObjectName("groupBox_1");
    group_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    vertical->addWidget(group_);
    auto* grid = new QGridLayout(group_);
    grid->setObjectName("gridLayout_2");
    grid->setSpacing(4);
    grid->setContentsMargins(0, 0, 0, 0);
    auto label = [&](const char* name, Qt::Alignment align) {
        auto* l = new QLabel(group_);
        l->setObjectName(name);
        l->setAlignment(align);
        return l;
    };
    auto iconLabel = [&](const char* name) {
        QLabel* l = label(name, Qt::AlignRight | Qt::AlignVCenter);
        // Placeholder text; show() replaces it with a pixmap at the current UI scale.
        l->setText("IMG");
        l->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        return l;
    };
    imgA_ = iconLabel("imgA");
    imgX_ = iconLabel("imgX");
    imgY_ = iconLabel("imgY");
    sA_ = label("sA", Qt::AlignLeft | Qt::AlignVCenter);
    sX_ = label("sX", Qt::AlignLeft | Qt::AlignVCenter);
    sY_ = label("sY", Qt::AlignLeft | Qt::AlignVCenter);
    QLabel* pairs[3][2] = {{imgA_, sA_}, {imgX_, sX_}, {imgY_, sY_}};
    const char* rowNames[3] = {"horizontalLayout_4", "horizontalLayout_2", "horizontalLayout_3"};
    for (int c = 0; c < 3; ++c) {
        auto* h = new QHBoxLayout;
        h->setObjectName(rowNames[c]);
        h->addWidget(pairs[c][0]);
        h->addWidget(pairs[c][1]);
        grid->addLayout(h, 0, c);
    }
    auto spin = [&](const char* name) {
        auto* s = new GUI::OrvexSpinBoxDbl(group_);
        s->setObjectName(name);
        return s;
    };
    eA_ = spin("eA");
    eA_->setRange(-180, 180);
    eA_->setValue(180);
    eX_ = spin("eX");
    eY_ = spin("eY");
    for (GUI::OrvexSpinBoxDbl* s : {eX_, eY_}) {
        s->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
        s->setDecimals(1);
        s->setRange(-999999, 999999);
        s->setValue(-999999);
    }
    grid->addWidget(eA_, 2, 0);
    grid->addWidget(eX_, 2, 1);
    grid->addWidget(eY_, 2, 2);
    bnAdd_ = new QPushButton(group_);
    bnAdd_->setObjectName("bnAdd");
    bnChange_ = new QPushButton(group_);
    bnChange_->setObjectName("bnChange");
    bnDel_ = new QPushButton(group_);
    bnDel_->setObjectName("bnDel");
    grid->addWidget(bnAdd_, 3, 0);
    grid->addWidget(bnChange_, 3, 1);
    grid->addWidget(bnDel_, 3, 2);
    list_ = new QListWidget(group_);
    list_->setObjectName("tblGuidelines");
    list_->setMinimumHeight(180);
    list_->setDropIndicatorShown(false);
    grid->addWidget(list_, 5, 0, 1, 3);
    auto* line = new QFrame(group_);
    line->setObjectName("line");
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    grid->addWidget(line, 6, 0, 1, 3);
    buttonBox_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, group_);
    buttonBox_->setObjectName("buttonBox");
    buttonBox_->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    grid->addWidget(buttonBox_, 7, 0, 1, 3);
    QWidget::setTabOrder(eA_, eX_);
    QWidget::setTabOrder(eX_, eY_);
    QWidget::setTabOrder(eY_, bnAdd_);
    QWidget::setTabOrder(bnAdd_, bnChange_);
    QWidget::setTabOrder(bnChange_, bnDel_);
    QWidget::setTabOrder(bnDel_, list_);
    retranslate();
    vertical_ = Style::styleIcon("other/guide_x");
    horizontal_ = Style::styleIcon("other/guide_y");
    oblique_ = Style::styleIcon("other/guide_a");
    // Connected only after the starting values are set; otherwise those setValue() calls would run
    // the slots and write into edited_ during construction.
    connect(eX_, &GUI::OrvexSpinBoxDbl::valueChanged, this, &GuidelinesUI::on_finalized_X);
    connect(eY_, &GUI::OrvexSpinBoxDbl::valueChanged, this, &GuidelinesUI::on_finalized_Y);
    connect(eA_, &GUI::OrvexSpinBoxDbl::valueChanged, this, &GuidelinesUI::on_finalized_A);
    connect(bnAdd_, &QPushButton::clicked, this, &GuidelinesUI::on_add);
    connect(bnDel_, &QPushButton::clicked, this, &GuidelinesUI::on_del);
    connect(bnChange_, &QPushButton::clicked, this, &GuidelinesUI::on_change);
    connect(buttonBox_, &QDialogButtonBox::accepted, this, &GuidelinesUI::on_accepted);
    connect(buttonBox_, &QDialogButtonBox::rejected, this, &GuidelinesUI::on_rejected);
    connect(list_, &QListWidget::currentRowChanged, this, &GuidelinesUI::on_currentRowChanged);
    // OK and Cancel both call done(), which emits finished, so the decision to keep or restore is
    // made in one place.
    connect(popup_, &GUI::PopupDialog::finished, this, &GuidelinesUI::on_hide);
    outer->addWidget(content_);
    popup_->setLayout(outer);
}

void GuidelinesUI::retranslate()
{
    group_->setTitle(tr("Guidelines"));
    bnDel_->setText(tr("Remove"));
    bnChange_->setText(tr("Change"));
    bnAdd_->setText(tr("Add"));
    sA_->setText(tr("Angle"));
    sX_->setText(tr("X"));
    sY_->setText(tr("Y"));
}

void GuidelinesUI::show(QWidget* parent, const QPoint& screenPos, QObject* receiver, const char* slot,
                        SnapContext* context)
{
    if (!context)
        return;
    if (!parent)
        parent = context->window();
    context_ = context;
    // Copied before any edit is possible. on_hide() compares against this copy and restores from
    // it.
    snapshot_ = context->guides();
    undoName_.clear();
    // popup_ is a QPointer, so it turns null if the popup was destroyed, for example along with
    // its parent, and the form is then built again. For an existing popup the parent argument has
    // no effect.
    const bool existed = !popup_.isNull();
    if (existed)
        retranslate();
    else
        build(parent);
    // Connected once in this object's life, because a second connection would deliver hide(int)
    // twice. The receiver given by the first successful call therefore stays in use.
    if (receiver && slot && !receiverConnected_) {
        connect(this, SIGNAL(hide(int)), receiver, slot);
        receiverConnected_ = true;
    }
    const int n = int(20 * Style::uiScale());
    imgX_->setPixmap(vertical_.pixmap(n, n));
    imgY_->setPixmap(horizontal_.pixmap(n, n));
    imgA_->setPixmap(oblique_.pixmap(n, n));
    {
        // Blocked because clearing and refilling the list would otherwise run
        // on_currentRowChanged() on a half-filled list.
        GUI::ScopedSignalBlocker b(list_);
        list_->clear();
        const int m = int(29 * Style::uiScale());
        list_->setIconSize(QSize(m, m));
        for (const GuideRec& g : snapshot_) {
            // Constructing the item with the list as parent appends it, so row i shows guide i.
            auto* item = new QListWidgetItem(list_);
            fillItem(item, g);
        }
        list_->setCurrentRow(-1);
    }
    // -2 stands for no picked guide: it loads a default GuideRec into the fields and leaves row_
    // negative, which keeps Change disabled.
    on_currentRowChanged(-2);
    openAt(screenPos, existed);
}

// The popup's parent is the context's window, not the button. For a button 24 pixels high the
// point is local (0, 23), its last pixel row.
void GuidelinesUI::showBelow(QWidget* button, QObject* receiver, const char* slot, SnapContext* context)
{
    if (!context)
        return;
    QWidget* window = context->window();
    const QPoint at = button ? button->mapToGlobal(QPoint(0, button->height() - 1))
                             : (window ? window->mapToGlobal(QPoint(0, 0)) : QPoint());
    show(window, at, receiver, slot, context);
}

void GuidelinesUI::openAt(const QPoint& screenPos, bool existed)
{
    const QRect r = GUI::PopupDialog::popupGeometry(screenPos, popup_);
    popup_->showAt(r.topLeft());
    // A reused popup still has its earlier size, so it is fitted to its size hint again. An
    // invalid hint has negative sides and is ignored.
    if (existed) {
        const QSize hint = popup_->sizeHint();
        if (hint.width() >= 0 && hint.height() >= 0)
            popup_->resize(hint);
    }
}

// Shows only the coordinate that places the guide; an oblique one needs all three numbers, so x
// 10, y 20, angle 45 reads "10.0x20.0 : 45.00°".
void GuidelinesUI::fillItem(QListWidgetItem* item, const GuideRec& r) const
{
    switch (orientationOf(r)) {
    case 1:
        item->setText(QString::number(r.x, 'f', 1));
        item->setIcon(vertical_);
        break;
    case 0:
        item->setText(QString::number(r.y, 'f', 1));
        item->setIcon(horizontal_);
        break;
    default:
        item->setText(QString("%1x%2 : %3°")
                          .arg(QString::number(r.x, 'f', 1), QString::number(r.y, 'f', 1),
                               QString::number(double(r.angle), 'f', 2)));
        item->setIcon(oblique_);
        break;
    }
    item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

// Makes a row the one being edited and loads its guide into the fields. The setValue() calls can
// run the on_finalized slots, which write to edited_ and reselect with the list's signals blocked,
// so this method is not re-entered.
void GuidelinesUI::on_currentRowChanged(int row)
{
    row_ = row;
    if (!context_)
        return;
    const std::vector<GuideRec>& list = context_->guides();
    // Negative or too large rows fall back to a default GuideRec, so callers may pass -2 to reset
    // the form.
    edited_ = row >= 0 && row < int(list.size()) ? list[size_t(row)] : GuideRec();
    switch (orientationOf(edited_)) {
    // A vertical guide is placed by x alone, so Y is disabled and shows 0; the horizontal case
    // mirrors this.
    case 1:
        eX_->setEnabled(true);
        eY_->setEnabled(false);
        eX_->setValue(edited_.x);
        eY_->setValue(0);
        eX_->setFocus();
        break;
    case 0:
        eX_->setEnabled(false);
        eY_->setEnabled(true);
        eX_->setValue(0);
        eY_->setValue(edited_.y);
        eY_->setFocus();
        break;
    default:
        eX_->setEnabled(true);
        eY_->setEnabled(true);
        eX_->setValue(edited_.x);
        eY_->setValue(edited_.y);
        eX_->setFocus();
        break;
    }
    eA_->setValue(edited_.angle);
    updateButtons();
}

void GuidelinesUI::on_finalized_X(double v)
{
    edited_.x = v;
    {
        // Without the blocker, a changed selection would run on_currentRowChanged(), which would
        // overwrite row_ and the values being typed. Keeping row_ is what lets Change know which
        // guide to replace.
        GUI::ScopedSignalBlocker b(list_);
        selectMatching(edited_);
    }
    updateButtons();
}

// Works as on_finalized_X() does, for the other coordinate.
void GuidelinesUI::on_finalized_Y(double v)
{
    edited_.y = v;
    {
        GUI::ScopedSignalBlocker b(list_);
        selectMatching(edited_);
    }
    updateButtons();
}

void GuidelinesUI::on_finalized_A(double v)
{
    // Wraps into -180 to 180 with both ends allowed: 270 becomes -90, and -200 becomes 160.
    while (v < -180)
        v += 360;
    while (v > 180)
        v -= 360;
    edited_.angle = float(v);
    const int o = orientationOf(edited_);
    // X is locked only for a horizontal guide and Y only for a vertical one, so an oblique angle
    // frees both.
    eX_->setEnabled(o != 0);
    eY_->setEnabled(o != 1);
    {
        GUI::ScopedSignalBlocker b(list_);
        selectMatching(edited_);
    }
    updateButtons();
}

// Selects the first guide equal to r, or nothing. After the angles agree, only the coordinates
// that place the guide count: a vertical guide at x 100, y 0 matches one at x 100, y 300. Callers
// block the list's signals around it.
void GuidelinesUI::selectMatching(const GuideRec& r)
{
    if (!context_)
        return;
    const std::vector<GuideRec>& list = context_->guides();
    const int o = orientationOf(r);
    for (size_t i = 0; i < list.size(); ++i) {
        const GuideRec& g = list[i];
        if (!near(g.angle, r.angle))
            continue;
        const bool same = o == 1 ? near(g.x, r.x) : o == 0 ? near(g.y, r.y) : near(g.x, r.x) && near(g.y, r.y);
        if (same) {
            list_->setCurrentRow(int(i));
            return;
        }
    }
    list_->setCurrentRow(-1);
}

// A selected row means the form's values already exist as a guide, so only Remove makes sense.
// Suppose row 2 at x 100 is picked and 120 is typed: if no guide matches, the selection is cleared
// while row_ stays 2, and both Add and Change become available. If 120 matches row 4, that row is
// selected and only Remove is enabled.
void GuidelinesUI::updateButtons()
{
    const bool selected = list_->currentRow() >= 0;
    bnAdd_->setEnabled(!selected);
    bnDel_->setEnabled(selected);
    bool differs = false;
    if (context_ && row_ >= 0 && row_ < int(context_->guides().size()))
        differs = !sameValues(context_->guides()[size_t(row_)], edited_);
    bnChange_->setEnabled(!selected && row_ >= 0 && differs);
}

void GuidelinesUI::on_add()
{
    // A current row means an equal guide exists, so nothing is added. The lock check comes last
    // and is reached only when an add could otherwise go ahead.
    if (!context_ || list_->currentRow() >= 0 || !context_->checkGuidesUnlocked(popup_))
        return;
    const IRect image = context_->window() ? context_->window()->imageRect() : IRect(0, 0, 0, 0);
    // The coordinate that does not place the guide is set to the image centre. With edges 0, 0,
    // 800 and 600, a vertical guide at x 100 is stored as (100, 300). An oblique guide left at
    // exactly (0, 0) moves to (400, 300), and other oblique points are kept. Without a window the
    // centre is (0, 0).
    const double cx = (image.left + image.right) / 2.0, cy = (image.top + image.bottom) / 2.0;
    GuideRec r = edited_;
    switch (orientationOf(r)) {
    case 1: r.y = cy; break;
    case 0: r.x = cx; break;
    default:
        if (r.x == 0 && r.y == 0) {
            r.x = cx;
            r.y = cy;
        }
        break;
    }
    context_->guides().push_back(r);
    context_->guidesChanged(true);
    // The first edit since opening gets a specific undo name; once a name is set, a further edit
    // makes it the general one, as a single undo step covers them.
    undoName_ = undoName_.isEmpty() ? QStringLiteral("New Guidelines") : QStringLiteral("Changing Guidelines");
    {
        GUI::ScopedSignalBlocker b(list_);
        // Appended at the end like the push_back above, so widget rows and guide indexes stay
        // equal.
        auto* item = new QListWidgetItem(list_);
        fillItem(item, r);
        list_->setCurrentRow(list_->count() - 1);
    }
    on_currentRowChanged(-2);
}

void GuidelinesUI::on_change()
{
    // Needs a picked guide in row_ but no current selection, the same state in which
    // updateButtons() can enable the button.
    if (!context_ || list_->currentRow() >= 0 || row_ < 0 || row_ >= int(context_->guides().size()) ||
        !context_->checkGuidesUnlocked(popup_))
        return;
    context_->guides()[size_t(row_)] = edited_;
    context_->guidesChanged(true);
    undoName_ = QStringLiteral("Changing Guidelines");
    {
        GUI::ScopedSignalBlocker b(list_);
        // Reselects the row with signals blocked, so edited_ stays as it is; updateButtons() then
        // turns Change off and Remove on.
        list_->setCurrentRow(row_);
        fillItem(list_->item(row_), edited_);
    }
    updateButtons();
}

void GuidelinesUI::on_del()
{
    // Takes the widget's current row and not row_, because typing may have moved the selection to
    // another matching guide.
    const int row = list_->currentRow();
    if (!context_ || row < 0 || row >= int(context_->guides().size()) || !context_->checkGuidesUnlocked(popup_))
        return;
    context_->guides().erase(context_->guides().begin() + row);
    context_->guidesChanged(true);
    undoName_ = undoName_.isEmpty() ? QStringLiteral("Delete Guideline") : QStringLiteral("Changing Guidelines");
    {
        GUI::ScopedSignalBlocker b(list_);
        // takeItem() hands ownership to the caller, hence the delete. The same index was erased
        // from the context's list above, which keeps the two aligned.
        delete list_->takeItem(row);
        list_->setCurrentRow(-1);
    }
    on_currentRowChanged(-2);
}

void GuidelinesUI::on_accepted()
{
    if (!popup_)
        return;
    // If the guides are locked, OK closes with 0, and on_hide() then treats it like Cancel and
    // puts back the snapshot.
    popup_->done(context_ && context_->guidesLocked() ? 0 : 1);
}

void GuidelinesUI::on_rejected()
{
    if (popup_)
        popup_->done(0);
}

void GuidelinesUI::on_hide(int result)
{
    // Without a context there is nothing to compare or restore, but the receiver still hears that
    // the popup closed.
    if (!context_) {
        emit hide(0);
        return;
    }
    const std::vector<GuideRec>& list = context_->guides();
    // The lists are compared position by position, so an added guide that was removed again counts
    // as no change, while the same guides in another order count as changed.
    bool unchanged = list.size() == snapshot_.size();
    for (size_t i = 0; unchanged && i < list.size(); ++i)
        unchanged = sameValues(list[i], snapshot_[i]);
    if (result == 1) {
        // Accepting without a net change reports 0, so the owner records no empty undo step.
        result = unchanged ? 0 : 1;
    } else {
        if (!unchanged)
            context_->setGuides(snapshot_);
        result = 0;
    }
    // Emitted before context_ is cleared and with undoName_ still set, since the receiver reads
    // pendingUndoName() during this call. Once context_ is null, the editing slots leave the
    // guides alone until the next show().
    emit hide(result);
    context_ = nullptr;
}

} // namespace Orvex::DataView
