#include "app/PluginUI.h"

#include "app/OrvexApplication.h"
#include "app/PentimoreActionSet.h"
#include "app/ProductTexts.h"
#include "app/ShortcutList.h"
#include "document/jobs/EvalProgressBar.h"
#include "document/compositing/DocumentCompositor.h"
#include "document/scenegraph/SceneGraph.h"
#include "document/workspace/SceneGraph.h"
#include "foundation/RectRegion.h"
#include "formats/manager/FileFormatManager.h"
#include "gpu/viewport/FastViewport.h"
#include "gpu/widget/GPUWidget.h"
#include "gui/widgets/AskSaveChanges.h"
#include "view/ImageWindow.h"
#include "view/Navigator.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QStackedWidget>
#include <QStatusTipEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace Orvex {


namespace {

using Document::FileFormat::FileFormatManager;

SettingsGroupRW rootSettings()
{
    auto* app = qobject_cast<OrvexApplication*>(QCoreApplication::instance());
    return app ? app->settingsGroup(QString()) : SettingsGroupRW(nullptr, QString());
}

void trace(const char* text)
{
    qWarning("%s\n", text);
}

} // namespace

progressObject::~progressObject()
{
    trace("~progressObject() exec");
}

void FileLoadThread::run()
{
    result = formatManager->LoadDocument(path, documents, progress);
}

void FileSaveThread::run()
{
    result = formatManager->Save(options, progress);
}

