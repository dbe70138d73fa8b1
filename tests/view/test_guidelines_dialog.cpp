// The guidelines dialog: fields and buttons follow the selected guide, Add / Change / Remove edit
// the list at once, OK reports a net change with its undo name, anything else restores the list.
#include "view_test_support.h"

#include "gui/widgets/OrvexSpinBoxDbl.h"
#include "view/GuidelinesUI.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>

using namespace Orvex;
using namespace Orvex::DataView;
using ViewTest::guide;
using ViewTest::ShownWindow;

namespace {

// Both guides sit in a 1000 x 800 image, whose centre is 500, 400. The first is vertical (angle
// 90) and is listed by its x, 120; the second is horizontal (angle 0) and is listed by its y, 250.
// The tests call the dialog's slots directly with values instead of typing into the fields.
class GuidelinesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s = std::make_unique<ShownWindow>(400, 300);
        s->setImage(1000, 800);
        c = s->window().snapContext();
        c->setGuides({guide(120, 400, 90), guide(500, 250, 0)});
        c->setGuidesVisible(true);
        // The spy is connected before the dialog opens, so no closing signal can be missed.
        spy = std::make_unique<QSignalSpy>(&ui, &GuidelinesUI::hide);
        ui.show(nullptr, s->window().mapToGlobal(QPoint(20, 20)), nullptr, nullptr, c);
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // A test that did not close the dialog leaves it open here; it is closed while the window
        // and its snap context still exist.
        if (ui.popup() && ui.popup()->isVisible())
            ui.popup()->done(0);
    }
    // Gives the first argument of the latest hide signal, or -1 while none has arrived. After a
    // reopening it still holds the earlier round's value until the dialog closes again.
    int result() const { return spy->count() ? spy->last().at(0).toInt() : -1; }
    std::unique_ptr<ShownWindow> s;
    SnapContext* c = nullptr;
    GuidelinesUI ui;
    std::unique_ptr<QSignalSpy> spy;
};
} // namespace

TEST_F(GuidelinesTest, SelectingAVerticalGuideLoadsItsX)
{
    ASSERT_EQ(ui.list()->count(), 2);
    EXPECT_EQ(ui.list()->item(0)->text(), "120.0");
    EXPECT_EQ(ui.list()->item(1)->text(), "250.0");
    ui.list()->setCurrentRow(0);
    EXPECT_DOUBLE_EQ(ui.editX()->value(), 120.0);
    EXPECT_TRUE(ui.editX()->isEnabled());
    // The guide's stored y is 400, but y has no meaning for a vertical line, so the field shows 0
    // and is disabled.
    EXPECT_DOUBLE_EQ(ui.editY()->value(), 0.0);
    EXPECT_FALSE(ui.editY()->isEnabled());
    EXPECT_TRUE(ui.removeButton()->isEnabled());
    // The fields still equal the selected guide, so there is nothing to add or change.
    EXPECT_FALSE(ui.addButton()->isEnabled());
    EXPECT_FALSE(ui.changeButton()->isEnabled());
}

TEST_F(GuidelinesTest, EditingAwayOffersAddAndChange)
{
    ui.list()->setCurrentRow(0);
    ui.on_finalized_X(130);
    // 130 matches no guide, so the selection is cleared. Change must still remember which guide
    // was being edited: below, guide 0 goes from 120 to 130.
    EXPECT_EQ(ui.list()->currentRow(), -1);
    EXPECT_TRUE(ui.addButton()->isEnabled());
    EXPECT_TRUE(ui.changeButton()->isEnabled());
    ui.on_change();
    EXPECT_DOUBLE_EQ(c->guides()[0].x, 130.0);
    EXPECT_EQ(ui.pendingUndoName(), "Changing Guidelines");
    ui.on_finalized_X(120);  // no guide at 120 any more
    ui.on_add();
    ASSERT_EQ(c->guides().size(), 3u);
    EXPECT_DOUBLE_EQ(c->guides()[2].x, 120.0);
    // A vertical guide still stores a y; nothing was entered for it, so it gets half the image
    // height, 800 / 2.
    EXPECT_DOUBLE_EQ(c->guides()[2].y, 400.0);  // the image centre
    ui.on_accepted();
    EXPECT_EQ(result(), 1);
}

