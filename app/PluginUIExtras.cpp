// The main window's strokes-file and batch commands.
#include "app/PluginUI.h"

#include "app/BatchRun.h"
#include "app/PostCorrection.h"
#include "app/StrokesFile.h"

#include <QToolButton>

namespace Orvex {

namespace {

// Both strokes commands build a fresh target per click; it holds plain pointers into the window,
// so it must not outlive it.
StrokesCommandTarget strokesTarget(PluginUI& window, QAbstractButton* showStroke)
{
    StrokesCommandTarget target;
    target.window = &window;
    target.workspace = &window.workSpace();
    target.filter = &window.retouchFilter();
    target.showStrokeButton = showStroke;
    // Capturing the reference binds to the window itself, so the callback stays valid after this
    // function returns.
    target.waitWhileBusy = [&window] { window.waitWhileBusy(); };
    return target;
}

} // namespace

void PluginUI::my_btnStrokeSave_clicked()
{
    exportStrokes(strokesTarget(*this, btnShowStroke));
}

void PluginUI::my_btnStrokeLoad_clicked()
{
    importStrokes(strokesTarget(*this, btnShowStroke));
}

void PluginUI::showBatch()
{
    // The qualifier is needed: unqualified, the name finds this member, which takes no arguments.
    Orvex::showBatch(this, *postCorrection_, *filter_);
}

} // namespace Orvex
