/*
 * Builds the editor's main window, takes it down again, and ties the view to the workspace's
 * composite. The constructor creates the workspace and the actions, then the form, the filter with
 * its panel and palette, the button bindings, the shortcuts, the file threads and the view's
 * proxy, and sets the language near the end; later steps use what earlier ones made, so their
 * order matters. The teardown stops the threads and cuts the links between view, workspace and
 * filter before it drops them. The plug-in flag swaps the file commands for reading the host's
 * image and applying the result. The remaining methods supply the flattened image and its place on
 * the screen.
 */
#include "app/PluginUI.h"

#include "app/EnabledFollower.h"
#include "app/FileDialogColumns.h"
#include "app/ModalFocusReturn.h"
#include "app/NewsPanel.h"
#include "app/NewsWidgets.h"
#include "app/PostCorrection.h"
#include "app/PostCorrectionSidePanel.h"
#include "app/OrvexApplication.h"
#include "app/PentimoreActionSet.h"
#include "app/PrintFilterCommon.h"
#include "app/ProductTexts.h"
#include "app/ShortcutList.h"
#include "app/StandaloneMain.h"
#include "app/detail/MainWindowSettings.h"
#include "filters/crop/CropEditor.h"
#include "gui/colour/ColorDialog.h"
#include "gui/docks/RollupBar.h"
#include "gui/docks/RollupBox.h"
#include "gui/docks/ToolPalette.h"
#include "gui/styles/StyleIcons.h"
#include "gui/styles/UiScale.h"
#include "gui/widgets/FlowLayout.h"
#include "ui_PentimoreCombinedUI.h"
#include "document_ui/EvalProgressBar.h"
#include "document/scenegraph/SceneGraph.h"
#include "document/workspace/SceneGraph.h"
#include "foundation/RectRegion.h"
#include "formats/manager/FileFormatManager.h"
#include "gpu/viewport/FastViewport.h"
#include "gpu/widget/GPUWidget.h"
#include "gui/widgets/AskSaveChanges.h"
#include "nn/InferenceFramework.h"
#include "nn/ModelFiles.h"
#include "view/ImageWindow.h"
#include "view/Navigator.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QToolButton>

#include <cmath>
#include <tuple>

