// The main window's commands: interface mode and language, the style's colours, the current
// filter and its panel, the controls while busy, zoom, tool size, run, undo and redo.
#include "app/PluginUI.h"

#include "app/PostCorrection.h"
#include "app/PostCorrectionSidePanel.h"

#include "app/OptionsUI.h"
#include "app/PentimoreActionSet.h"
#include "app/ProductTexts.h"
#include "app/ShortcutList.h"
#include "app/detail/MainWindowSettings.h"
#include "document_ui/EvalProgressBar.h"
#include "document/undo/UndoRedoTree.h"
#include "filters/crop/CropEditor.h"
#include "filters/effects/panels/LayerEffectsDialog.h"
#include "gui/widgets/AskSaveChanges.h"
#include "foundation/ZoomScale.h"
#include "foundation/SettingsNumbers.h"
#include "gpu/viewport/FastViewport.h"
#include "gui/docks/RollupBar.h"
#include "gui/docks/RollupBox.h"
#include "gui/docks/ToolPalette.h"
#include "gui/styles/ExtendedPalette.h"
#include "gui/styles/StyleOptions.h"
#include "gui/styles/UiScale.h"
#include "gui/widgets/OrvexParam.h"
#include "gui/widgets/PowerParam.h"
#include "view/ImageWindow.h"
#include "view/Navigator.h"
#include "view/SnapContext.h"
#include "ui_PentimoreCombinedUI.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QBoxLayout>
#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <functional>

