// The retouching filter's tools: the palette entries and their option values, tool switching, the
// slots that turn the line and point tools' signals into jobs, and the link to the image window.

#include "filters/retouch/Pentimore.h"
#include "filters/FilterResources.h"

#include "document/workspace/WorkSpace.h"
#include "gpu/viewport/FastViewport.h"
#include "gui/docks/OrvexMessageBox.h"
#include "gui/docks/ToolPalette.h"
#include "gui/styles/StyleIcons.h"
#include "gui/widgets/OrvexParam.h"
#include "gui/widgets/PowerParam.h"
#include "restore/shared/RetouchToolOptions.h"
#include "storage/ChannelType.h"
#include "storage/DataChannel.h"
#include "storage/ChannelId.h"
#include "storage/PixelFormat.h"
#include "storage/QtImage.h"
#include "view/ImageWindow.h"

#include <QAction>
#include <QBitmap>
#include <QImage>
#include <QPainter>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace Orvex::Document::Filters {

using DataStorage::PixelPlane;

namespace {

// The tool saved while a job runs: process-wide, at most one filter is interactive at a time.
DataView::AbstractTool* g_savedTool = nullptr;

// The translation context depends on who owns the text. Entries with toolContext take both label
// and hint from "PentimoreTools"; the others split them, so the hand entry finds "Hand Tool" under
// "UndoRedo" and "HandTool_HINT" under "DocumentTools". QCoreApplication::translate returns the
// key itself when no translation exists, so a missing hint shows up as its raw key.
QString trTools(const ToolEntry& e, bool hint)
{
    const char* context = e.toolContext ? "PentimoreTools" : (hint ? "DocumentTools" : "UndoRedo");
    return QCoreApplication::translate(context, (hint ? e.hintKey : e.text).toUtf8().constData());
}

// Builds one option with its current value equal to its default. A range of 0 to 0 is what options
// without a numeric range pass, such as check boxes and the erase combo. The companion is the
// widget that represents the option in the options box; it differs from the control where a
// container is shown instead, as widgetFlip is for both flip boxes.
ToolOption opt(QWidget* widget, const QVariant& value, int minimum = 0, int maximum = 0, int knee = 0,
               QWidget* companion = nullptr)
{
    ToolOption o;
    o.widget = widget;
    o.companion = companion ? companion : widget;
    o.defaultValue = o.currentValue = value;
    o.minimum = minimum;
    o.maximum = maximum;
    o.knee = knee;
    return o;
}

// Takes default and limits from one shared range constant; the knee stays 0 and the control is its
// own companion.
ToolOption opt(QWidget* widget, const ToolOptionRange& range)
{
    return opt(widget, range.value, range.minimum, range.maximum);
}

// Reads the value stored in the entry, not the widget. The fallback applies when the entry has no
// such option, which lets ApplyToolOptions ask every pen entry for the same names and get a
// neutral value where a tool lacks the setting.
int intOf(const ToolEntry& e, const char* name, int fallback)
{
    const ToolOption* o = e.option(QLatin1String(name));
    return o ? o->currentValue.toInt() : fallback;
}

bool boolOf(const ToolEntry& e, const char* name, bool fallback)
{
    const ToolOption* o = e.option(QLatin1String(name));
    return o ? o->currentValue.toBool() : fallback;
}

// Mirrors every 8-bit channel of the plane: bit 0 left to right, bit 1 top to bottom.
void flipPlane(PixelPlane& plane, int mode)
{
    // Each target pixel fetches its mirrored source. With w = 4 and mode 1, column 0 reads column
    // 4 - 1 - 0 = 3; mode 3 mirrors both axes, which amounts to a half turn. Both buffers are
    // packed, with a row stride of exactly w bytes.
    const int w = plane.width(), h = plane.height();
    std::vector<uint8_t> a(size_t(w) * size_t(h)), b(a.size());
    for (DataStorage::ChannelIdIterator it(plane.channelMask(~0u)); !it.atEnd(); ++it) {
        DataStorage::DataChannel* c = plane.channelRW(*it);
        // Wider channels would not fit the one-byte-per-pixel buffers, so they are passed over and
        // keep their orientation.
        if (!c || c->elementSize() != 1)
            continue;
        DataStorage::getData(*c, plane.rect(), a.data(), unsigned(w));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                b[size_t(y) * size_t(w) + size_t(x)] =
                    a[size_t((mode & 2) ? h - 1 - y : y) * size_t(w) + size_t((mode & 1) ? w - 1 - x : x)];
        // The result comes from the second buffer because mirroring in place would overwrite
        // pixels that the other half of the row or column still has to read.
        DataStorage::setData(*c, plane.rect(), b.data(), unsigned(w));
    }
}

} // namespace

// The base class runs first, and only then is GetImageWindow() asked for the window that
// attachWindow stores. Detaching goes the other way round: this class lets go of the window before
// the base class does.
void Pentimore::OnAttachImageWindow()
{
    ThreadFilterUI::OnAttachImageWindow();
    attachWindow(GetImageWindow());
}