PluginUI::PluginUI() : GUI::OrvexMainWindow(nullptr)
{
    Document::Detail::RegisterCompositingSceneGraph();
    workspace_ = Document::WorkSpace::ptr_t(new Document::WorkSpace(3, 1));
    actions_ = new TPentimoreActionSet(this);
    trace("PU.1");
    SettingsGroupRW settings = rootSettings();

    buildForm();
    setAcceptDrops(true);
    trace("PU.2");
    if (settings.contains(QStringLiteral("geometry")))
        restoreGeometry(settings.value(QStringLiteral("geometry")).toByteArray());
    else
        resize(1024, 720);

    workspace_->EnableThumbnails(false);
    trace("PU.3");
    filter_ = Document::Filters::Pentimore::ptr_t(new Document::Filters::Pentimore());
    filter_->SetToolMode(2);
    trace("PU.4");
    if (QWidget* panel = filter_->GetPanelUI())
        stackedParams_->addWidget(panel);
    toolPalette_ = filter_->GetToolPalette();
    if (toolPalette_) {
        for (QToolButton* b : toolPalette_->findChildren<QToolButton*>())
            b->setMinimumSize(25, 25);
        static_cast<QHBoxLayout*>(central_->findChild<QWidget*>(QStringLiteral("middleRow"))->layout())
            ->insertWidget(0, toolPalette_);
    }
    filter_->LoadSettings(settings, true);

    trace("PU.5-a");
    actions_->openAction()->setEnabled(true);
    actions_->saveAction()->setEnabled(false);
    actions_->printAction()->setEnabled(false);
    actions_->runAction()->setEnabled(false);
    for (QAction* a : {actions_->openAction(), actions_->saveAction(), actions_->runAction()})
        addAction(a);

    trace("PU.6");
    ShortcutList& shortcuts = shortcutList();
    shortcuts.append(ShortcutEntry::fromAction(actions_->runAction(), this, "Run"));
    shortcuts.append(ShortcutEntry::fromAction(actions_->openAction(), this, "Open Image"));
    shortcuts.append(ShortcutEntry::fromAction(actions_->saveAction(), this, "Save Image"));
    auto* undo = new QAction(this);
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    connect(undo, &QAction::triggered, this, &PluginUI::doUndo);
    auto* redo = new QAction(this);
    redo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y));
    connect(redo, &QAction::triggered, this, &PluginUI::doRedo);
    auto* in = new QAction(this);
    in->setShortcuts({QKeySequence(Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::Key_Equal),
                      QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    connect(in, &QAction::triggered, this, &PluginUI::zoomIn);
    auto* out = new QAction(this);
    out->setShortcuts({QKeySequence(Qt::Key_Minus), QKeySequence(Qt::CTRL | Qt::Key_Minus),
                       QKeySequence(Qt::Key_Underscore), QKeySequence(Qt::CTRL | Qt::Key_Underscore)});
    connect(out, &QAction::triggered, this, &PluginUI::zoomOut);
    for (QAction* a : {undo, redo, in, out}) {
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
    }
    // The palette's tool keys.
    static const struct
    {
        int id;
        int key;
    } toolKeys[] = {{1, Qt::Key_B}, {3, Qt::Key_E}, {7, Qt::Key_L}, {11, Qt::Key_S},
                    {12, Qt::Key_H}, {14, Qt::Key_Z}, {9, Qt::Key_O}};
    for (const auto& k : toolKeys)
        if (Document::Filters::ToolEntry* e = filter_->toolEntryById(k.id))
            if (e->action) {
                e->action->setShortcut(QKeySequence(k.key));
                e->action->setShortcutContext(Qt::WindowShortcut);
                addAction(e->action);
            }

    trace("PU.7");
    progress_ = new progressObject(this);
    progressBar_ = new Document::EvalProgressBar(progress_, mainView_);
    progressBar_->setCursor(Qt::ArrowCursor);
    progressBar_->hide();
    connect(progressBar_, &Document::EvalProgressBar::Canceled, progress_, &progressObject::setCanceled,
            Qt::DirectConnection);
    loadThread_ = new FileLoadThread(this);
    saveThread_ = new FileSaveThread(this);
    formatManager_ = new FileFormatManager(this);
    formatManager_->SetSilent(true);
    formatManager_->SetFormatFlags(8);
    connect(loadThread_, &QThread::finished, this, &PluginUI::loadFinishEvent, Qt::QueuedConnection);
    connect(saveThread_, &QThread::finished, this, &PluginUI::saveFinishEvent, Qt::QueuedConnection);

    trace("PU.8");
    mainView_->setNavigator(mainNavigator_);
    filterProxy_ = std::make_unique<DataView::WorkSpaceFilterProxy>(workspace_.get());
    mainView_->setFilter(filterProxy_.get());

    trace("PU.9");
    connect(filter_.get(), &Document::Filters::Pentimore::strokeVisibleChanged, btnShowStroke_,
            &QToolButton::setChecked);
    btnShowStroke_->setChecked(filter_->GetOption(3).toBool());
    connect(btnShowStroke_, &QToolButton::clicked, this, &PluginUI::showStroke);
    connect(workspace_.get(), &Document::WorkSpace::WorkSpaceBusyChanged, this, &PluginUI::OnWorkSpaceBusyChanged);
    connect(workspace_.get(), &Document::WorkSpace::WorkSpaceChanges, this, &PluginUI::OnWorkSpaceChanges);
    refreshUndoRedoButtons();
    updateTitle();
    trace("PU.99");
}

PluginUI::~PluginUI()
{
    trace("PU.!1");
    for (QThread* t : {static_cast<QThread*>(loadThread_), static_cast<QThread*>(saveThread_)})
        if (t->isRunning()) {
            progress_->setCanceled();
            t->wait();
        }
    if (qobject_cast<OrvexApplication*>(QCoreApplication::instance())) {
        SettingsGroupRW settings = rootSettings();
        settings.setValue(QStringLiteral("geometry"), saveGeometry());
        filter_->SaveSettings(settings, true);
    }
    waitWhileBusy();
    mainView_->setFilter(nullptr);
    workspace_->SetFilter(Document::WorkSpaceFilter::ptr_t());
    disconnectView();
    mainView_->setNavigator(nullptr);
    trace("PU.!2");
    workspace_.reset();
    filter_.reset();
}

QToolButton* PluginUI::topButton(const char* name, const QString& text, const QString& tip)
{
    auto* b = new QToolButton(serviceTopPanel_);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolTip(tip);
    b->setStatusTip(tip);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    serviceTopPanel_->layout()->addWidget(b);
    return b;
}

void PluginUI::bindButtonAction(QToolButton* button, QAction* action, const char* slot)
{
    action->setToolTip(button->toolTip());
    action->setStatusTip(button->statusTip());
    action->setText(button->text());
    button->setDefaultAction(action);
    if (slot)
        connect(action, SIGNAL(triggered()), this, slot);
}

void PluginUI::buildForm()
{
    central_ = new QWidget(this);
    central_->setObjectName(QStringLiteral("central_"));
    auto* column = new QVBoxLayout(central_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);

    serviceTopPanel_ = new QWidget(central_);
    serviceTopPanel_->setObjectName(QStringLiteral("serviceTopPanel"));
    auto* top = new QHBoxLayout(serviceTopPanel_);
    top->setContentsMargins(4, 2, 4, 2);
    bindButtonAction(topButton("btnFileLoad", tr("Open"), tr("Load image from file")), actions_->openAction(),
                     SLOT(my_btnFileLoad_clicked()));
    bindButtonAction(topButton("btnFileSave", tr("Save"), tr("Save result image into file")),
                     actions_->saveAction(), SLOT(my_btnFileSave_clicked()));
    btnShowStroke_ = topButton("btnShowStroke", tr("Strokes"), tr("Show / Hide selection"));
    btnShowStroke_->setCheckable(true);
    btnUndo_ = topButton("btnUndo", tr("Undo"), tr("Undo"));
    connect(btnUndo_, &QToolButton::clicked, this, &PluginUI::doUndo);
    btnRedo_ = topButton("btnRedo", tr("Redo"), tr("Redo"));
    connect(btnRedo_, &QToolButton::clicked, this, &PluginUI::doRedo);
    bindButtonAction(topButton("btnRun", tr("Run"), tr("Run")), actions_->runAction(), SLOT(runFilter()));
    top->addStretch(1);
    column->addWidget(serviceTopPanel_);

    auto* middle = new QWidget(central_);
    middle->setObjectName(QStringLiteral("middleRow"));
    auto* row = new QHBoxLayout(middle);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    mainView_ = new DataView::ImageWindow(middle);
    mainView_->setObjectName(QStringLiteral("mainView"));
    row->addWidget(mainView_, 1);

    auto* right = new QWidget(middle);
    right->setObjectName(QStringLiteral("rightColumn"));
    right->setFixedWidth(260);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(2, 2, 2, 2);
    mainNavigator_ = new DataView::Navigator(right);
    mainNavigator_->setObjectName(QStringLiteral("mainNavigator"));
    mainNavigator_->setMinimumHeight(160);
    rightLayout->addWidget(mainNavigator_);
    stackedParams_ = new QStackedWidget(right);
    stackedParams_->setObjectName(QStringLiteral("stackedParams"));
    rightLayout->addWidget(stackedParams_, 2);
    textInfo_ = new QLabel(right);
    textInfo_->setObjectName(QStringLiteral("PLtextInfo"));
    textInfo_->setWordWrap(true);
    textInfo_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    rightLayout->addWidget(textInfo_, 1);
    row->addWidget(right);
    column->addWidget(middle, 1);

    setCentralWidget(central_);
}

bool PluginUI::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::StatusTip:
        if (textInfo_)
            textInfo_->setText(static_cast<QStatusTipEvent*>(e)->tip());
        return true;
    case QEvent::FileOpen:
        openImage(static_cast<QFileOpenEvent*>(e)->file());
        return true;
    default:
        return GUI::OrvexMainWindow::event(e);
    }
}