namespace Orvex {

using namespace MainWindowDetail;

// ---- Interface mode and language

void PluginUI::setExpressMode(bool express)
{
    // Stored first, because placeColorOverlayCheckBox, called further down, reads this member to
    // choose where the check box goes.
    isExpress_ = express;
    // There is one filter panel for both modes. Adding it to the other layout moves it there,
    // since a widget has one parent at a time; without a panel only the surrounding controls
    // change.
    QWidget* panel = filter_->GetPanelUI();
    if (express) {
        btnExpress->setChecked(true);
        // The tab bar is hidden in express mode, so the first page is selected beforehand;
        // otherwise the user could be left on the second page with no way back.
        combinedForm_->tabWidget->setCurrentIndex(0);
        if (panel)
            combinedForm_->mainLayout->insertWidget(0, panel);
    } else {
        btnAdvanced->setChecked(true);
        if (panel)
            combinedForm_->pentimoreWidget->layout()->addWidget(panel);
    }
    combinedForm_->tabWidget->setVisible(!express);
    placeColorOverlayCheckBox();
    // Both buttons are recoloured after the checked states have changed, because
    // SetButtonModePalette picks the colour from isChecked().
    SetButtonModePalette(btnExpress);
    SetButtonModePalette(btnAdvanced);
    btnStrokeLoad->setVisible(!express);
    btnStrokeSave->setVisible(!express);
    // The filter is told the mode last, when its panel already sits in its new place.
    filter_->SetOption(1, express);
}

// Moves the one cbSepia check box into the group that suits the mode and algorithm. If the group
// is not found, or its layout is not a box layout, the check box stays where it was.
void PluginUI::placeColorOverlayCheckBox()
{
    QGroupBox* group = nullptr;
    if (isExpress_) {
        // In express mode the group depends on the algorithm: 2 gives "grpOldStyle", 1 gives
        // "grpNewStyle" and every other value "grpAI_Style".
        const int choice = filter_->algorithm();
        const char* name = choice == 2 ? "grpOldStyle" : choice == 1 ? "grpNewStyle" : "grpAI_Style";
        if (QWidget* panel = filter_->GetPanelUI())
            group = panel->findChild<QGroupBox*>(QLatin1String(name));
    } else {
        group = combinedForm_->gbPostprocessing;
    }
    auto* layout = group ? qobject_cast<QBoxLayout*>(group->layout()) : nullptr;
    // The second test makes repeated calls harmless: a check box already in this layout is neither
    // moved nor inserted twice.
    if (!layout || layout->indexOf(combinedForm_->cbSepia) >= 0)
        return;
    combinedForm_->cbSepia->setParent(group);
    // The check box goes before the layout's last item: with 4 items it is inserted at index 3. An
    // empty layout would give -1, which max turns into 0.
    layout->insertWidget(std::max(0, layout->count() - 1), combinedForm_->cbSepia);
    // Qt hides a widget when its parent changes, so without this call the check box would vanish
    // after each move.
    combinedForm_->cbSepia->show();
}

// Sets the text colour of a mode button from its checked state. It has to be called again whenever
// that state or the style changes, as the colours are copied into the button's palette.
void PluginUI::SetButtonModePalette(QToolButton* btn)
{
    QPalette palette = btn->palette();
    // a style without the mode colours keeps its own text colour (black would vanish on dark bars)
    const QColor own = QApplication::palette(btn).color(QPalette::Active, QPalette::ButtonText);
    const QColor active = Style::extendedColor(QStringLiteral("ProductModeActiveColor"), own);
    const QColor selected = Style::extendedColor(QStringLiteral("ProductModeSelectedColor"), own);
    palette.setColor(QPalette::Active, QPalette::ButtonText, btn->isChecked() ? selected : active);
    // In a window without focus, the checked and the unchecked button get the same colour.
    palette.setColor(QPalette::Inactive, QPalette::ButtonText, active);
    btn->setPalette(palette);
}

void PluginUI::retranslateCombinedUI()
{
    combinedForm_->tabWidget->setTabText(0, QCoreApplication::translate("pentimoreCombinedUI", "Pentimore"));
    combinedForm_->tabWidget->setTabText(1, QCoreApplication::translate("pentimoreCombinedUI", "Vignette"));
    if (combinedUI_)
        combinedUI_->retranslateCombinedUI();
}

// Rewrites the texts of the window for the language now in force. `lang` is only tested for being
// empty; the texts themselves come from the installed translators.
void PluginUI::setLang(const QString& lang)
{
    trace("PUI.sl+");
    if (lang.isEmpty())
        return;
    // The form's own texts come first, because the hints, labels and titles set below replace some
    // of them.
    retranslateUi(this);
    retranslateCombinedUI();
    static const struct
    {
        const char* name;
        int hint;
    } hints[] = {{"btnLink", 12}, {"btnFileLoad", 1}, {"btnFileSave", 2}, {"btnPrint", 3},
                 {"btnBatch", 13}, {"btnUndo", 10},   {"btnRedo", 11},    {"btnRun", 8},
                 {"btnOK", 6},     {"btnOption", 7},  {"btnInfo", 5},     {"btnHelp", 4}};
    // The buttons are looked up by object name, so a renamed or absent button is skipped silently
    // and keeps its old texts.
    for (const auto& h : hints)
        if (auto* b = serviceTopPanel->findChild<QToolButton*>(QLatin1String(h.name))) {
            retranslateCommonHints(b, h.hint);
            if (QAction* a = b->defaultAction()) {
                // the button copies its default action's tips at every change of the action:
                // both texts are taken first, or the first change wipes the button's hint
                const QString toolTip = b->toolTip(), statusTip = b->statusTip();
                a->setToolTip(toolTip);
                a->setStatusTip(statusTip);
            }
        }
    // Without an icon of the style a button shows a short name, so the bar stays usable.
    static const struct
    {
        const char* name;
        const char* label;
    } labels[] = {{"btnLink", QT_TRANSLATE_NOOP("PluginUI", "Home")},
                  {"btnFileLoad", QT_TRANSLATE_NOOP("PluginUI", "Open")},
                  {"btnFileSave", QT_TRANSLATE_NOOP("PluginUI", "Save")},
                  {"btnPrint", QT_TRANSLATE_NOOP("PluginUI", "Print")},
                  {"btnStrokeLoad", QT_TRANSLATE_NOOP("PluginUI", "Load marks")},
                  {"btnStrokeSave", QT_TRANSLATE_NOOP("PluginUI", "Save marks")},
                  {"btnShowStroke", QT_TRANSLATE_NOOP("PluginUI", "Marks")},
                  {"btnBatch", QT_TRANSLATE_NOOP("PluginUI", "Batch")},
                  {"btnUndo", QT_TRANSLATE_NOOP("PluginUI", "Undo")},
                  {"btnRedo", QT_TRANSLATE_NOOP("PluginUI", "Redo")},
                  {"btnRun", QT_TRANSLATE_NOOP("PluginUI", "Run")},
                  {"btnInfo", QT_TRANSLATE_NOOP("PluginUI", "About")},
                  {"btnHelp", QT_TRANSLATE_NOOP("PluginUI", "Help")},
                  {"btnOption", QT_TRANSLATE_NOOP("PluginUI", "Settings")}};
    for (const auto& l : labels)
        if (auto* b = serviceTopPanel->findChild<QToolButton*>(QLatin1String(l.name)); b && b->icon().isNull()) {
            // A button with a default action takes its text from that action, so the name must be
            // set there; text set on the button itself would be overwritten at the action's next
            // change.
            const QString text = QCoreApplication::translate("PluginUI", l.label);
            if (QAction* a = b->defaultAction())
                a->setIconText(text);
            else
                b->setText(text);
        }
    boxNavigator->setTitle(QCoreApplication::translate("Orvex::DataView::Navigator", "Navigator"));
    boxNavigator->setStatusTip(QCoreApplication::translate("Orvex::DataView::Navigator", "NAVIGATOR_HINT"));
    QString start = QCoreApplication::translate("PluginUI", "startTEXT");
    // The start text carries its own dark colour, which is swapped for white. The match is exact,
    // so a translation that writes the tag differently keeps its colour.
    start.replace(QStringLiteral("<FONT COLOR=\"#18115A\">"), QStringLiteral("<FONT COLOR=\"white\">"));
    // the key itself means the language has no start text
    PLtextInfo->setHtml(start == QLatin1String("startTEXT") ? QString() : start);
    updateTitle();
    if (auto* palette = qobject_cast<GUI::ToolPalette*>(toolPalette_))
        palette->setToggleViewText(QCoreApplication::translate("PluginUI", "Tool Palette"));
#ifndef ORVEX_PLUGIN_BUILD
    progressBar_->retranslateUi();
#endif
    // Delayed until control returns to the event loop, so that the shortcut tips are worked out
    // after every text above is in place.
    QTimer::singleShot(0, this, &PluginUI::initTooltipTools);
    trace("PUI.sl-");
}

void PluginUI::initTooltipTools()
{
    shortcutList().updateShortcutTips();
}

// Copies the current style's colours and sizes into the window's widgets. They do not follow the
// style by themselves, so showOption calls this again when the style or the interface scale has
// changed.
void PluginUI::applyStyleColors()
{
    QPalette own = palette();
    // The window is painted with the style's Base colour. The top bar's fallback colour below is
    // read from this changed palette, so it becomes Base as well.
    own.setColor(QPalette::All, QPalette::Window, own.color(QPalette::Base));
    setPalette(own);
    setAutoFillBackground(true);
    const QColor top = Style::extendedColor(QStringLiteral("TopBarBackground"), own.color(QPalette::Window));
    QPalette bar = serviceTopPanel->palette();
    bar.setColor(QPalette::All, QPalette::Window, top);
    serviceTopPanel->setPalette(bar);
    // Without auto-fill a plain child widget lets its parent show through, and the bar's colour
    // would not be seen.
    serviceTopPanel->setAutoFillBackground(true);
    // The height is fixed only when the style gives a positive one; otherwise the bar keeps its
    // present height.
    if (const int h = style()->pixelMetric(Style::PM_TopBarHeight, nullptr, serviceTopPanel); h > 0)
        serviceTopPanel->setFixedHeight(h);
    if (DataView::SnapContext* snap = mainView->snapContext()) {
        DataView::RulerStyle rulers = snap->rulerStyle();
        // The old ruler style is kept for comparison, so that the rulers are set again only when
        // one of the three colours differs.
        const DataView::RulerStyle before = rulers;
        rulers.background = Style::extendedColor(QStringLiteral("RulersBackground"), Qt::white);
        rulers.marks = Style::extendedColor(QStringLiteral("RulersMarks"), Qt::black);
        rulers.pointerMark = Style::extendedColor(QStringLiteral("RulersMouseMark"), QColor(136, 136, 136));
        if (!(rulers == before))
            snap->setRulerStyle(rulers);
    }
    topRollup->setBrushes(top, top);
    QFont font = btnExpress->font();
    // The size is cut to whole pixels: at a scale of 1.25, 18.75 becomes 18. The lower bound of 1
    // is there because Qt accepts only positive pixel sizes.
    font.setPixelSize(std::max(1, int(15 * Style::uiScale())));
    btnExpress->setFont(font);
    btnAdvanced->setFont(font);
    SetButtonModePalette(btnExpress);
    SetButtonModePalette(btnAdvanced);
}

// ---- Preferences

void PluginUI::showOption()
{
    // The settings are read before the dialog opens and again after it is accepted. Comparing the
    // two limits the work to what the user changed, and a cancelled dialog applies nothing.
    const bool locked = setting(QStringLiteral("Topbar/LockPanel"), true).toBool();
    const QString style = setting(QStringLiteral("Style"), QStringLiteral("Unknown")).toString();
    const double scale = setting(QStringLiteral("UIScale"), 0.0).toDouble();
    auto* dialog = new OptionsUI(this);
    if (dialog->exec() == QDialog::Accepted) {
        // Pending events are handled before the settings are read again, with user input held back
        // so that no click reaches the window halfway through.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (setting(QStringLiteral("Style"), QStringLiteral("Unknown")).toString() != style ||
            setting(QStringLiteral("UIScale"), 0.0).toDouble() != scale)
            applyStyleColors();
        const double opacity = storedDouble(setting(QStringLiteral("Tools/PenAlpha"), 0.6), 0.6);
        // Opacities are compared as whole percentages, so rounding noise does not count as a
        // change: 0.6 and 0.604 both give 60, while 0.606 gives 61 and is passed on.
        if (std::lround(filter_->GetOption(4).toDouble() * 100.0) != std::lround(opacity * 100.0))
            filter_->SetOption(4, opacity);
        const bool panel = setting(QStringLiteral("Tools/ShowPanel"), false).toBool();
        if (filter_->GetOption(5).toBool() != panel)
            filter_->SetOption(5, panel);
        const bool nowLocked = setting(QStringLiteral("Topbar/LockPanel"), true).toBool();
        // The setting says "locked" while the method takes "unlocked", hence the negation.
        if (nowLocked != locked)
            setTopBarUnlocked(!nowLocked);
    }
    delete dialog;
}