void Pentimore::OnDetachImageWindow()
{
    detachWindow();
    ThreadFilterUI::OnDetachImageWindow();
}

// Builds the panel once and hands back the same widget on later calls. setupUi creates the
// controls that form_ points to, so it has to run before buildToolTable, which copies those
// pointers into the option lists.
QWidget* Pentimore::CreatePanel()
{
    if (panel_)
        return panel_;
    panel_ = new QWidget();
    form_.setupUi(panel_);
    Ui::PentimoreUIClass& f = form_;
    f.grpToolsOption->hide();
    f.comboStyleMode->clear();
    const char* algorithms[3] = {"AI Content-Aware", "General Processing", "Small Details"};
    // The item data repeats the row number, and the row is also the algorithm value:
    // setCurrentIndex(algorithm_) below relies on that order.
    for (int i = 0; i < 3; ++i)
        f.comboStyleMode->addItem(QCoreApplication::translate("Pentimore", algorithms[i]), i);
    f.comboStyleMode->setCurrentIndex(algorithm_);
    showEngineAvailability();
    f.comboEraseMode->clear();
    f.comboEraseMode->addItem(QCoreApplication::translate("Pentimore", "erase all lines"), 0);
    // Row and data differ here on purpose of the lookup: row 1 carries 2 and row 2 carries 1.
    // Readers must use currentData(), as ApplyToolOptions and OnToolValueChanged do, because the
    // data decides which of protectRed and protectBlue is set.
    f.comboEraseMode->addItem(QCoreApplication::translate("Pentimore", "erase only selection area"), 2);
    f.comboEraseMode->addItem(QCoreApplication::translate("Pentimore", "erase only exclusion area"), 1);
    f.comboEraseMode->setWindowTitle(f.labelEraseMode->text());
    f.toolsSubtract->setChecked(false);
    f.toolsExpansion->setRange(0, 20);
    f.toolsExpansion->setValue(1);

    // The signals are connected after the initial values above are set, so filling the panel does
    // not run OnToolValueChanged. All these controls share that one slot, which tells them apart
    // by object name; a new control needs both a connection here and a branch there.
    for (GUI::PowerParam* w : {f.toolsPenSize})
        connect(w, &GUI::PowerParam::valueChanged, this, &Pentimore::OnToolValueChanged);
    for (GUI::OrvexParam* w : {f.toolsHardness, f.toolsOpacity, f.toolsAspect, f.toolsRotate, f.toolsPenScale,
                               f.toolsWandRange, f.toolsExpansion, f.toolsZoneSize, f.toolsPatchSize,
                               f.toolsSearchSize, f.toolsSpotSize})
        connect(w, qOverload<int>(&GUI::OrvexParam::valueChanged), this, &Pentimore::OnToolValueChanged);
    for (QCheckBox* w : {f.toolsEllipse, f.toolsUselast, f.toolsFlipH, f.toolsFlipV, f.toolsProtectRed,
                         f.toolsProtectBlue, f.toolsContiguous, f.toolsSubtract, f.toolsProduceLine,
                         f.toolsSpotEllipse})
        connect(w, &QCheckBox::toggled, this, &Pentimore::OnToolValueChanged);
    connect(f.comboEraseMode, qOverload<int>(&QComboBox::currentIndexChanged), this, &Pentimore::OnToolValueChanged);
    connect(f.toolDefaults, &QPushButton::clicked, this, &Pentimore::OnToolDefaults);
    Style::setShapeAndIcon(f.btnRun, "tools/run", "None", QSize(24, 24));
    // The run button reaches OnCalcResultSlot from here only when panelMode_ is 1; in other modes
    // this method leaves it unconnected.
    if (panelMode_ == 1)
        connect(f.btnRun, &QToolButton::clicked, this, &Pentimore::OnCalcResultSlot);
    wirePanelSettings();
    return panel_;
}

