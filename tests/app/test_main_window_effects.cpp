// The Layer Effects command of the main window in process: it opens the dialog on the active
// layer, and a layer whose locks forbid every change gets no dialog and keeps its effects.

#include "main_window_fixture.h"

#include "app/PluginUI.h"
#include "app/ShortcutList.h"
#include "filters/effects/panels/LayerEffectsDialog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace Orvex;

namespace {

class WindowEffects : public OrvexTest::MainWindowTest
{
protected:
    QImage photo() const override
    {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(qRgb(90, 120, 150));
        return image;
    }
    uint32_t activeLayer()
    {
        return window->workSpace().GetActiveLayers().ActiveLayerId();
    }
    // The locks of the layer set as a file would bring them, outside the undo history.
    void setLocks(uint32_t id, uint32_t locks)
    {
        Document::WorkSpace& ws = window->workSpace();
        ws.BeginTransaction(QStringLiteral("locks"), QString(), 0);
        ws.EditDocument();
        Document::Layer::ptr_t::Detach(ws.EditLayer(id, 2))->SetLocks(locks);
        ws.CommitTransaction();
    }
    size_t effectCount(uint32_t id)
    {
        return window->workSpace().GetDocument()->FindLayer(id)->GetEffects().size();
    }
    // Runs the Layer Effects command; a dialog that opens gets the user's drop shadow and OK.
    bool runLayerEffects()
    {
        bool opened = false;
        QTimer user;
        user.setInterval(10);
        QObject::connect(&user, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<Document::LayerEffectsDialog*>(QApplication::activeModalWidget());
            if (!dialog || opened)
                return;
            opened = true;
            QListWidget* list = dialog->list();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                              list->visualItemRect(list->item(0)).center());
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        user.start();
        shortcutList().find("Layer Effects")->action->trigger();
        return opened;
    }
};

} // namespace

TEST_F(WindowEffects, ALayerLockedAgainstEveryChangeGetsNoEffects)
{
    struct Case
    {
        const char* name;
        uint32_t locks;
        bool opens;
    };
    const Case cases[] = {
        {"no locks", 0, true},
        {"pixels and position locked", Document::Layer::LockPixels | Document::Layer::LockPosition, true},
        {"everything locked", Document::Layer::LockAll, false},
    };
    openFile(photoPath);
    const uint32_t id = activeLayer();
    ASSERT_NE(id, 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setLocks(id, c.locks);
        const size_t before = effectCount(id);
        EXPECT_EQ(runLayerEffects(), c.opens);
        EXPECT_FALSE(window->workSpace().InTransaction());
        EXPECT_EQ(effectCount(id), before + (c.opens ? 1 : 0));
        if (c.opens)
            window->workSpace().Undo();
    }
}