// ---- The current filter and the controls

void PluginUI::setCurrentFilter(const Document::WorkSpaceFilter::ptr_t& f, bool wait)
{
    // The early return needs a filter that is already current. A null `f` passes on, so that the
    // present filter and its panel can be taken away.
    if (f && workspace_->GetFilter().get() == f.get())
        return;
    // Callers that have already waited, or that answer a workspace notification, pass false so
    // that no second event loop runs inside theirs.
    if (wait)
        waitWhileBusy();
    if (workspace_->GetDocument())
        workspace_->SetFilter(f);
    QWidget* panel = nullptr;
    // The retouching filter is shown through the combined widget, not through its own panel,
    // because setExpressMode has placed that panel inside the combined form.
    if (f.get() == filter_.get())
        panel = combinedWidget_;
    else if (f)
        panel = f->GetPanelUI();
    // removeWidget takes the old panel out of the stack without deleting it, so it can be added
    // again when its filter returns.
    if (currentPanel_ && currentPanel_ != panel)
        stackedParams->removeWidget(currentPanel_);
    if (panel) {
        if (stackedParams->indexOf(panel) < 0)
            stackedParams->addWidget(panel);
        stackedParams->setCurrentWidget(panel);
    }
    currentPanel_ = panel;
    // The tools in the palette act on the retouching filter, so the palette is off while any other
    // filter is current.
    if (toolPalette_)
        toolPalette_->setEnabled(f.get() == filter_.get());
    refreshUndoRedoButtons();
}