namespace Orvex {


using Document::FileFormat::FileFormatManager;
using namespace MainWindowDetail;

progressObject::~progressObject()
{
    trace("~progressObject() exec");
}

// Runs on the save thread. formatManager must be set before start(), and the outcome is left in
// result because finished() carries no value.
void FileSaveThread::run()
{
    result = formatManager->Save(options, progress);
}

#ifdef ORVEX_PLUGIN_BUILD
// A null result pointer is replaced by the window's own field, so code that reports the outcome
// can write through result_ without a check.
PluginUI::PluginUI(QWidget* parent, void* filterRecord, int16_t* result)
    : GUI::OrvexMainWindow(parent), result_(result ? result : &ownResult_), filterRecord_(filterRecord)
#else
PluginUI::PluginUI() : GUI::OrvexMainWindow(nullptr)
#endif
{
    // the top bar's icons are among them
    registerProgramResources();
    Document::Detail::RegisterCompositingSceneGraph();
    workspace_ = Document::WorkSpace::ptr_t(new Document::WorkSpace(3, 1));
    actions_ = new TPentimoreActionSet(this);
#ifdef ORVEX_PLUGIN_BUILD
    *result_ = -128;
    attachTestDriver();
#endif
    // The inference layer logs through "lib.nn" and is settled before any worker asks for it.
    NN::logSink = &NN::qtLogSink;
    // the installation supplies the key of the model files as a setting
    NN::loadModelCipherFromSettings();
    NN::initOnnxruntime(std::string());
    trace("PU.1");
    SettingsGroupRW settings = rootSettings();
    postCorrection_ = new PostCorrection(this);
    postCorrection_->setWorkSpace(workspace_.get());

    // This creates the form's widgets and fills their pointers. Code that names a form widget,
    // such as the two assignments below, has to come after it.
    setupUi(this);
    mainView_ = mainView;
    mainNavigator_ = mainNavigator;
    GUI::OrvexMainWindow::setCentralWidget(centralWidget_);
#ifndef ORVEX_PLUGIN_BUILD
    setAcceptDrops(true);
#endif
    setFont(QApplication::font());
    trace("PU.2");
    GUI::installColorDialog();
    // On a first run the key is absent and the form's own size stands.
    if (settings.contains(QStringLiteral("geometry")))
        restoreGeometry(settings.value(QStringLiteral("geometry")).toByteArray());

    setupTopBar(settings);
    // sizePolicy() returns a copy, so the changed policy has to be set back to take effect.
    QSizePolicy info = PLtextInfo->sizePolicy();
    info.setVerticalStretch(1);
    PLtextInfo->setSizePolicy(info);
    workspace_->EnableThumbnails(false);
    mainNavigator->setCaptionVisible(false);
    if (QWidget* content = boxNavigator->contentWidget())
        content->setContentsMargins(0, 6, 0, 3);
    boxNavigator->setTitle(QCoreApplication::translate("Orvex::DataView::Navigator", "Navigator"));
    boxNavigator->doExpand(settings.value(QStringLiteral("boxNavgExpanded"), true).toBool(), false);
    Style::setButtonShape(btnExpress, "None");
    Style::setButtonShape(btnAdvanced, "None");

    trace("PU.3");
#ifdef ORVEX_PLUGIN_BUILD
    filter_ = Document::Filters::Pentimore::ptr_t(new Document::Filters::Pentimore(false));
#else
    filter_ = Document::Filters::Pentimore::ptr_t(new Document::Filters::Pentimore());
#endif
    filter_->SetToolMode(2);
#ifndef ORVEX_PLUGIN_BUILD
    connect(filter_.get(), &Document::Filters::Pentimore::CropToolClicked, this, &PluginUI::onCropToolClicked);
#endif
    connect(filter_.get(), &Document::Filters::Pentimore::SetDefaultsClicked, this, &PluginUI::onPentimoreDefaults);
    connect(filter_.get(), &Document::Filters::Pentimore::SetOldAlgClicked, this, &PluginUI::onPentimoreOldAlg);

    trace("PU.4");
    new ModalFocusReturn(this);
    new FileDialogColumns(this);
    setupSidePanel();
    setupToolPalette();
    // The filter's stored options are read here, before the stroke button takes its starting state
    // from them further down. saveLayout() writes them back under the same settings group.
    filter_->LoadSettings(settings, true);

    trace("PU.5");
    // The palette buttons of these two tools report their events to this window's eventFilter(). A
    // tool the filter does not offer, or one without a palette button, is skipped. The list holds
    // QPointers, so an entry turns null if its button is deleted.
    for (int id : {13, 14})
        if (Document::Filters::ToolEntry* e = filter_->toolEntryById(id))
            if (auto* palette = qobject_cast<GUI::ToolPalette*>(toolPalette_))
                if (QWidget* w = palette->widgetForAction(e->action)) {
                    w->installEventFilter(this);
                    zoomToolButtons_.append(w);
                }

    auto* modes = new QButtonGroup(this);
    modes->setExclusive(true);
    modes->addButton(btnExpress);
    modes->addButton(btnAdvanced);
    // The two mode buttons move out of the form's row into a flow layout. insertLayout() puts it
    // first in that row and makes expressModeLayout its owner, so it needs no parent here.
    auto* flow = new GUI::FlowLayout(0, 1, 1);
    flow->flowAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    expressModeLayout->removeWidget(btnExpress);
    expressModeLayout->removeWidget(btnAdvanced);
    flow->addWidget(btnExpress);
    flow->addWidget(btnAdvanced);
    expressModeLayout->insertLayout(0, flow);
    isExpress_ = settings.value(QStringLiteral("isExpress"), true).toBool();
    setExpressMode(isExpress_);
    // clicked() is not emitted by setChecked(), so changing the check state from code does not
    // switch the mode a second time.
    connect(btnExpress, &QToolButton::clicked, this, &PluginUI::my_btnExpress_clicked);
    connect(btnAdvanced, &QToolButton::clicked, this, &PluginUI::my_btnAdvanced_clicked);

    trace("PU.5-a");
    static const struct
    {
        const char* name;
        const char* icon;
    } icons[] = {{"btnLink", "topbar/click_me"},      {"btnFileLoad", "topbar/open"},
                 {"btnFileSave", "topbar/save"},      {"btnPrint", "topbar/print"},
                 {"btnStrokeLoad", "topbar/load_outlines"}, {"btnStrokeSave", "topbar/save_outlines"},
                 {"btnShowStroke", "topbar/strokes"}, {"btnBatch", "topbar/batch"},
                 {"btnUndo", "topbar/undo"},          {"btnRedo", "topbar/redo"},
                 {"btnRun", "topbar/run"},            {"btnOK", "topbar/ok"},
                 {"btnInfo", "topbar/info"},          {"btnHelp", "topbar/help"},
                 {"btnOption", "topbar/settings"}};
    // Icons are set before the buttons are bound, because bindButtonAction() copies the icon from
    // button to action. A name that is not found in the top panel is passed over.
    for (const auto& i : icons)
        if (auto* b = serviceTopPanel->findChild<QToolButton*>(QLatin1String(i.name)))
            Style::setShapeAndIcon(b, i.icon, "None");
    // No slot is passed here or for help, since the action set already answers these two triggers
    // itself.
    bindButtonAction(actions_->productPageAction(), btnLink);
#ifdef ORVEX_PLUGIN_BUILD
    btnFileLoad->hide();
    btnFileSave->hide();
    btnPrint->hide();
    bindButtonAction(actions_->applyAction(), btnOK, SLOT(saveChanges()));
#else
    bindButtonAction(actions_->openAction(), btnFileLoad, SLOT(my_btnFileLoad_clicked()));
    bindButtonAction(actions_->saveAction(), btnFileSave, SLOT(my_btnFileSave_clicked()));
    bindButtonAction(actions_->printAction(), btnPrint, SLOT(my_btnPrint_clicked()));
#endif
    bindButtonAction(actions_->runAction(), btnRun, SLOT(runFilter()));
    bindButtonAction(actions_->aboutAction(), btnInfo);
    bindButtonAction(actions_->helpAction(), btnHelp);
    bindButtonAction(actions_->optionsAction(), btnOption, SLOT(showOption()));
    // These two slots take the checked flag of triggered(bool). bindButtonAction() connects the
    // signal form without an argument, which could not supply it, so they are connected directly.
    connect(actions_->aboutAction(), &QAction::triggered, this, &PluginUI::OnShowAboutTriggered);
    connect(actions_->stopAction(), &QAction::triggered, this, &PluginUI::OnStopActionTriggered);
#ifdef ORVEX_PLUGIN_BUILD
    actions_->runAction()->setEnabled(true);
    actions_->applyAction()->setEnabled(true);
#else
    // No document is loaded yet, so only Open of these commands starts enabled. Buttons bound to
    // an action follow its enabled state, while the two outline buttons have no action and are
    // disabled directly.
    actions_->openAction()->setEnabled(true);
    actions_->saveAction()->setEnabled(false);
    actions_->printAction()->setEnabled(false);
    actions_->runAction()->setEnabled(false);
    btnOK->hide();
    btnStrokeLoad->setEnabled(false);
    btnStrokeSave->setEnabled(false);
#endif
    connect(btnUndo, &QToolButton::clicked, this, &PluginUI::doUndo);
    connect(btnRedo, &QToolButton::clicked, this, &PluginUI::doRedo);

    trace("PU.6");
    // Needs the actions, the form's buttons and the tool palette, which exist by now.
    setupShortcuts();

    trace("PU.7");
#ifndef ORVEX_PLUGIN_BUILD
    // The plug-in build opens and saves no file: it has no file threads and nothing to report on.
    progress_ = new progressObject(this);
    progressBar_ = new Document::EvalProgressBar(progress_, mainView_);
    progressBar_->setCursor(Qt::ArrowCursor);
    progressBar_->hide();
    // The direct connection sets the cancel flag within the signal's emission, with no pass
    // through the event loop, so a running job can see it at once.
    connect(progressBar_, &Document::EvalProgressBar::Canceled, progress_, &progressObject::setCanceled,
            Qt::DirectConnection);
    loadThread_ = new FileLoadThread(this);
    saveThread_ = new FileSaveThread(this);
    formatManager_ = new FileFormatManager(this);
    formatManager_->SetSilent(true);
    formatManager_->SetFormatFlags(8);
    // Queued, so the handler runs in the GUI thread's event loop. A thread can therefore have
    // ended while its finish is still waiting to be handled.
    connect(loadThread_, &QThread::finished, this, &PluginUI::loadFinishEvent, Qt::QueuedConnection);
    connect(saveThread_, &QThread::finished, this, &PluginUI::saveFinishEvent, Qt::QueuedConnection);
#endif

    trace("PU.8");
    mainView_->setNavigator(mainNavigator_);
    // The window owns the proxy and lends the view a bare pointer. releaseWindow() takes it back
    // with setFilter(nullptr) while the proxy still exists.
    filterProxy_ = std::make_unique<DataView::WorkSpaceFilterProxy>(workspace_.get());
    mainView_->setFilter(filterProxy_.get());

    trace("PU.9");
    // Takes the side panel form by reference, so setupSidePanel() must have run.
    combinedUI_ = new PostCorrectionSidePanel(*postCorrection_, *combinedForm_, this);
    connect(btnStrokeSave, &QToolButton::clicked, this, &PluginUI::my_btnStrokeSave_clicked);
    connect(btnStrokeLoad, &QToolButton::clicked, this, &PluginUI::my_btnStrokeLoad_clicked);
    connect(btnBatch, &QToolButton::clicked, this, &PluginUI::showBatch);
    setupAdjustmentsMenu();
    connect(filter_.get(), &Document::Filters::Pentimore::strokeVisibleChanged, btnShowStroke,
            &QToolButton::setChecked);
    // The signal connected above reports later changes only, so the starting state is read from
    // the filter once.
    btnShowStroke->setChecked(filter_->GetOption(3).toBool());
    connect(btnShowStroke, &QToolButton::clicked, this, &PluginUI::showStroke);
    connect(workspace_.get(), &Document::WorkSpace::WorkSpaceBusyChanged, this, &PluginUI::OnWorkSpaceBusyChanged);
    connect(workspace_.get(), &Document::WorkSpace::WorkSpaceChanges, this, &PluginUI::OnWorkSpaceChanges);
    refreshUndoRedoButtons();

    trace("PU.10");
    news_ = new GUI::NewsPanel(this, serviceTopPanel);
    rightButtonsLayout->addWidget(news_->button);
    trace("PU.11");
#ifdef ORVEX_PLUGIN_BUILD
    // This can throw, and C++ does not run ~PluginUI for a constructor that throws, so the
    // window's links have to be released before the exception leaves the constructor.
    readHostDocument();
    trace("PU.12");
#endif
    auto* app = qobject_cast<OrvexApplication*>(QCoreApplication::instance());
    const QString language = app ? app->currentInterfaceLanguage() : QString();
    // Set late, when the widgets that carry texts exist. With an OrvexApplication whose language
    // is "de" this passes "de"; with an empty language, or under another application object,
    // interfaceLanguage() decides.
    setLang(language.isEmpty() ? interfaceLanguage() : language);
    if (app)
        connect(app, &OrvexApplication::languageChanged, this, &PluginUI::setLang);
    applyStyleColors();
    trace("PU.99");
}

// The release happens in this body because the child widgets are still alive here. Qt deletes them
// in the base class destructor, after the window's own members are gone.
PluginUI::~PluginUI()
{
    trace("PU.!1");
    releaseWindow(true);
    trace("PU.!2");
}

// The view, the workspace and the filter let go of each other in this order, also when the
// plug-in build's constructor gives up.
void PluginUI::releaseWindow(bool keepLayout)
{
    // Cancelling first shortens the wait, which blocks the GUI thread. The queued finish handler
    // cannot run during it. In the plug-in build both thread pointers stay null and these blocks
    // are skipped.
    if (loadThread_ && loadThread_->isRunning()) {
        progress_->setCanceled();
        loadThread_->wait();
    }
    if (saveThread_ && saveThread_->isRunning()) {
        progress_->setCanceled();
        saveThread_->wait();
    }
    // A print panel still on show is closed through its own handler while the workspace and the
    // filter exist.
    if (printPanel_ && stackedParams->currentWidget() == printPanel_)
        my_PrintDlg_closed();
    // This has to come before the filter is dropped, since saveLayout() also stores the filter's
    // options. False leaves the stored layout as it was.
    if (keepLayout)
        saveLayout();
    // A crop in progress keeps its transaction open until its editor leaves the workspace: it is
    // given up first, or the wait would never end.
    if (cropEditor_ && workspace_->GetFilter().get() == static_cast<Document::WorkSpaceFilter*>(cropEditor_.get()))
        workspace_->SetFilter(Document::WorkSpaceFilter::ptr_t());
    waitWhileBusy();
    // The view lets go of the proxy before the workspace lets go of its filter, so the view no
    // longer reaches a workspace that is being emptied.
    mainView_->setFilter(nullptr);
    workspace_->SetFilter(Document::WorkSpaceFilter::ptr_t());
    disconnectView();
    mainView_->setNavigator(nullptr);
    NN::shutdown();
    // the list holds this window's actions and buttons
    shortcutList().clear();
    // Only the form's table of pointers is deleted here; the widgets it names belong to
    // combinedWidget_. The workspace and the filters go last, once the view has been detached from
    // them.
    combinedForm_.reset();
    workspace_.reset();
    cropEditor_.reset();
    filter_.reset();
}

void PluginUI::saveLayout()
{
    // Under any other application object nothing is written, neither the layout nor the filter's
    // options, although the constructor reads them in both cases.
    if (!qobject_cast<OrvexApplication*>(QCoreApplication::instance()))
        return;
    SettingsGroupRW settings = rootSettings();
    settings.setValue(QStringLiteral("geometry"), saveGeometry());
    settings.setValue(QStringLiteral("isExpress"), isExpress_);
    settings.setValue(QStringLiteral("Topbar/isExpanded"), topRollup->isExpanded());
    settings.setValue(QStringLiteral("boxNavgExpanded"), boxNavigator->isExpanded());
    filter_->SaveSettings(settings, true);
}

void PluginUI::setupTopBar(SettingsGroupRW& settings)
{
    Style::setButtonShape(serviceTopPanel, "TopBar");
    GUI::OrvexMainWindow::addDockWidget(GUI::DockArea::Top, topRollup);
    for (QFrame* line : {line_2, lineHistory, lineMiddle_1, topLine})
        Style::makePlainLine(line, true);
    GUI::OrvexMainWindow::addDockWidget(GUI::DockArea::Top, topLine);

    // Without stored values the bar starts locked and expanded. Of these two settings saveLayout()
    // writes back only the expanded state.
    const bool locked = settings.value(QStringLiteral("Topbar/LockPanel"), true).toBool();
    const bool expanded = settings.value(QStringLiteral("Topbar/isExpanded"), true).toBool();
    topRollup->setArea(GUI::DockArea::Top);
    topRollup->setExternalButtons(btnTopbarMini, btnTopbarMaxi);
    topRollup->setWidget(serviceTopPanel);
    setTopBarUnlocked(!locked);
    // A locked bar shows no roll buttons, so it must not start rolled up. Locked with a stored
    // false gives true; unlocked with a stored false gives false and the bar starts rolled up.
    topRollup->setExpanded(locked ? true : expanded);
}

// Unlocked, the bar's roll buttons show and it may be rolled up; locking a rolled-up bar expands it.
void PluginUI::setTopBarUnlocked(bool unlocked)
{
    topRollup->setButtonVisible(unlocked);
}

// Builds the side panel from its form and places the filter's own panel inside it. The widget
// stays hidden at this point, and a filter without a panel leaves the form's place for it empty.
void PluginUI::setupSidePanel()
{
    combinedForm_ = std::make_unique<Ui::pentimoreCombinedUI>();
    combinedWidget_ = new QWidget(this);
    combinedForm_->setupUi(combinedWidget_);
    combinedWidget_->hide();
    QWidget* panel = filter_->GetPanelUI();
    if (panel)
        combinedForm_->pentimoreWidget->layout()->addWidget(panel);
    Style::setButtonShape(combinedForm_->tabWidget, "BorderNone");
    // Adding the group to the main layout changes its parent, so it leaves the filter's panel and
    // is no longer found by searching there. Without such a group the panel stays whole.
    if (panel)
        if (auto* group = panel->findChild<QGroupBox*>(QStringLiteral("grpToolsOption")))
            combinedForm_->mainLayout->addWidget(group);
}

void PluginUI::setupToolPalette()
{
    // The pointer is kept even if the widget is not a GUI::ToolPalette; in that case it is neither
    // adjusted nor docked, and users of toolPalette_ have to cast and check as done here.
    toolPalette_ = filter_->GetToolPalette();
    auto* palette = qobject_cast<GUI::ToolPalette*>(toolPalette_);
    if (!palette)
        return;
    palette->setMovable(false);
    for (QToolButton* b : palette->findChildren<QToolButton*>())
        b->setMinimumSize(25, 25);
    GUI::OrvexMainWindow::addDockWidget(GUI::DockArea::Left, palette);
}

// Rebuilds the window's shortcut list. An entry stands for an action with its button, for a slot
// of this window, or for a button alone; the keys are applied in one go once the list is complete.
void PluginUI::setupShortcuts()
{
    ShortcutList& list = shortcutList();
    // The list lives outside the window, so old entries are removed first; otherwise a second
    // setup would add them twice.
    list.clear();
    list.append(ShortcutEntry::fromAction(actions_->helpAction(), btnHelp, "Help"));
    list.append(ShortcutEntry::fromAction(actions_->aboutAction(), btnInfo, "About"));
    list.append(ShortcutEntry::fromAction(actions_->runAction(), btnRun, "Run"));
#ifdef ORVEX_PLUGIN_BUILD
    list.append(ShortcutEntry::fromAction(actions_->applyAction(), btnOK, "Save Image"));
#else
    list.append(ShortcutEntry::fromAction(actions_->openAction(), btnFileLoad, "Open Image"));
    list.append(ShortcutEntry::fromAction(actions_->saveAction(), btnFileSave, "Save Image"));
    list.append(ShortcutEntry::fromAction(actions_->printAction(), btnPrint, "Print Image"));
#endif
    ShortcutEntry in;
    in.name = "Zoom In";
    // On many keyboards plus is the shifted equals key, so both are listed and zooming in works
    // without Shift. Zoom Out pairs minus with underscore in the same way.
    in.keys = {QKeySequence(Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::Key_Equal),
               QKeySequence(Qt::CTRL | Qt::Key_Equal)};
    in.defaultKeys = in.keys;
    in.receiver = this;
    in.slot = SLOT(zoomIn());
    list.append(in);
    ShortcutEntry out;
    out.name = "Zoom Out";
    out.keys = {QKeySequence(Qt::Key_Minus), QKeySequence(Qt::CTRL | Qt::Key_Minus),
                QKeySequence(Qt::Key_Underscore), QKeySequence(Qt::CTRL | Qt::Key_Underscore)};
    out.defaultKeys = out.keys;
    out.receiver = this;
    out.slot = SLOT(zoomOut());
    list.append(out);
    // These entries carry only a target button and keys, with no action and no slot: the work
    // hangs on the clicked() connections made in the constructor.
    for (const auto& [button, name, key] :
         {std::tuple<QToolButton*, const char*, int>{btnUndo, "Undo", Qt::CTRL | Qt::Key_Z},
          std::tuple<QToolButton*, const char*, int>{btnRedo, "Redo", Qt::CTRL | Qt::Key_Y}}) {
        ShortcutEntry e;
        e.target = button;
        e.name = name;
        e.keys = {QKeySequence(key)};
        e.defaultKeys = e.keys;
        list.append(e);
    }
    ShortcutEntry effects;
    effects.name = "Layer Effects";
    effects.keys = {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)};
    effects.defaultKeys = effects.keys;
    effects.receiver = this;
    effects.slot = SLOT(showLayerEffects());
    list.append(effects);
    static const struct
    {
        int id;
        const char* name;
        int key;
    } toolKeys[] = {{1, "Selection", Qt::Key_B},   {3, "Eraser", Qt::Key_E},  {7, "LocalRun", Qt::Key_L},
                    {11, "CloneStamp", Qt::Key_S}, {12, "Morvane", Qt::Key_H}, {14, "Zoom", Qt::Key_Z},
                    {9, "SpotRemove", Qt::Key_O}};
    // Tools the filter does not offer are left out of the list. For id 3 the action gets the plain
    // key E, which does not clash with Ctrl+Shift+E of the layer effects.
    for (const auto& k : toolKeys)
        if (Document::Filters::ToolEntry* e = filter_->toolEntryById(k.id))
            if (e->action) {
                // The key is put on the action first, because fromAction() is handed no key of its
                // own. Passing the action as its own target is the mark by which
                // holdKeysToControls() recognises a palette tool.
                e->action->setShortcut(QKeySequence(k.key));
                list.append(ShortcutEntry::fromAction(e->action, e->action, k.name));
            }
    list.applyShortcuts(this);
    // Must follow applyShortcuts(): it reads the action of the layer effects entry, which the code
    // above leaves unset.
    holdKeysToControls();
}