// Fills tools_ in palette order, and the order matters elsewhere: the first entry is the one
// checked at the start and the fallback after a refused crop, and GetToolPalette counts from the
// end to place the crop action. It needs the controls from CreatePanel, and cropTool_ must already
// be set if a crop action is wanted.
void Pentimore::buildToolTable()
{
    Ui::PentimoreUIClass& f = form_;
    auto entry = [&](const char* text, const char* icon, const char* hint, bool ctx, DataView::AbstractTool* tool,
                     int id, int stroke, int task, bool express, std::vector<ToolOption> options) {
        ToolEntry e;
        e.tool = tool;
        e.text = QLatin1String(text);
        e.hintKey = QLatin1String(hint);
        e.toolContext = ctx;
        e.id = id;
        e.strokeValue = stroke;
        e.taskKind = task;
        e.expressHidden = express;
        e.options = std::move(options);
        e.action = new QAction(Style::styleIcon(QLatin1String(icon)), QString(), this);
        e.action->setCheckable(true);
        e.action->setText(trTools(e, false));
        e.action->setStatusTip(trTools(e, true));
        e.action->setData(id);
        tools_.push_back(std::move(e));
    };
    // A separator is an entry too, with an action but no tool or options, so loops over tools_
    // have to test for it before using an entry as a tool.
    auto separator = [&](bool express) {
        ToolEntry e;
        e.action = new QAction(this);
        e.action->setSeparator(true);
        e.expressHidden = express;
        tools_.push_back(std::move(e));
    };
    // All pen entries share the one size control but start from their own value, for example 50
    // for the Selection Brush and 100 for the Clone Stamp. Each entry keeps its own current value,
    // so switching tools does not carry a size over.
    auto penSize = [&](int v) { return opt(f.toolsPenSize, v, 1, 1000, 100); };
    const bool P = true, U = false;
    entry("Selection Brush", "tools/smart_brush", "btnSelectionBrush_HINT", P, &penTool, 1, kStrokeSelection,
          eTaskStrokePen, false, {penSize(50), opt(f.toolsProtectBlue, false)});
    entry("Exclusion Tool", "tools/ns_shield", "btnExclusionTool_HINT", P, &penTool, 2, kStrokeExclusion,
          eTaskStrokePen, false, {penSize(50), opt(f.toolsProtectRed, true)});
    entry("Eraser", "tools/erase", "btnEraserTool_HINT", P, &penTool, 3, kStrokeUnmarked, eTaskStrokePen, false,
          {penSize(50), opt(f.comboEraseMode, 0, 0, 0, 0, f.toolsEraseMode)});
    // Runs ahead of the cursor files loaded below.
    ensureFilterResources();
    entry("Selection Bucket", "tools/paint_bucket", "btnSelectionBucket_HINT", P, &pointTool, 4, kStrokeSelection,
          eTaskBucket, false, {});
    // The cursor is set on the entry just appended, so this line has to follow its entry() call
    // directly, before anything else is pushed.
    tools_.back().cursor = DataStorage::loadCursorResource("paint_bucket_32x32.png", 14, 12);
    entry("Magic Wand", "tools/magic_wand", "btnMagicWand_HINT", P, &pointTool, 5, kStrokeSelection, eTaskMagicWand,
          false, {opt(f.toolsWandRange, 10, 0, 100), opt(f.toolsContiguous, true)});
    tools_.back().cursor = DataStorage::loadCursorResource("MagicWand_32x32.png", 15, 15);
    {
        // The wand in inverted colours over any background: its black pixels as the bitmap, an
        // empty mask.
        const QImage wand(QStringLiteral(":/cursors/MagicWand_32x32.png"));
        // If the picture cannot be loaded, the cursor assigned above stays in place.
        if (!wand.isNull()) {
            QBitmap bits(wand.size()), mask(wand.size());
            bits.fill(Qt::color0);
            mask.fill(Qt::color0);
            QPainter painter(&bits);
            painter.setPen(Qt::color1);
            for (int y = 0; y < wand.height(); ++y)
                for (int x = 0; x < wand.width(); ++x) {
                    const QRgb c = wand.pixel(x, y);
                    // A pixel counts when it is more than half opaque and darker than mid grey. An
                    // opaque white one has a grey value of 255 and is left out, so the light parts
                    // of the picture vanish from the bitmap.
                    if (qAlpha(c) > 127 && qGray(c) < 128)
                        painter.drawPoint(x, y);
                }
            // Painting has to end before the bitmap is copied into the cursor; a pixmap should not
            // be copied while a painter is still active on it.
            painter.end();
            tools_.back().cursor = QCursor(bits, mask, 15, 15);
        }
    }
    separator(true);
    entry("Linear Retouch", "tools/ns_linepen", "btnLinearRetouch_HINT", P, &lineTool, 6, 0, eTaskLine, true,
          {opt(f.toolsProduceLine, kLineGradientDefault), opt(f.toolsZoneSize, kLineZoneRange),
           opt(f.toolsSearchSize, kLineRadiusRange)});
    entry("Local Run", "tools/ns_locrun", "btnLocalRun_HINT", P, &pointTool, 7, 0, eTaskLocalRun, true, {});
    tools_.back().cursor = QCursor(Qt::CrossCursor);
    // Both flip boxes name widgetFlip as companion, so one container stands for the pair when the
    // options box decides what to show.
    entry("Patch Tool", "tools/ns_patch", "btnPatchTool_HINT", P, &patchTool, 8, 0, eTaskPatch, true,
          {opt(f.toolsPatchSize, kPatchSizeRange), opt(f.toolsFlipH, false, 0, 0, 0, f.widgetFlip),
           opt(f.toolsFlipV, false, 0, 0, 0, f.widgetFlip)});
    separator(true);
    entry("Spot Remover", "tools/spot_remover", "btnSpotRemover_HINT", P, &patchTool, 9, 0, eTaskSpot, false,
          {opt(f.toolsSpotSize, kSpotSizeRange), opt(f.toolsSpotEllipse, kSpotEllipseDefault)});
    entry("History Brush", "tools/history_brush", "HistoryBrush_HINT", U, &penTool, 10, 0, eTaskHistoryPen, false,
          {penSize(100), opt(f.toolsHardness, 80, 0, 100), opt(f.toolsOpacity, 100, 1, 100)});
    // The shape options common to the two source-based brushes. The Morvane Brush adds only a size
    // to them, so ApplyToolOptions gives it the fallback hardness and opacity of 100 percent.
    const std::vector<ToolOption> cloneShape = {
        opt(f.toolsAspect, 100, 1, 100), opt(f.toolsRotate, 0, -90, 90), opt(f.toolsEllipse, true),
        opt(f.toolsUselast, false), opt(f.toolsFlipH, false, 0, 0, 0, f.widgetFlip),
        opt(f.toolsFlipV, false, 0, 0, 0, f.widgetFlip), opt(f.toolsPenScale, 100, 20, 200)};
    std::vector<ToolOption> clone = {penSize(100), opt(f.toolsHardness, 50, 0, 100), opt(f.toolsOpacity, 100, 1, 100)};
    clone.insert(clone.end(), cloneShape.begin(), cloneShape.end());
    entry("Clone Stamp Tool", "tools/clone_stamp", "CloneStamp_HINT", U, &penTool, 11, 0, eTaskClonePen, true, clone);
    std::vector<ToolOption> morvane = {penSize(100)};
    morvane.insert(morvane.end(), cloneShape.begin(), cloneShape.end());
    entry("Morvane Brush", "tools/healing_stamp", "MorvaneBrush_HINT", U, &penTool, 12, 0, eTaskMorvanePen, true,
          morvane);
    separator(false);
    entry("Hand Tool", "tools/hand", "HandTool_HINT", U, &handTool, 13, 0, eTaskNone, false, {});
    entry("Zoom Tool", "tools/zoom", "ZoomTool_HINT", U, &zoomTool, 14, 0, eTaskNone, false, {});

    // Crop is an action without a ToolEntry. It therefore needs separate handling in the action
    // group, in retranslation, in the palette and in the switch slot, and currentToolEntry()
    // returns null while it is checked.
    if (cropTool_) {
        cropAction_ = new QAction(Style::styleIcon(QStringLiteral("tools/crop")), QString(), this);
        cropAction_->setCheckable(true);
        cropAction_->setToolTip(QCoreApplication::translate("UndoRedo", "Crop Tool"));
        cropAction_->setStatusTip(QCoreApplication::translate("DocumentTools", "CropTool_HINT"));
    }

    // One checked entry at a time, with or without a palette on screen.
    auto* group = new QActionGroup(this);
    group->setExclusive(true);
    for (ToolEntry& e : tools_)
        if (!e.action->isSeparator())
            group->addAction(e.action);
    if (cropAction_)
        group->addAction(cropAction_);
    // setChecked() emits toggled but not triggered, so this only marks the entry. The tool itself
    // is put on the window when attachWindow runs OnToolPaletteTriggered for the checked entry.
    tools_.front().action->setChecked(true);
    for (ToolEntry& e : tools_)
        if (e.expressHidden)
            e.action->setVisible(true);
    // The Exclusion Tool can be picked only under general processing; the exclusion overlay and
    // the protect and erase-mode controls follow the same condition.
    if (ToolEntry* exclusion = toolEntryById(2))
        exclusion->action->setEnabled(algorithm_ == AlgorithmGeneralProcessing);
    connect(&lineTool, &LineTool::drawed_off, this, &Pentimore::my_LineTool_drawed_off);
    // Point and patch tools share one slot, which relies on taskKind_ rather than on the sender to
    // know which tool is active.
    connect(&pointTool, &PointTool::pointSelected, this, &Pentimore::my_PointSelected);
    connect(&patchTool, &PatchTool::pointSelected, this, &Pentimore::my_PointSelected);
}