void PluginUI::initSetTabTool()
{
#ifdef ORVEX_PLUGIN_BUILD
    // the host's image arrives with the window, so the first show sets its zoom
    if (const Document::DocumentData::ptr_t& doc = workspace_->GetDocument()) {
        const ISize size = doc->GetSize();
        const QSize view = mainView_->size();
        // The order of the cases matters: the InitZoom setting or a missing viewport leads to
        // Reset whatever the sizes are. Otherwise a picture larger than the view in either
        // direction is fitted, as 4000x600 in a 1200x800 view is by its width, and a smaller one
        // is reset.
        if (setting(QStringLiteral("InitZoom")).toBool() || !mainView_->mainViewport())
            mainView_->Reset();
        else if (size.width > view.width() || size.height > view.height())
            mainView_->Fit2Viewport(false);
        else
            mainView_->Reset();
    }
#endif
    setCurrentFilter(Document::WorkSpaceFilter::ptr_t(filter_.get()), false);
}

// Switches the top bar, palette and panels together. The palette also needs the retouching filter
// to be current, so enabling the controls during a crop leaves it off.
void PluginUI::setControlsEnabled(bool enabled)
{
    serviceTopPanel->setEnabled(enabled);
    if (toolPalette_)
        toolPalette_->setEnabled(enabled && workspace_->GetFilter().get() == filter_.get());
    stackedParams->setEnabled(enabled);
}

// Qt keeps override cursors on a stack, so each call with true must be matched by one with false,
// or the wait cursor remains.
void PluginUI::setControlsBusy(bool busy)
{
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
    setControlsEnabled(!busy);
}

// Moves the size of the current tool by `step`, which may be negative. Only the first size control
// that exists, is enabled and is not hidden gets the change.
void PluginUI::stepToolSize(int step)
{
    // A zero step is refused here because the rounding below takes a remainder by `step`, which
    // would divide by zero.
    if (!filter_->currentToolHasSize() || step == 0)
        return;
    QWidget* panel = filter_->GetPanelUI();
    // The filter's own panel is searched if it holds the pen size control, otherwise the whole
    // combined widget. All three controls are then looked for in that one place.
    QWidget* where = panel && panel->findChild<QWidget*>(QStringLiteral("toolsPenSize")) ? panel : combinedWidget_.data();
    if (!where)
        return;
    QWidget* controls[] = {where->findChild<GUI::PowerParam*>(QStringLiteral("toolsPenSize")),
                           where->findChild<GUI::OrvexParam*>(QStringLiteral("toolsPatchSize")),
                           where->findChild<GUI::OrvexParam*>(QStringLiteral("toolsSpotSize"))};
    for (QWidget* c : controls) {
        if (!c || !c->isEnabled() || c->isHidden())
            continue;
        auto* box = c->findChild<QSpinBox*>();
        if (!box)
            continue;
        const int v = std::max(0, box->value() + step);
        // The new value is cut to a multiple of the step: 13 with a step of 5 gives 18 and then
        // 15, and 15 with -5 gives 10. The sum was held at 0 or more beforehand.
        box->setValue(v - v % step);
        // Setting the number is not enough by itself: the control's end-of-editing method is
        // called by name, as if the user had finished typing.
        QMetaObject::invokeMethod(c, "ParamBoxEndEditing");
        return;
    }
}

void PluginUI::onPentimoreDefaults()
{
    if (!isExpress_)
        return;
    // The blocker keeps the check box from announcing the change, so no connected handler runs
    // while the defaults are being restored.
    const QSignalBlocker block(combinedForm_->cbSepia);
    combinedForm_->cbSepia->setChecked(false);
}

// Stopping goes through the progress bar's own button, so the action and a click on the bar take
// the same path. With any other widget there, nothing happens.
void PluginUI::OnStopActionTriggered(bool)
{
    if (auto* bar = qobject_cast<Document::EvalProgressBar*>(mainView->progressWidget()))
        bar->buttonClick();
}

void PluginUI::OnShowAboutTriggered(bool)
{
    QMessageBox::about(this, productTitle(),
                       QStringLiteral("%1 %2\n%3").arg(ProductName(), fullVersionText(), webSiteAddress()));
}

// ---- Zoom

void PluginUI::zoomIn()
{
    if (workspace_->GetDocument() && mainView->hasViewport())
        mainView->SetImageZoom(nextZoomStep(mainView->imageZoom()), true);
}