TEST_F(GuidelinesTest, AnglesWrapAndObliqueGuidesStartAtTheCentre)
{
    // Row -2 is no entry of the list. The guide added below lands on 500, 400 although neither
    // coordinate was entered.
    ui.on_currentRowChanged(-2);
    ui.on_finalized_A(200);
    // 200 lies beyond the half turn and becomes 200 - 360 = -160, the same direction.
    EXPECT_FLOAT_EQ(ui.edited().angle, -160.f);
    EXPECT_TRUE(ui.editX()->isEnabled());
    EXPECT_TRUE(ui.editY()->isEnabled());
    ui.on_add();
    ASSERT_EQ(c->guides().size(), 3u);
    EXPECT_DOUBLE_EQ(c->guides()[2].x, 500.0);
    EXPECT_DOUBLE_EQ(c->guides()[2].y, 400.0);
    EXPECT_EQ(ui.list()->item(2)->text(), QString("500.0x400.0 : -160.00°"));
    // -180 is kept as it is, not turned into 180, and counts as horizontal: the y entered next is
    // used, while x stays at the centre's 500.
    ui.on_finalized_A(-180);
    ui.on_finalized_Y(77);
    ui.on_add();
    EXPECT_FLOAT_EQ(c->guides()[3].angle, -180.f);  // horizontal, at the centre's x
    EXPECT_DOUBLE_EQ(c->guides()[3].x, 500.0);
    EXPECT_DOUBLE_EQ(c->guides()[3].y, 77.0);
}

TEST_F(GuidelinesTest, UndoNamesAndNetChanges)
{
    // Add alone: "New Guidelines".
    ui.on_currentRowChanged(-2);
    ui.on_finalized_Y(600);
    ui.on_add();
    EXPECT_EQ(ui.pendingUndoName(), "New Guidelines");
    ui.on_accepted();
    EXPECT_EQ(result(), 1);
    // Add then remove the new guide: no net change, no undo step.
    ui.show(nullptr, QPoint(10, 10), nullptr, nullptr, c);
    ui.on_currentRowChanged(-2);
    ui.on_finalized_Y(700);
    ui.on_add();
    // The guide accepted in the first round is still there, so the list had three entries and the
    // new one is row 3.
    ui.list()->setCurrentRow(3);
    ui.on_del();
    // The pending name reflects that both an add and a removal took place. The result is still 0,
    // because on OK the list equals the one the dialog opened with.
    EXPECT_EQ(ui.pendingUndoName(), "Changing Guidelines");
    ui.on_accepted();
    EXPECT_EQ(result(), 0);
    // Remove alone: "Delete Guideline".
    ui.show(nullptr, QPoint(10, 10), nullptr, nullptr, c);
    ui.list()->setCurrentRow(0);
    ui.on_del();
    EXPECT_EQ(ui.pendingUndoName(), "Delete Guideline");
    // The guide is gone before OK is pressed: edits go straight to the snap context.
    EXPECT_EQ(c->guides().size(), 2u);
    ui.on_accepted();
    EXPECT_EQ(result(), 1);
}

TEST_F(GuidelinesTest, CancelPutsTheListBack)
{
    // This has to be a copy, since the edits below change the context's own list.
    const std::vector<GuideRec> before = c->guides();
    ui.list()->setCurrentRow(1);
    ui.on_del();
    ui.on_finalized_Y(10);
    ui.on_add();
    ui.on_rejected();
    EXPECT_EQ(result(), 0);
    ASSERT_EQ(c->guides().size(), before.size());
    // One removal plus one addition can leave the count at two, so the size alone would not prove
    // that the list was restored.
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(c->guides()[i].x, before[i].x);
        EXPECT_EQ(c->guides()[i].y, before[i].y);
        EXPECT_EQ(c->guides()[i].angle, before[i].angle);
    }
}

TEST_F(GuidelinesTest, LockedGuidesRefuseEveryEditAndOkUndoesWhatCameBefore)
{
    QStringList told;
    SnapContext::setMessageBox([&](QWidget*, const QString&, const QString& text) { told << text; });
    ui.on_currentRowChanged(-2);
    ui.on_finalized_Y(600);
    ui.on_add();  // before the lock
    ASSERT_EQ(c->guides().size(), 3u);
    c->setGuidesLocked(true);
    ui.on_finalized_Y(650);
    ui.on_add();
    ui.list()->setCurrentRow(0);
    ui.on_del();
    EXPECT_EQ(c->guides().size(), 3u);
    // One message comes from the refused Add and one from the refused Remove; entering a value or
    // selecting a row reports nothing.
    EXPECT_EQ(told, QStringList({"Guidelines is locked", "Guidelines is locked"}));
    ui.on_accepted();  // closes as rejected: the list is put back
    EXPECT_EQ(result(), 0);
    // The lock refuses edits but not the restore: the guide at 600, added before locking, is
    // dropped and the count goes from 3 back to 2.
    EXPECT_EQ(c->guides().size(), 2u);
    // The handler is set on the class, not on one context, and captures a local list by reference,
    // so it is cleared before that list goes out of scope.
    SnapContext::setMessageBox({});
    c->setGuidesLocked(false);
}