// Looks the texts up again from the keys kept in each entry, for use after a language change.
// Separators carry no text and are skipped.
void Pentimore::retranslateToolActions()
{
    for (ToolEntry& e : tools_)
        if (!e.isSeparator()) {
            e.action->setText(trTools(e, false));
            e.action->setStatusTip(trTools(e, true));
        }
    if (cropAction_) {
        cropAction_->setToolTip(QCoreApplication::translate("UndoRedo", "Crop Tool"));
        cropAction_->setStatusTip(QCoreApplication::translate("DocumentTools", "CropTool_HINT"));
    }
}

// Creates the palette on first request from the actions in tools_, so the table has to be built by
// then. Entries added later would not appear in an existing palette.
QWidget* Pentimore::GetToolPalette()
{
    if (!palette_) {
        palette_ = new GUI::ToolPalette("PentimoreToolPalette");
        for (ToolEntry& e : tools_)
            palette_->addAction(e.action);
        // The last three entries are a separator, the Hand Tool and the Zoom Tool. With 17 entries
        // the index is 14, the separator's own position, which puts crop at the end of the
        // retouching group. Changing the tail of the table means changing this 3.
        if (cropAction_)
            palette_->insertAction(int(tools_.size()) - 3, cropAction_);
        connect(palette_, &GUI::ToolPalette::actionTriggered, this, &Pentimore::OnToolPaletteTriggered);
    }
    return palette_;
}