// Unlike zoomIn, this sets the zoom only if the step differs from the present value, so nothing
// happens at the smallest step.
void PluginUI::zoomOut()
{
    if (!workspace_->GetDocument() || !mainView->hasViewport())
        return;
    const double z = mainView->imageZoom(), n = zoomStepToward(z, true);
    if (n != z)
        mainView->SetImageZoom(n, true);
}

namespace {

// Each visible value box of the dialog, named by its nearest named control ("slOpacity").
void traceEffectFields(const QDialog& dialog)
{
    for (QAbstractSpinBox* box : dialog.findChildren<QAbstractSpinBox*>()) {
        const QWidget* named = box;
        // Climbs from the box to the first ancestor with a useful name. The name "spinBox" is
        // passed over like an empty one, since it does not tell which control the box belongs to;
        // a box with no such ancestor is skipped.
        while (named && (named->objectName().isEmpty() || named->objectName() == QLatin1String("spinBox")))
            named = named->parentWidget();
        if (!named || !box->isVisible())
            continue;
        // The position is logged in screen coordinates, followed by the box's width and height.
        const QPoint at = box->mapToGlobal(QPoint(0, 0));
        qWarning("PUI.effects %s %d %d %d %d\n", qPrintable(named->objectName()), at.x(), at.y(), box->width(),
                 box->height());
    }
}

} // namespace

// Opens the effects dialog for the active layer. The checks come after waitWhileBusy, because the
// document and the transaction state may change while it handles events.
void PluginUI::showLayerEffects()
{
    waitWhileBusy();
    const Document::DocumentData::ptr_t& doc = workspace_->GetDocument();
    if (!doc || workspace_->InTransaction())
        return;
    uint32_t id = workspace_->GetActiveLayers().ActiveLayerId();
    // An id of 0 means that no layer is active; the first child of the root is then used. If the
    // root has no children, the id stays 0 and the method returns below.
    if (!id && doc->GetRoot().childCount() > 0)
        id = doc->GetRoot().children().front()->GetId();
    // A layer locked against every change (itself or through a group) takes no effects either.
    if (!id || (doc->GetTotalLocks(id) & Document::Layer::LockAll))
        return;
    Document::LayerEffectsDialog dialog(*workspace_, id, this);
    // The fields of each panel shown, by the names of their controls: the end-to-end tests click
    // them by these lines.
    connect(dialog.list(), &QListWidget::currentRowChanged, &dialog,
            [&dialog] { QTimer::singleShot(0, &dialog, [&dialog] { traceEffectFields(dialog); }); });
    // The traces queued at a row change run inside this modal loop, after the new panel has been
    // shown. The dialog is their context object, so a trace still pending when it is destroyed is
    // dropped.
    dialog.exec();
    refreshUndoRedoButtons();
}

// Fits only a picture that exceeds the viewport; a smaller one is reset instead of being enlarged
// to fill it.
void PluginUI::zoomFitToView()
{
    if (mainView->hasViewport() && mainView->imageExceedsViewport())
        mainView->Fit2Viewport(false);
    else
        mainView->Reset();
}

void PluginUI::zoomScaleToOne()
{
    mainView->Reset();
}

// ---- Run, strokes, undo and redo

void PluginUI::showStroke(bool isShow)
{
    // The option is read back after being set, and the button shows what the filter reports, not
    // what was asked for. Signals are blocked so that correcting the button does not call this
    // method again.
    filter_->SetOption(3, isShow);
    const bool shown = filter_->GetOption(3).toBool();
    if (btnShowStroke->isChecked() != shown) {
        const QSignalBlocker block(btnShowStroke);
        btnShowStroke->setChecked(shown);
    }
}

namespace {

using Document::UndoRedo;

// Searches the tree depth first for the node whose steps directly hold the group `id`. If the root
// holds group 3 and group 3 holds group 7, a search for 7 gives node 3. The starting node's own id
// is never matched, so null means that the id is not below it.
const UndoRedo* parentOfNode(const UndoRedo* node, int id)
{
    for (const Document::sUndoStep& step : node->steps)
        if (step.child) {
            if (step.child->id == id)
                return node;
            if (const UndoRedo* found = parentOfNode(step.child.get(), id))
                return found;
        }
    return nullptr;
}

} // namespace

// The positions of the retouching filter's groups on the current level of the history, in order:
// each group's base, then its steps. Undo and redo step through them from one group to the one
// before (the filter leaves its group while another filter, the crop editor, works).
std::vector<PluginUI::UndoPosition> PluginUI::isolationPositions() const
{
    std::vector<UndoPosition> list;
    const Document::UndoRedoTree& tree = workspace_->GetUndoTree();
    const UndoRedo* root = tree.Current().root.get();
    const UndoRedo* current = tree.CurrentNode();
    if (!root || !current)
        return list;
    // Node 0 is the root, and its own steps are the level looked at. Inside any other node the
    // level is that node's parent, so that the neighbouring groups are listed.
    const UndoRedo* level = current->id == 0 ? root : parentOfNode(root, current->id);
    if (!level)
        return list;
    for (const Document::sUndoStep& step : level->steps)
        if (step.child) {
            // Index -1 stands for the group's base, before its first step. Group 3 with two steps
            // and group 5 with one give (3,-1), (3,0), (3,1), (5,-1), (5,0).
            list.push_back({step.child->id, -1});
            for (int j = 0; j < int(step.child->steps.size()); ++j)
                list.push_back({step.child->id, j});
        }
    return list;
}