// The keys of the tools and of the layer effects act anywhere in the window, also while the
// palette or the top bar is off: their actions are off with those controls. The window's commands
// (Open, Save, Print, Run, Help) keep their keys: they wait for the work under way or ask first.
void PluginUI::holdKeysToControls()
{
    QActionGroup* held = nullptr;
    for (const ShortcutEntry& entry : shortcutList().entries()) {
        if (!entry.action || entry.action != entry.target)
            continue; // the palette's tools are the entries of their own actions
        // Disabling a group disables its actions, so a group is bound once and not per tool. With
        // tools in groups g, g, none, g, the first binds g, the second is skipped, the third is
        // bound alone and the fourth is skipped, as held is still g. This relies on the tools of
        // one group not being mixed with those of another.
        QActionGroup* tools = entry.action->actionGroup();
        if (!tools)
            EnabledFollower::follow(toolPalette_, entry.action);
        else if (tools != held)
            EnabledFollower::follow(toolPalette_, held = tools);
    }
    if (ShortcutEntry* effects = shortcutList().find("Layer Effects"))
        EnabledFollower::follow(serviceTopPanel, effects->action);
}

// The button shows the action; the action takes the button's icon and tips.
void PluginUI::bindButtonAction(QAction* action, QToolButton* button, const char* slot)
{
    // Icon and tips are copied before setDefaultAction(), which makes the button take over the
    // action's properties; done later, the button would already have lost its own. A button
    // without an icon leaves the action's icon alone.
    if (!button->icon().isNull())
        action->setIcon(button->icon());
    action->setToolTip(button->toolTip());
    action->setStatusTip(button->statusTip());
    button->setDefaultAction(action);
    // The slot is a SLOT() string that Qt looks up by name at run time, so a renamed slot shows up
    // as a warning in the log and not as a compile error.
    if (slot)
        connect(action, SIGNAL(triggered()), this, slot);
}