// The checked action is the only record of the current tool. The result points into tools_ and is
// null when nothing is checked or when crop is.
ToolEntry* Pentimore::currentToolEntry()
{
    for (ToolEntry& e : tools_)
        if (e.action && !e.isSeparator() && e.action->isChecked())
            return &e;
    return nullptr;
}

ToolEntry* Pentimore::toolEntryById(int id)
{
    for (ToolEntry& e : tools_)
        if (!e.isSeparator() && e.id == id)
            return &e;
    return nullptr;
}

// True for the pen and patch tools, which covers every brush as well as the Patch Tool and the
// Spot Remover.
bool Pentimore::currentToolHasSize()
{
    const ToolEntry* e = currentToolEntry();
    return e && (e->tool == &penTool || e->tool == &patchTool);
}

// Pushes the checked entry's stored values into the tool object and the fields that jobs read.
// Since one penTool serves all brushes, every pen setting is written each time: a brush without an
// option gets the neutral fallback instead of what the previous brush left behind.
void Pentimore::ApplyToolOptions()
{
    const ToolEntry* e = currentToolEntry();
    if (!e)
        return;
    if (e->tool == &penTool) {
        penTool.setSize(intOf(*e, "toolsPenSize", penTool.size));
        penTool.hardness = float(intOf(*e, "toolsHardness", 100)) / 100.0f;
        penTool.updateOutline();
        penTool.setAspect(intOf(*e, "toolsAspect", 100));
        penTool.setAngle(intOf(*e, "toolsRotate", 0));
        penTool.ellipse = boolOf(*e, "toolsEllipse", true);
        penTool.setEllipse(penTool.ellipse);
        strength = float(intOf(*e, "toolsOpacity", 100)) / 100.0f;
        protectRed = boolOf(*e, "toolsProtectRed", false);
        protectBlue = boolOf(*e, "toolsProtectBlue", false);
        // For the Eraser, this replaces the two flags just read. Data 1, erasing only the
        // exclusion area, protects red; data 2, erasing only the selection area, protects blue;
        // data 0 protects neither.
        if (e->findOption(QStringLiteral("comboEraseMode")) >= 0) {
            const int d = form_.comboEraseMode->currentData().toInt();
            protectRed = d == 1;
            protectBlue = d == 2;
        }
        useLastOffset = boolOf(*e, "toolsUselast", false);
        // Cleared first so that a brush without flip options does not inherit the last one's
        // flips. Bit 0 is horizontal and bit 1 vertical, the same coding flipPlane uses.
        flipFlags = 0;
        if (e->findOption(QStringLiteral("widgetFlip")) >= 0)
            flipFlags = (boolOf(*e, "toolsFlipH", false) ? 1 : 0) | (boolOf(*e, "toolsFlipV", false) ? 2 : 0);
        cloneScale = float(intOf(*e, "toolsPenScale", 100)) / 100.0f;
        // These copies are taken from the tool after its setters have run, so the filter's fields
        // match what the tool actually holds.
        penSize = penTool.size;
        penHardness = penTool.hardness;
        penAspect = penTool.aspect;
        penAngle = penTool.angle;
        penEllipse = penTool.ellipse;
    } else if (e->tool == &pointTool) {
        pointTool.setCursorShape(e->cursor);
    } else if (e->tool == &patchTool) {
        const bool circular = boolOf(*e, "toolsSpotEllipse", false);
        // The Spot Remover stores a diameter and the Patch Tool a radius. A radius of 7 becomes 2
        // * 7 + 1 = 15, an odd size with a centre pixel. If neither option exists, d stays 0 and
        // the tool keeps its shape.
        int d = intOf(*e, "toolsSpotSize", 0);
        if (e->findOption(QStringLiteral("toolsPatchSize")) >= 0)
            d = 2 * intOf(*e, "toolsPatchSize", 0) + 1;
        if (d > 0)
            patchTool.setShape(circular, d);
    }
}