// The result may equal the size of the list, so callers must check it before using it as an index.
// Undo can then still go to the last entry, while redo finds nothing after it.
int PluginUI::currentIsolationIndex(const std::vector<UndoPosition>& list) const
{
    const UndoPosition at = currentUndoPosition();
    for (int i = 0; i < int(list.size()); ++i)
        if (list[size_t(i)].node == at.node && list[size_t(i)].index == at.index)
            return i;
    return int(list.size()); // not in the list: after its end
}

// The current node and the step it stands at (-1 its base).
PluginUI::UndoPosition PluginUI::currentUndoPosition() const
{
    // With no current node the result is {0, -1}, the base of the root.
    const UndoRedo* node = workspace_->GetUndoTree().CurrentNode();
    return node ? UndoPosition{node->id, node->active} : UndoPosition{0, -1};
}

bool PluginUI::positionIsCurrentStep(const UndoPosition& position) const
{
    // Not the documents compared: ending a group strips its step's temporary data, a copy.
    const UndoRedo* node = workspace_->GetUndoTree().CurrentNode();
    // `active` is -1 at a node's base, where there is no step to compare with.
    if (!node || node->active < 0 || node->active >= int(node->steps.size()))
        return false;
    // The position matches if the active step holds a group, that group has the asked id, and it
    // stands at the asked index itself.
    const UndoRedo* group = node->steps[size_t(node->active)].child.get();
    return group && group->id == position.node && group->active == position.index;
}

// Groups are recognised by their name, which is compared with the class name of the retouching
// filter. Renaming that class would make groups that carry the old name unrecognised.
bool PluginUI::isRetouchGroup(int nodeId) const
{
    const UndoRedo* node = workspace_->GetUndoTree().FindNode(nodeId);
    return node && node->name == QLatin1String(filter_->metaObject()->className());
}

bool PluginUI::canUndo()
{
    // the top bar's undo belongs to the retouching; other filters (the crop editor) keep theirs
    if (workspace_->GetFilter().get() != filter_.get() || !workspace_->GetDocument() || workspace_->InTransaction())
        return false;
    // The two numbers are only filled in by the call and not used here; the answer alone counts.
    int node = 0, index = 0;
    if (workspace_->CanUndo(node, index))
        return true;
    const std::vector<UndoPosition> list = isolationPositions();
    // When the workspace has no step of its own left, undo can still jump to an earlier position
    // in the list. Only index 0, the base of the first group, has nothing before it.
    return !list.empty() && currentIsolationIndex(list) != 0;
}

// Mirrors canUndo, and the two must keep the same conditions, because doUndo and doRedo rely on
// them for valid list indexes.
bool PluginUI::canRedo()
{
    if (workspace_->GetFilter().get() != filter_.get() || !workspace_->GetDocument() || workspace_->InTransaction())
        return false;
    int node = 0, index = 0;
    if (workspace_->CanRedo(node, index))
        return true;
    const std::vector<UndoPosition> list = isolationPositions();
    // In a list of five, index 3 allows a redo (4 < 5) and index 4 does not. An empty list gives 1
    // < 0, so it needs no test of its own.
    return currentIsolationIndex(list) + 1 < int(list.size());
}

void PluginUI::doUndo()
{
    // An open transaction is a change still being made: there is no step to undo yet.
    if (workspace_->InTransaction())
        return;
    waitWhileBusy();
    // Asked again after the wait, since the work that has just finished may have changed the
    // history. A refused undo still updates the buttons, which may show an older state.
    if (!canUndo())
        return refreshUndoRedoButtons();
    int node = 0, index = 0;
    if (workspace_->CanUndo(node, index)) {
        workspace_->Undo();
    } else {
        const std::vector<UndoPosition> list = isolationPositions();
        const int p = currentIsolationIndex(list);
        // canUndo has made sure that the list is not empty and that p is not 0, so p - 1 is valid.
        // With the current position outside the list, p is the list's size and q is the last
        // entry.
        const UndoPosition q = list[size_t(p - 1)];
        // A group made by another filter is not entered; the position then stays where it is.
        if (isRetouchGroup(q.node)) {
            const UndoPosition last = list.back();
            const UndoPosition at = currentUndoPosition();
            if (at.node == last.node) {
                // The last group is brought to its final step before the filter leaves it, so the
                // steps already undone there are not left behind as its end state.
                if (at.index != last.index)
                    workspace_->GoToUndoPosition(last.node, last.index);
                // the filter leaves its group and joins the earlier one at q
                workspace_->SetFilter(Document::WorkSpaceFilter::ptr_t());
                workspace_->GoToUndoPosition(q.node, q.index);
                // The filter was detached just above, so setCurrentFilter does not take its early
                // return and really attaches it again at q. The waiting has been done at the
                // start.
                setCurrentFilter(Document::WorkSpaceFilter::ptr_t(filter_.get()), false);
            } else {
                workspace_->GoToUndoPosition(q.node, q.index);
            }
        }
    }
    // Undo may have changed or removed the correction layers, so the post-correction state is read
    // back from the layers.
    postCorrection_->syncPostCorrectionFromLayers();
    refreshUndoRedoButtons();
}