// ---- The view of the composite

// The filter proxy shows the scene graph's view pyramid in the window and the navigator; the
// graph keeps it up to date.
void PluginUI::connectView()
{
    // Dropping the old connections first lets this be called again for a new document without each
    // resize or zoom being traced twice. Without a document the view stays disconnected.
    disconnectView();
    if (!workspace_->GetDocument())
        return;
    filterProxy_->showComposite(nullptr);
    // Queued by name, so the fit runs after the current call has returned to the event loop.
    if (mainNavigator_->viewport())
        QMetaObject::invokeMethod(mainNavigator_, "OnFitImage", Qt::QueuedConnection);
    connect(mainView_, &DataView::ImageWindow::ViewportSized, this, &PluginUI::traceShownImage, Qt::QueuedConnection);
    connect(mainView_, &DataView::ImageWindow::ImageZoomed, this, &PluginUI::traceShownImage, Qt::QueuedConnection);
}

// Returns a reference to composite_, which the next call overwrites, so a caller that needs the
// image longer has to keep its own. Without a document the plane is empty.
const DataStorage::PixelPlane& PluginUI::currentComposite()
{
    // Cleared first, so an early return cannot hand out the image of an earlier document.
    composite_ = DataStorage::PixelPlane();
    const Document::DocumentData::ptr_t& doc = workspace_->GetDocument();
    if (!doc)
        return composite_;
    // What is saved and printed is what the screen shows: the scene graph's composite holds the
    // adjustment layers (the post-corrections), which the direct compositor leaves out.
    Document::Detail::ISceneGraph* graph = workspace_->GetSceneGraph();
    if (graph && graph->ViewPyramid() && graph->OverlayState() == 1) {
        const DataStorage::PixelPlane& plane = graph->CompositePlane(2);
        // The graph's plane is taken only at the document's exact size. If a 4000 by 3000 document
        // meets a plane of another size, the code falls through to compositing the document on its
        // own.
        if (plane.size() == doc->GetSize()) {
            composite_ = plane;
            return composite_;
        }
    }
    // The view shows a layer mask, a channel or the selection (or nothing of the document's size
    // yet): the document is composited on its own, adjustments and effects included.
    composite_ = Document::WorkSpace::CompositeAlone(doc);
    return composite_;
}