void PluginUI::closeEvent(QCloseEvent* e)
{
    if (loadThread_->isRunning() || saveThread_->isRunning()) {
        progress_->setCanceled();
        loadThread_->wait();
        saveThread_->wait();
    }
    if (!confirmCloseDocument()) {
        e->ignore();
        return;
    }
    e->accept();
}

bool PluginUI::canOpenDropped(const QMimeData* data) const
{
    if (!data || !data->hasUrls() || data->urls().size() != 1)
        return false;
    const QUrl url = data->urls().front();
    return url.scheme() == QLatin1String("file") &&
           formatManager_->CanHandle(QFileInfo(url.toLocalFile()).suffix(), FileFormatManager::ModeLoad);
}

void PluginUI::dragEnterEvent(QDragEnterEvent* e)
{
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
    else
        e->ignore();
}

void PluginUI::dragMoveEvent(QDragMoveEvent* e)
{
    if (canOpenDropped(e->mimeData()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void PluginUI::dragLeaveEvent(QDragLeaveEvent* e)
{
    e->accept();
}

void PluginUI::dropEvent(QDropEvent* e)
{
    if (!canOpenDropped(e->mimeData())) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    openImage(e->mimeData()->urls().front().toLocalFile());
}

// ---- Commands

void PluginUI::zoomIn()
{
    if (workspace_->GetDocument())
        mainView_->SetImageZoom(mainView_->mainViewport()->zoomFactor() * 2.0);
}

void PluginUI::zoomOut()
{
    if (workspace_->GetDocument())
        mainView_->SetImageZoom(mainView_->mainViewport()->zoomFactor() / 2.0);
}

void PluginUI::zoomFitToView()
{
    mainView_->Fit2Viewport(false);
}

void PluginUI::zoomScaleToOne()
{
    mainView_->SetImageZoom(1.0);
}

void PluginUI::showStroke(bool isShow)
{
    filter_->SetOption(3, isShow);
}

bool PluginUI::canUndo()
{
    int node = 0, index = 0;
    return workspace_->GetDocument() && !workspace_->InTransaction() && workspace_->CanUndo(node, index);
}

bool PluginUI::canRedo()
{
    int node = 0, index = 0;
    return workspace_->GetDocument() && !workspace_->InTransaction() && workspace_->CanRedo(node, index);
}

void PluginUI::doUndo()
{
    waitWhileBusy();
    if (canUndo())
        workspace_->Undo();
    refreshUndoRedoButtons();
}

void PluginUI::doRedo()
{
    waitWhileBusy();
    if (canRedo())
        workspace_->Redo();
    refreshUndoRedoButtons();
}

void PluginUI::runFilter()
{
    if (workspace_->GetDocument() && workspace_->GetFilter().get() == filter_.get())
        filter_->OnCalcResult();
}

void PluginUI::refreshUndoRedoButtons()
{
    btnUndo_->setEnabled(canUndo());
    btnRedo_->setEnabled(canRedo());
}

void PluginUI::OnWorkSpaceBusyChanged()
{
    refreshUndoRedoButtons();
}

void PluginUI::OnWorkSpaceChanges(int changes)
{
    if (changes & (Document::Changes::UndoState | Document::Changes::UndoTree | Document::Changes::PositionMoved))
        refreshUndoRedoButtons();
    if (changes & Document::Changes::DocumentObject)
        updateTitle();
}

void PluginUI::waitWhileBusy()
{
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
    waitFor([this] { return workspace_->InTransaction(); });
    QThread::msleep(10);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    waitFor([this] { return workspace_->GetBusyState() != 0; });
}

bool PluginUI::confirmCloseDocument()
{
    if (!workspace_->GetDocument() || !workspace_->IsModified())
        return true;
    const QString name = QFileInfo(currentFilePath_).fileName();
    const int answer = GUI::askSaveChanges(this, name);
    if (answer == QMessageBox::Save) {
        saveImage();
        QCoreApplication::processEvents();
        while (saveThread_->isRunning() || saveBusy_) {
            QThread::msleep(50);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        return !progress_->IsCanceled();
    }
    if (answer == QMessageBox::Cancel)
        return false;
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
    switch (doc->GetSampleType()) {
    case -1: depth = QStringLiteral("8"); break;
    case -2: depth = QStringLiteral("16"); break;
    case -3: depth = QStringLiteral("32"); break;
    default: break;
    }
    setWindowTitle(QStringLiteral("%1 - %2 (%3/%4, %5x%6)")
                       .arg(productTitle(), QFileInfo(currentFilePath_).fileName(), model, depth)
                       .arg(doc->GetSize().width)
                       .arg(doc->GetSize().height));
}

void PluginUI::showMessage(const QString& text)
{
    QMessageBox::information(this, productTitle(), text, QMessageBox::Ok);
}

void PluginUI::setControlsBusy(bool busy)
{
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
    serviceTopPanel_->setEnabled(!busy);
    if (toolPalette_)
        toolPalette_->setEnabled(!busy && workspace_->GetFilter().get() == filter_.get());
    stackedParams_->setEnabled(!busy);
}

// ---- The view of the composite

// The filter proxy shows the scene graph's view pyramid in the window and the navigator; the
// graph keeps it up to date.
void PluginUI::connectView()
{
    disconnectView();
    if (!workspace_->GetDocument())
        return;
    filterProxy_->showComposite(nullptr);
    if (mainNavigator_->viewport())
        QMetaObject::invokeMethod(mainNavigator_, "OnFitImage", Qt::QueuedConnection);
    connect(mainView_, &DataView::ImageWindow::ViewportSized, this, &PluginUI::traceShownImage, Qt::QueuedConnection);
    connect(mainView_, &DataView::ImageWindow::ImageZoomed, this, &PluginUI::traceShownImage, Qt::QueuedConnection);
}

const DataStorage::PixelPlane& PluginUI::currentComposite()
{
    composite_ = DataStorage::PixelPlane();
    if (const Document::DocumentData::ptr_t& doc = workspace_->GetDocument())
        Document::Detail::CompositeDocument(*doc, composite_, nullptr);
    return composite_;
}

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
    const QRect shown(topLeft, QSize(int(std::lround(b.x - a.x)), int(std::lround(b.y - a.y))));
    // the part inside the viewport
    const QRect visible(mainView_->gpuWidget()->mapToGlobal(QPoint(area.left, area.top)),
                        QSize(area.right - area.left, area.bottom - area.top));
    return shown.intersected(visible);
}

void PluginUI::traceShownImage()
{
    const QRect r = shownImageRect();
    if (!r.isEmpty())
        qWarning("PUI.view %d %d %d %d\n", r.x(), r.y(), r.width(), r.height());
}

void PluginUI::disconnectView()
{
    disconnect(mainView_, &DataView::ImageWindow::ViewportSized, this, &PluginUI::traceShownImage);
    disconnect(mainView_, &DataView::ImageWindow::ImageZoomed, this, &PluginUI::traceShownImage);
}

} // namespace Orvex