// Follows the same order as doUndo: a step of the workspace itself first, and only then a move to
// the next position in the list.
void PluginUI::doRedo()
{
    if (workspace_->InTransaction())
        return;
    waitWhileBusy();
    if (!canRedo())
        return refreshUndoRedoButtons();
    int node = 0, index = 0;
    if (workspace_->CanRedo(node, index)) {
        workspace_->Redo();
    } else {
        const std::vector<UndoPosition> list = isolationPositions();
        // canRedo has just checked that this index lies inside the list, and nothing in between
        // handles events.
        const UndoPosition n = list[size_t(currentIsolationIndex(list) + 1)];
        if (isRetouchGroup(n.node))
            workspace_->GoToUndoPosition(n.node, n.index);
    }
    postCorrection_->syncPostCorrectionFromLayers();
    refreshUndoRedoButtons();
}

// The action toggled itself on its way to a run that is refused: toggled back, a run that is
// going stays marked as going until its end, and no other one is marked.
void PluginUI::toggleRunBack()
{
    // The sender is compared because runFilter may also be called directly. The action has not
    // toggled itself in that case, and toggling it here would make it show the wrong state.
    QAction* run = actions_->runAction();
    if (sender() == run)
        run->setChecked(!run->isChecked());
}

// Starts the retouching run if nothing stands in its way. The action stays checked while the run
// is going; OnWorkSpaceBusyChanged clears it when the work ends.
void PluginUI::runFilter()
{
    if (filter_->inTransaction()) {
        trace("PluginUI::runFilter() : InTransaction() == true");
        return toggleRunBack();
    }
    // Ctrl+R stays live while a file loads: a run now would work on the picture being replaced
    // and be thrown away with it.
    if (loadInFlight()) {
        trace("PluginUI::runFilter() : load in progress");
        return toggleRunBack();
    }
    // Without a document, or with another filter current, there is no run to show, so the action
    // is cleared outright and not merely toggled back.
    if (!workspace_->GetDocument() || workspace_->GetFilter().get() != filter_.get()) {
        actions_->runAction()->setChecked(false);
        return;
    }
    trace("PUI.R+");
    // Checked before the calculation starts, so that a busy notification sent during OnCalcResult
    // already finds the run marked. It also covers calls that did not come from the action.
    actions_->runAction()->setChecked(true);
    filter_->OnCalcResult();
    trace("PUI.R.12");
}

void PluginUI::refreshUndoRedoButtons()
{
    btnUndo->setEnabled(canUndo());
    btnRedo->setEnabled(canRedo());
}

// Reads two bits of the busy state. Bit 0x8 locks the controls, while the run counts as ended only
// when both 0x8 and 0x4 are clear. A state of 0x4 therefore leaves the controls usable and the run
// action checked.
void PluginUI::OnWorkSpaceBusyChanged()
{
    const int state = workspace_->GetBusyState();
    const bool busy = (state & 0x8) != 0;
    // The controls are touched only when the bit changes, so repeated notifications do not switch
    // on what was switched off for another reason.
    if (busy != lastBusy_) {
        lastBusy_ = busy;
        setControlsEnabled(!busy);
    }
    if (!(state & 0xC) && actions_->runAction()->isChecked()) {
        actions_->runAction()->setChecked(false);
        activateWindow();
        refreshUndoRedoButtons();
        trace("PUI.R-");
        return;
    }
    refreshUndoRedoButtons();
}

void PluginUI::OnWorkSpaceChanges(int changes)
{
    // Changing the filter below can send further notifications while this one is being handled.
    // They are dropped here, and the refresh at the end covers the buttons.
    if (inWorkSpaceChanges_)
        return;
    // a filter that removed itself (the crop editor after OK or Cancel) gives the view back
    if (changes & Document::Changes::RemoveFilter)
        endCrop();
    if (changes & Document::Changes::DocumentObject)
        updateTitle();
    // The other kinds of change do not touch the history, so the work below is skipped for them.
    if (!(changes & (Document::Changes::UndoState | Document::Changes::UndoTree | Document::Changes::PositionMoved)))
        return;
    // The position arrived in a retouching group from elsewhere: the retouching filter works there.
    if ((changes & Document::Changes::PositionMoved) && !workspace_->IsSwitchingFilter()) {
        const UndoRedo* node = workspace_->GetUndoTree().CurrentNode();
        if (node && !node->name.isEmpty() && node->name.toLatin1() == filter_->metaObject()->className()) {
            // The flag surrounds only the filter change, the one call here that can lead back into
            // this method.
            inWorkSpaceChanges_ = true;
            setCurrentFilter(Document::WorkSpaceFilter::ptr_t(filter_.get()), false);
            inWorkSpaceChanges_ = false;
        }
    }
    refreshUndoRedoButtons();
}