// Switches to the tool of the given action: it ends the current stroke, stops the job, loads the
// entry's values into the shared controls, then configures the tool and installs it. It also
// serves as a plain refresh, since attachWindow calls it for the entry that is already checked.
void Pentimore::OnToolPaletteTriggered(QAction* action)
{
    if (!action)
        return;
    // The switch waits for the running job, which waits for the report being answered.
    if (deferPastReport([this, later = QPointer<QAction>(action)] {
            // The QPointer turns null if the action is deleted before the deferred call comes, and
            // the switch is then dropped.
            if (later)
                OnToolPaletteTriggered(later);
        }))
        return;
    // A key that switches tools while the button is down: the stroke ends as its own step, under
    // its own task, before the next tool's jobs can join its transaction.
    penTool.finishStroke();
    // An action that arrives unchecked means no tool: the window loses its tool and the options
    // are hidden, while strokeValue_ and taskKind_ keep their last values.
    if (!action->isChecked()) {
        if (window_)
            window_->setTool(nullptr);
        form_.grpToolsOption->hide();
        return;
    }
    if (cropAction_ && action == cropAction_) {
        StopJob();
        if (GetWorkSpace()) {
            // Starts at 1 so that only a map reported as uniformly 0, meaning no strokes, passes
            // the test. In that case crop begins without a question, as there is nothing to lose.
            uint8_t v = 1;
            if (strokeMap_.isUniformAll(&v) && v == 0) {
                emit CropToolClicked();
                return;
            }
            const int answer = GUI::OrvexMessageBox::question(
                window_, QStringLiteral("Pentimore"),
                QCoreApplication::translate("Pentimore", "All strokes data will be lost when crop is applied. Continue?"));
            if (answer == QDialogButtonBox::Yes) {
                emit CropToolClicked();
                return;
            }
        }
        // Reached when the user declines or there is no workspace. Checking the first entry
        // unchecks crop through the exclusive group, and the code below then activates that entry
        // like a normal switch.
        tools_.front().action->setChecked(true);
        action = tools_.front().action;
    }
    ToolEntry* entry = nullptr;
    for (ToolEntry& e : tools_)
        if (e.action == action && !e.isSeparator())
            entry = &e;
    if (!entry)
        return;
    StopJob();
    form_.grpToolsOption->hide();
    if (!entry->options.empty()) {
        // Ranges go in before values because the controls are shared between tools: a value
        // written under another tool's limits could be clamped.
        for (const ToolOption& o : entry->options)
            o.applyRange();
        entry->writeWidgets();
        for (QObject* child : form_.grpToolsOption->children()) {
            auto* w = qobject_cast<QWidget*>(child);
            if (!w || w == form_.toolDefaults)
                continue;
            // Visibility goes by the object names of the box's direct children, so an option
            // inside a container appears through its companion. The defaults button is left out of
            // this test.
            bool shown = entry->findOption(w->objectName()) >= 0;
            if ((w == form_.toolsProtectBlue || w == form_.toolsEraseMode) && algorithm_ != AlgorithmGeneralProcessing)
                shown = false;
            w->setVisible(shown);
        }
        if (showToolPanel)
            form_.grpToolsOption->show();
    }
    strokeValue_ = entry->strokeValue;
    taskKind_ = checkedTaskKind = entry->taskKind;
    qDebug("OnToolPaletteTriggered(%d)", entry->id);
    if (entry->tool == &penTool) {
        // The inner outline is for the two brushes that have a hardness option, History and Clone
        // Stamp. A source is needed by the Clone Stamp and the Morvane Brush.
        penTool.showInner = taskKind_ == eTaskHistoryPen || taskKind_ == eTaskClonePen;
        penTool.updateOutline();
        penTool.needsSource = taskKind_ == eTaskClonePen || taskKind_ == eTaskMorvanePen;
        setToolValueTexts(entry->id);
    }
    entry->writeWidgets();
    // A value from the settings outside the control's range: the entry keeps what the control
    // shows, which is also what the point and patch jobs read from it.
    entry->readWidgets();
    // Comes after readWidgets so the tool receives the values the controls accepted, and before
    // setTool so the window gets a tool whose size, shape or cursor is already set.
    ApplyToolOptions();
    if (window_)
        window_->setTool(entry->tool);
}