// Maps two opposite image corners into the viewport, moves the result to screen coordinates and
// cuts it to the visible part. It is empty as long as the document, the viewport or the GPU widget
// is missing.
QRect PluginUI::shownImageRect() const
{
    const Document::DocumentData::ptr_t& doc = workspace_->GetDocument();
    GPU::FastViewport* v = mainView_->mainViewport();
    if (!doc || !v || !mainView_->gpuWidget())
        return QRect();
    const ISize size = doc->GetSize();
    const DPoint a = mainView_->imageToViewport(DPoint(0, 0));
    const DPoint b = mainView_->imageToViewport(DPoint(size.width, size.height));
    const IRect& area = v->area();
    const QPoint topLeft = mainView_->gpuWidget()->mapToGlobal(
        QPoint(int(std::lround(a.x)) + area.left, int(std::lround(a.y)) + area.top));
    // The size comes from the distance between the mapped corners, so it includes the zoom. With
    // the widget at the screen's origin, corners at (20.4, 10) and (520.4, 410) give 500 by 400 at
    // (20, 10); a viewport area of 400 by 300 from (0, 0) cuts that to 380 by 290.
    const QRect shown(topLeft, QSize(int(std::lround(b.x - a.x)), int(std::lround(b.y - a.y))));
    // the part inside the viewport
    const QRect visible(mainView_->gpuWidget()->mapToGlobal(QPoint(area.left, area.top)),
                        QSize(area.right - area.left, area.bottom - area.top));
    return shown.intersected(visible);
}

void PluginUI::traceShownImage()
{
    // An image moved wholly out of the viewport gives an empty rectangle, as a missing document
    // does, and then nothing is logged.
    const QRect r = shownImageRect();
    if (!r.isEmpty())
        qWarning("PUI.view %d %d %d %d\n", r.x(), r.y(), r.width(), r.height());
}

// Undoes exactly the two connections made by connectView(), so the pairs must be kept alike.
// Disconnecting what is not connected has no effect, which lets connectView() and releaseWindow()
// call this without checking.
void PluginUI::disconnectView()
{
    disconnect(mainView_, &DataView::ImageWindow::ViewportSized, this, &PluginUI::traceShownImage);
    disconnect(mainView_, &DataView::ImageWindow::ImageZoomed, this, &PluginUI::traceShownImage);
}

} // namespace Orvex