// ---- Waiting, closing and the title

void PluginUI::waitWhileBusy()
{
    // Waits in short sleeps and handles events in between, because the end of background work may
    // be reported through them. User input is held back so that no click starts new work. The wait
    // cursor is set only if there is something to wait for.
    auto waitFor = [](const std::function<bool()>& busy) {
        if (!busy())
            return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        while (busy()) {
            QThread::msleep(50);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        QApplication::restoreOverrideCursor();
    };
    // A retouch queued before the save (a click whose job has not begun its transaction yet)
    // belongs in what is saved.
    waitFor([this] {
        return workspace_->InTransaction() ||
               (filter_ && workspace_->GetFilter().get() == filter_.get() && filter_->IsRunning());
    });
    // A short pause between the two waits gives work that follows a finished transaction time to
    // show up in the busy state, which is tested next.
    QThread::msleep(10);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The second wait is broader than the first: any bit of the busy state counts, not only the
    // transaction and the retouching filter's run.
    waitFor([this] { return workspace_->GetBusyState() != 0; });
}

// Returns true if the caller may drop the document, and false if it must stay. An unmodified
// document is let go without a question.
bool PluginUI::confirmCloseDocument()
{
    if (!workspace_->GetDocument() || !workspace_->IsModified())
        return true;
    if (cropEditor_ && workspace_->GetFilter().get() == static_cast<Document::WorkSpaceFilter*>(cropEditor_.get())) {
        // The crop in progress is applied or given up first ("Crop the image?"); Cancel keeps it
        // and the document.
        // Applying the crop ends the crop route, which lets go of the editor: held here until
        // its Finish returns.
        const RefPtr<Document::Filters::CropEditor> editor = cropEditor_;
        const int pending = editor->QueryFinish(10);
        // An answer of 0 means there is nothing to finish. Any other calls Finish, but only 2
        // together with a failed Finish stops the closing; after the rest the crop ends and the
        // question about saving follows.
        if (pending != 0) {
            const bool applied = editor->Finish(10);
            if (pending == 2 && !applied)
                return false;
        }
        // The crop filter is detached before endCrop gives the view back, so that no filter is
        // current when the question about saving appears.
        workspace_->SetFilter(Document::WorkSpaceFilter::ptr_t());
        endCrop();
    }
    const QString name = QFileInfo(currentFilePath_).fileName();
    const int answer = GUI::askSaveChanges(this, name);
    if (answer == QMessageBox::Save) {
        // Cleared before the save starts, so that the failure of an earlier save is not taken for
        // this one's.
        saveFailed_ = false;
        saveImage();
        QCoreApplication::processEvents();
        // Both conditions are needed: the thread may have ended while saveBusy_ is still set.
        // Events are handled in the loop so that the end of the save can be reported.
        while (saveThread_->isRunning() || saveBusy_) {
            QThread::msleep(50);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        // A save that failed (a full disk, a folder gone) left the changes only here: dropping
        // the document now would lose them.
        return !progress_->IsCanceled() && !saveFailed_;
    }
    if (answer == QMessageBox::Cancel)
        return false;
    // The user chose not to save. Work still going on is allowed to end before the caller drops
    // the document it uses.
    waitWhileBusy();
    return true;
}

void PluginUI::updateTitle()
{
    const Document::DocumentData::ptr_t& doc = workspace_->GetDocument();
    if (!doc) {
        setWindowTitle(productTitle());
        return;
    }
    // Bit 0 and the bits above 11 are ignored, so 0x1D becomes 0x1C and is still shown as RGB. The
    // rest must match exactly: a mixture such as 0x1E is "Unknown".
    const uint32_t mask = doc->GetChannelSet() & 0xFFEu;
    QString model = QStringLiteral("Unknown");
    if (mask == 0x1Cu)
        model = QStringLiteral("RGB");
    else if (mask == 0x2u)
        model = QStringLiteral("Gray");
    else if (mask == 0x1E0u)
        model = QStringLiteral("CMYK");
    else if (mask == 0xE00u)
        model = QStringLiteral("Lab");
    QString depth = QStringLiteral("Unknown");
    // The sample type is a negative code, not a number of bits: -1 is shown as 8, -2 as 16 and -3
    // as 32. An RGB file of type -1 then ends the title with, for example, "photo.png (RGB/8,
    // 1920x1080)".
    switch (doc->GetSampleType()) {
    case -1: depth = QStringLiteral("8"); break;
    case -2: depth = QStringLiteral("16"); break;
    case -3: depth = QStringLiteral("32"); break;
    default: break;
    }
    // One pass over the pattern: a file name such as "scan %5.png" must not take the width.
    setWindowTitle(QStringLiteral("%1 - %2 (%3/%4, %5x%6)")
                       .arg(productTitle(), QFileInfo(workspace_->GetFilePath()).fileName(), model, depth,
                            QString::number(doc->GetSize().width), QString::number(doc->GetSize().height)));
}

void PluginUI::showMessage(const QString& text)
{
    QMessageBox::information(this, productTitle(), text, QMessageBox::Ok);
}

} // namespace Orvex