// Handles one changed control: it stores the value in the current entry, so it survives a tool
// switch, and updates the live tool or field at once. It identifies the control through sender(),
// so a direct call, outside a signal, does nothing.
void Pentimore::OnToolValueChanged()
{
    auto* w = qobject_cast<QWidget*>(sender());
    ToolEntry* e = currentToolEntry();
    if (!w || !e)
        return;
    const QString name = w->objectName();
    const int i = e->findOption(name);
    // A control that the current entry does not list is not stored, though the branches below
    // still apply it.
    if (i >= 0) {
        const QVariant v = readWidgetValue(w);
        if (v.isValid())
            e->options[size_t(i)].currentValue = v;
    }
    const QVariant v = readWidgetValue(w);
    const int value = v.toInt();
    const bool checked = v.toBool();
    if (name == QLatin1String("toolsPenSize")) {
        penTool.setSize(value);
        penSize = penTool.size;
    } else if (name == QLatin1String("toolsHardness")) {
        penTool.hardness = penHardness = float(value) / 100.0f;
        penTool.updateOutline();
    } else if (name == QLatin1String("toolsAspect")) {
        penTool.setAspect(value);
        penAspect = penTool.aspect;
    } else if (name == QLatin1String("toolsRotate")) {
        penTool.setAngle(value);
        penAngle = value;
    } else if (name == QLatin1String("toolsEllipse")) {
        penTool.ellipse = penEllipse = checked;
        penTool.setEllipse(checked);
    } else if (name == QLatin1String("toolsOpacity")) {
        strength = float(value) / 100.0f;
    } else if (name == QLatin1String("toolsPatchSize")) {
        // The control holds a radius, the tool a full width: 7 gives 15. This must agree with the
        // conversion in ApplyToolOptions and with the size picked in my_PointSelected.
        patchTool.size = 2 * value + 1;
        patchTool.updateOutline();
    } else if (name == QLatin1String("toolsSpotSize")) {
        patchTool.size = value;
        patchTool.updateOutline();
    } else if (name == QLatin1String("toolsSpotEllipse")) {
        patchTool.setShape(checked, -1);
    } else if (name == QLatin1String("toolsProtectRed")) {
        protectRed = checked;
    } else if (name == QLatin1String("toolsProtectBlue")) {
        protectBlue = checked;
    } else if (name == QLatin1String("comboEraseMode")) {
        const int d = form_.comboEraseMode->currentData().toInt();
        protectRed = d == 1;
        protectBlue = d == 2;
    } else if (name == QLatin1String("toolsUselast")) {
        useLastOffset = checked;
    } else if (name == QLatin1String("toolsFlipH")) {
        // Replaces only its own bit. With both flips on, the flags are 3; unticking horizontal
        // gives 3 & ~1 = 2, so vertical stays.
        flipFlags = (flipFlags & ~1) | (checked ? 1 : 0);
    } else if (name == QLatin1String("toolsFlipV")) {
        flipFlags = (flipFlags & ~2) | (checked ? 2 : 0);
    } else if (name == QLatin1String("toolsPenScale")) {
        cloneScale = float(value) / 100.0f;
    }
}

// Resets the stored values first, then shows them, then applies them to the tool. Only the current
// entry is affected; other tools keep their settings.
void Pentimore::OnToolDefaults()
{
    if (ToolEntry* e = currentToolEntry()) {
        e->resetToDefaults();
        e->writeWidgets();
        ApplyToolOptions();
    }
}

// Turns a finished line into a job. Fewer than two vertices do not make a line and are ignored.
// The vertices are copied and the options read from the panel before posting, and the event's
// point is the last vertex: a line from (10, 10) to (40, 10) reports (40, 10).
void Pentimore::my_LineTool_drawed_off()
{
    if (taskKind_ != eTaskLine || lineTool.vertices.size() < 2)
        return;
    toolOptions.gradient = form_.toolsProduceLine->isChecked();
    toolOptions.zone = form_.toolsZoneSize->value();
    toolOptions.radius = form_.toolsSearchSize->value();
    lineVertices = lineTool.vertices;
    PenEvent e;
    e.point = DPoint(lineVertices.back().x, lineVertices.back().y);
    PostJob(e);
}

// Converts a press or release into a job. The Patch Tool uses both: the press picks up pixels to
// preview, the release posts the job. The other tasks act on the press and ignore the release.
void Pentimore::my_PointSelected(QPoint point, bool pressed)
{
    const int k = taskKind_;
    auto storePatch = [&] {
        toolOptions.patchSize = form_.toolsPatchSize->value();
        toolOptions.flipHorizontal = form_.toolsFlipH->isChecked();
        toolOptions.flipVertical = form_.toolsFlipV->isChecked();
    };
    if (k == eTaskPatch && pressed) {
        storePatch();
        WorkSpace* ws = GetWorkSpace();
        const PixelPlane::ptr_t* plane = ws ? &ws->GetLayerPlane(activeLayerId()) : nullptr;
        if (!plane || !*plane)
            return;
        const int d = form_.toolsPatchSize->value();
        // The point is on the canvas; the plane is the layer's, which may be moved on it.
        const IPoint lp(point.x() - layerOffset_.x, point.y() - layerOffset_.y);
        // A square of radius d around the pressed pixel. The rectangle excludes its right and
        // bottom edges, hence the + 1: with d = 7 and x = 100 it spans 93 up to but not including
        // 108, which is 15 pixels.
        PixelPlane picked(DataStorage::PixelFormat::bgra8(), ISize(2 * d + 1, 2 * d + 1));
        picked.copyRect(**plane, IRect(lp.x - d, lp.y - d, lp.x + d + 1, lp.y + d + 1), IPoint(0, 0));
        const int flip = (form_.toolsFlipH->isChecked() ? 1 : 0) | (form_.toolsFlipV->isChecked() ? 2 : 0);
        if (flip)
            flipPlane(picked, flip);
        patchTool.setPatchImage(&picked);
        return;
    }
    if (k == eTaskPatch) {
        // On release the floating preview is removed before the job is posted.
        patchTool.setPatchImage(nullptr);
    } else {
        if (!pressed)
            return;
        // Stays 0, meaning no stroke, when the point lies outside the map. The map is in layer
        // coordinates: with the layer moved by (100, 50), canvas point (120, 80) reads pixel (20,
        // 30).
        uint8_t v = 0;
        const IPoint lp(point.x() - layerOffset_.x, point.y() - layerOffset_.y);
        if (lp.x >= 0 && lp.y >= 0 && lp.x < strokeMap_.width() && lp.y < strokeMap_.height())
            DataStorage::getData(strokeMap_, IRect(lp.x, lp.y, lp.x + 1, lp.y + 1), &v, 1);
        // Filling from a pixel that is already selected would add nothing, while a local run needs
        // a selected pixel to start from, so the two tests are opposites.
        if (k == eTaskBucket && v == kStrokeSelection)
            return;
        if (k == eTaskLocalRun && v != kStrokeSelection)
            return;
    }
    PenEvent e;
    // The event carries the canvas point, not the layer point used for the lookup above.
    e.point = DPoint(point.x(), point.y());
    switch (k) {
    case eTaskBucket:
        break;
    case eTaskLocalRun:
        // Stored engine values beyond the panel's ranges show clamped: the run takes what shows.
        OnFilterValueChanged();
        break;
    case eTaskMagicWand:
        // Four numbers told apart by position alone: range, contiguous, subtract, expansion. The
        // initial settings give "10;1;0;1", so the order cannot change without changing the reader
        // as well.
        e.data = QStringLiteral("%1;%2;%3;%4")
                     .arg(form_.toolsWandRange->value())
                     .arg(form_.toolsContiguous->isChecked() ? 1 : 0)
                     .arg(form_.toolsSubtract->isChecked() ? 1 : 0)
                     .arg(form_.toolsExpansion->value());
        break;
    case eTaskPatch:
        // Options are read again on release, so the job uses what the panel shows then. The
        // event's point is where the patch was dropped, and its data is where it was picked up.
        storePatch();
        e.data = QPoint(patchTool.pressPoint.x, patchTool.pressPoint.y);
        break;
    case eTaskSpot:
        toolOptions.spotSize = form_.toolsSpotSize->value();
        toolOptions.spotEllipse = form_.toolsSpotEllipse->isChecked();
        break;
    // Pen, line and view tasks have no point job, so nothing is posted.
    default:
        return;
    }
    PostJob(e);
}

// ---- Image window

void Pentimore::connectOverlays()
{
    GPU::FastViewport* v = window_ ? window_->mainViewport() : nullptr;
    if (!v)
        return;
    const DPoint offset(layerOffset_.x, layerOffset_.y);
    if (exclusionOverlay_->levelCount() > 0 && !v->IsConnected(exclusionOverlay_.get())) {
        v->connectSource(exclusionOverlay_.get(), offset, 1, 1.0f);
        v->setSourceVisible(exclusionOverlay_.get(), showStrokes && algorithm_ == AlgorithmGeneralProcessing, true);
    }
    if (selectionOverlay_->levelCount() > 0 && !v->IsConnected(selectionOverlay_.get())) {
        v->connectSource(selectionOverlay_.get(), offset, 2, float(strokeOpacity));
        v->setSourceVisible(selectionOverlay_.get(), showStrokes, true);
    }
}

void Pentimore::disconnectOverlays()
{
    GPU::FastViewport* v = window_ ? window_->mainViewport() : nullptr;
    if (!v)
        return;
    // Only overlays that are actually connected are disconnected, since connectOverlays may have
    // left an empty one out.
    for (DataStorage::DataPyramid* p : {exclusionOverlay_.get(), selectionOverlay_.get()})
        if (p && v->IsConnected(p))
            v->disconnectSource(p);
}

void Pentimore::attachWindow(DataView::ImageWindow* window)
{
    if (!window)
        return;
    window_ = window;
    connectOverlays();
    if (QWidget* w = viewportWidget())
        w->installEventFilter(this);
    // A tool chosen while there was no window could not be installed, so the switch is run again
    // for the checked entry now that window_ is set.
    if (ToolEntry* e = currentToolEntry())
        OnToolPaletteTriggered(e->action);
}

// Undoes attachWindow. window_ is cleared last because disconnectOverlays and setTool still go
// through it; a second call returns at once.
void Pentimore::detachWindow()
{
    if (!window_)
        return;
    deleteContextUI();
    if (QWidget* w = viewportWidget())
        w->removeEventFilter(this);
    disconnectOverlays();
    window_->setTool(nullptr);
    window_ = nullptr;
}

// The GUI thread's part of a long job's start and end: the window's progress source and tool.
void Pentimore::windowJobStarted(int mode)
{
    if (!window_)
        return;
    if (ProgressBar())
        window_->setProgressSource(ProgressBar(), 500);
    (void)mode;
    // The tool is remembered before it is taken off, so windowJobEnded can put it back. Starts and
    // ends have to alternate: a second start in between would save the already removed tool.
    g_savedTool = window_->currentTool();
    window_->setTool(nullptr);
}

void Pentimore::windowJobEnded()
{
    if (!window_)
        return;
    window_->setProgressSource(nullptr, 1000);
    // A null saved tool is passed on as it is, which leaves the window without a tool, just as it
    // was when the job started.
    window_->setTool(g_savedTool);
    g_savedTool = nullptr;
}

} // namespace Orvex::Document::Filters
