/*
 * Runs the editing cycle of the LUT dialog, from loading a record through live updates to
 * cancelling. init copies the record's LUT into editedLut_ and queues completeInit, which derives
 * the curves, histograms and polar grid once control is back in the event loop. Control handlers
 * then change curveRecords or the polar view, set curvesDirty_ or gridDirty_ and start a short
 * timer. OnDefferedUpdate rebuilds the dirty parts, puts a fresh copy into the caller's record and
 * signals it. The original table, revision and interpolation are kept aside, so that closing
 * without saving can put them back.
 */
#include "filters/adjustments/lutedit/Adj_LUTedit_UI.h"

#include "algorithms/pyramid/DataPyramid.h"
#include "filters/adjustments/lutedit/LutEditState.h"
#include "filters/adjustments/lutedit/LutPreviewThread.h"
#include "filters/adjustments/lutedit/PolarView.h"
#include "filters/adjustments/lutedit/ShowAdjustFilter.h"
#include "filters/adjustments/panels/Adj_CurvesUI.h"
#include "gui/colour/CurvesWidget.h"
#include "gui/colour/RangeGradientSlider.h"
#include "view/tools/EyeDropperTool.h"
#include "view/tools/MoveTool.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>

#include <cmath>

namespace Orvex::Document {

namespace {

// Bits 2, 3 and 4 (4 + 8 + 16 = 28), the channel numbers that the loops from 2 to 4 run over.
// Channel c belongs to LUT table c - 2.
constexpr uint32_t kRgb = 0x1Cu;

// A straight-line curve gets no entry in curveRecords when a LUT is loaded, and stays hidden
// unless its channel is the current one.
bool trivial(const Adjustment_Curves::sCurve& c)
{
    return c.isIdentity();
}

} // namespace

Adj_LUTedit_UI::Adj_LUTedit_UI(bool isNew, QWidget* parent) : QDialog(parent), isNew_(isNew)
{
    buildForm();
    installEventFilter(new ShowAdjustFilter(this));
    // Each start begins the 50 ms anew, so a slider drag with steps closer together than that
    // leads to one timeout after the last step.
    updateTimer.setInterval(50);
    updateTimer.setSingleShot(true);
    connectControls();
    prepareSampleView();
    {
        // The combo only takes over the view's value here; nothing has been edited, so its signal
        // is held back.
        const QSignalBlocker block(cboxGridSize_);
        cboxGridSize_->setCurrentIndex(cboxGridSize_->findData(polarView_->sectors()));
    }
}

Adj_LUTedit_UI::~Adj_LUTedit_UI()
{
    releaseSample();
}

// Maps a channel number to its curve in the widget, or -1 for a channel that has none.
int Adj_LUTedit_UI::curveIndexOf(int channel) const
{
    const auto it = curveOfChannel.find(channel);
    return it == curveOfChannel.end() ? -1 : it->second;
}

// Keeps the pointer to the record and writes to it during editing, so params must not be null and
// must outlive the dialog's use of it. plane may be null; the histograms are then made from
// whatever plane_ already holds.
void Adj_LUTedit_UI::init(LutParams* params, const DataStorage::PixelPlane* plane)
{
    params_ = params;
    if (plane)
        plane_ = *plane;
    QString name;
    if (isNew_) {
        name = QStringLiteral("Untitled.3dl");
        canSavePreset_ = true;
        btnRestore1D_->hide();
        btnRestore3D_->hide();
    } else {
        name = params->name;
        // A name such as ".Film" is shown as "Film" with saving disabled; exporting to a file does
        // not depend on this flag.
        canSavePreset_ = !name.startsWith(QLatin1Char('.'));
        if (!canSavePreset_)
            name = name.mid(1);
        btnSave_->setEnabled(canSavePreset_);
    }
    originalTrilinear_ = params->trilinear;
    originalRevision_ = params->reloadPending;
    // Only the pointer is shared. The table behind it stays unchanged, because edits go to
    // editedLut_ and publishing gives the record another object instead of writing into this one.
    originalLut_ = params->table;
    editedLut_ = std::make_shared<cLUT_1D3_3D>();
    previewLut_ = std::make_shared<cLUT_1D3_3D>();
    const QString title = QCoreApplication::translate("Adj_LUTedit_UIClass", "LUT Editor");
    setWindowTitle(title + QStringLiteral(" - ") +
                   (isNew_ ? QCoreApplication::translate("Adj_LUTedit_UIClass", "Creating") : name));
    lineFName_->setText(name);
    lineFName_->setReadOnly(!isNew_);
    if (isNew_ || !originalLut_) {
        lineTitle_->clear();
        textComment_->clear();
        lineCopyrt_->clear();
        lineCreated_->setText(QGuiApplication::applicationDisplayName());
        sboxCurveSize_->setValue(25);
        sboxCubeSize_->setValue(25);
        editedLut_->resize1D(25);
        editedLut_->resize3D(25);
        {
            const QSignalBlocker block(cboxFormat_);
            // The signal is blocked because OnFormatChanged is called by hand further down, after
            // the radio buttons that it reads have been set.
            cboxFormat_->setCurrentIndex(cboxFormat_->findData(1));
        }
        radio1D_->setChecked(false);
        radio3D_->setChecked(true);
        tabWidget_->setCurrentIndex(1);
        OnFormatChanged(cboxFormat_->currentIndex(), false);
        // A new LUT starts with tetrahedral interpolation. The caller's value was saved in
        // originalTrilinear_ above, so cancelling still brings it back.
        params->trilinear = false;
        radioTetrahedral_->setChecked(true);
    } else {
        *editedLut_ = *originalLut_;
        lineTitle_->setText(params->title);
        lineCopyrt_->setText(params->copyright);
        lineCreated_->setText(params->createdBy);
        textComment_->setPlainText(params->comments.join(QLatin1Char('\n')));
        const cLUT_1D3_3D& lut = *editedLut_;
        // A size of 0 stands for an inactive part in the choices below. A cube-only LUT of kind 2
        // with 33 nodes has s1 = 0 and s3 = 33, so the boxes are set to 1024 and 33, only the 3D
        // button is checked and the cube tab opens.
        const int s1 = lut.curvesActive ? lut.curveSize : 0;
        const int s3 = lut.gridActive ? lut.grid.geometry().size : 0;
        sboxCurveSize_->setValue(s1 > 0 ? s1 : (lut.kind == 1 ? 25 : 1024));
        sboxCubeSize_->setValue(s3 > 0 ? s3 : 25);
        {
            const QSignalBlocker block(cboxFormat_);
            // findData returns -1 for a kind the combo does not list; the first entry is taken
            // then.
            cboxFormat_->setCurrentIndex(std::max(0, cboxFormat_->findData(lut.kind)));
        }
        radio1D_->setChecked(s1 > 0);
        radio3D_->setChecked(s3 > 0);
        tabWidget_->setCurrentIndex(s1 > 0 && s3 == 0 ? 0 : 1);
        OnFormatChanged(cboxFormat_->currentIndex(), false);
        (params->trilinear ? radioTrilinear_ : radioTetrahedral_)->setChecked(true);
    }
    attachSample();
    // A zero timer fires from the event loop, so init returns before the slow fitting and
    // histogram work starts.
    QTimer::singleShot(0, this, [this] { completeInit(); });
}

// Does the slow part of the setup once, with the dialog disabled. The order counts: the curves
// must be loaded before they are shown, and the histograms must exist before the background is
// drawn from them.
void Adj_LUTedit_UI::completeInit()
{
    if (initialised_)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setEnabled(false);
    loadCurvesFromLut();
    showCurves();
    computeChannelHistograms();
    updateCurveBackground();
    if (!isNew_ && originalLut_) {
        int model = 0;
        OffsetGrid grid;
        // A result of 0 means the record carried a readable polar grid, which is applied as
        // stored. Without one the nodes are fitted to the cube, and gridColorSpace_ is left alone;
        // on_btnRestore3D_clicked uses it to tell the two cases apart.
        if (parseGridState(params_->presetData, model, grid) == 0) {
            gridColorSpace_ = model;
            storedGrid_ = grid;
            polarView_->applyFittedGrid(model, grid);
        } else {
            polarView_->fitLUT(editedLut_->grid);
        }
    }
    syncGridCombos();
    polarView_->setImage(plane_);
    setEnabled(true);
    QApplication::restoreOverrideCursor();
    // Until this point startTimer does nothing, so filling the controls cannot publish anything.
    initialised_ = true;
    // A new LUT has no cube yet, so one is built and published at once. An existing one is only
    // displayed: its record and revision stay untouched until the first edit.
    if (isNew_) {
        gridDirty_ = true;
        OnDefferedUpdate();
    } else {
        viewAreaChanged();
    }
}

void Adj_LUTedit_UI::syncGridCombos()
{
    const QSignalBlocker a(cboxCSpace_), b(cboxGridSize_);
    cboxCSpace_->setCurrentIndex(std::max(0, cboxCSpace_->findData(polarView_->colorSpace())));
    cboxGridSize_->setCurrentIndex(std::max(0, cboxGridSize_->findData(polarView_->sectors())));
}

void Adj_LUTedit_UI::startTimer()
{
    if (initialised_)
        updateTimer.start();
}

// Turns the LUT's tables back into editable curves. A channel without a record stands for a
// straight line, so identity curves are left out and inactive tables leave the map empty.
void Adj_LUTedit_UI::loadCurvesFromLut()
{
    curveRecords.clear();
    const cLUT_1D3_3D& lut = *editedLut_;
    if (lut.curves[0].empty() || !lut.curvesActive)
        return;
    const bool same = lut.curves[0] == lut.curves[1] && lut.curves[0] == lut.curves[2];
    chkAllChs_->setChecked(lut.curveSize <= 0 || same);
    for (int c = 2; c <= 4; ++c) {
        // With one curve for all channels, table 0 feeds all three. Otherwise channel 3, for
        // example, reads table 1.
        const int k = chkAllChs_->isChecked() ? 0 : c - 2;
        // Scale and offset count only while the input range is active; 1 and 0 leave the inputs as
        // they are.
        const float scale = lut.curveRangeActive ? lut.curveScale[size_t(k)] : 1;
        const float offset = lut.curveRangeActive ? lut.curveOffset[size_t(k)] : 0;
        Adjustment_Curves::sCurve curve = tableToCurvePoints(lut.curves[size_t(k)], scale, offset);
        if (!trivial(curve))
            curveRecords[c] = curve;
    }
}

// Brings the widget in line with curveRecords. Mode 0 is a spline through points and mode 1 a
// table of values. Curves that do something stay visible beside the current channel's.
void Adj_LUTedit_UI::showCurves()
{
    for (int c = 2; c <= 4; ++c) {
        const int k = curveIndexOf(c);
        const auto it = curveRecords.find(c);
        const Adjustment_Curves::sCurve record = it == curveRecords.end() ? Adjustment_Curves::sCurve() : it->second;
        const int mode = record.splineMode ? 0 : 1;
        if (curveBox_->curveMode(k) != mode)
            curveBox_->setCurveMode(k, mode);
        if (record.splineMode) {
            std::vector<GUI::CurvePoint> points;
            for (const auto& p : record.points)
                points.push_back({p.x, p.y});
            // A spline record without points is drawn as the diagonal, since the widget needs two
            // ends to show a line.
            if (points.empty())
                points = {{0, 0}, {1, 1}};
            curveBox_->setCurvePoints(k, points);
        } else {
            curveBox_->setCurveTable(k, record.values);
        }
        curveBox_->setCurveVisible(k, c == currentChannel_ || !trivial(record));
    }
    curveBox_->setCurrentCurve(curveIndexOf(currentChannel_));
    updateChannelControls();
}

// The channel combo on the current channel, the range slider on its curve's end points.
void Adj_LUTedit_UI::updateChannelControls()
{
    {
        const QSignalBlocker block(cbChannel_);
        cbChannel_->setCurrentIndex(std::max(0, cbChannel_->findData(currentChannel_)));
    }
    const GUI::CurvesWidget::Curve& c = curveBox_->curveAt(curveIndexOf(currentChannel_));
    const QSignalBlocker block(slRange_);
    // A curve given as a table has no end points to move, so the slider is emptied and disabled.
    if (c.mode != 0) {
        slRange_->setStops({});
        slRange_->setEnabled(false);
        return;
    }
    const float first = c.points.empty() ? 0 : c.points.front().x;
    const float last = c.points.empty() ? 1 : c.points.back().x;
    // Existing stops are moved and keep their colours. They are created anew the first time and
    // after a table curve has cleared them.
    if (slRange_->stopCount() == 2) {
        // Going from 0.1 and 0.3 to 0.5 and 0.9 takes the first stop past the old second one for a
        // moment, so the ordering is lifted while both move.
        slRange_->setUnordered(true);
        slRange_->setStopPosition(0, first, false);
        slRange_->setStopPosition(1, last, false);
        slRange_->setUnordered(false);
    } else {
        slRange_->setStops({first, last});
        slRange_->setStopColors(0, Qt::black, Qt::white);
        slRange_->setStopColors(1, Qt::white, Qt::black);
    }
    slRange_->setEnabled(true);
}

// The input range of the current curve: its end points move along x, kept 0.01 from their
// neighbours.
void Adj_LUTedit_UI::OnCurvesSliderChanged(int stop, float x)
{
    const float used = stop == 0 ? curveBox_->setFirstPointX(x) : curveBox_->setLastPointX(x);
    // The widget returns the x it accepted. With points at 0, 0.5 and 1, dragging the first stop
    // to 0.6 yields 0.49, and the slider is set back to that. Its signal is blocked so the
    // correction does not call this method again.
    if (std::fabs(used - x) > 1e-6f) {
        const QSignalBlocker block(slRange_);
        slRange_->setStopPosition(stop, used, false);
    }
}

void Adj_LUTedit_UI::OnChannelsChanged(int index)
{
    currentChannel_ = cbChannel_->itemData(index).toInt();
    updateCurveBackground();
    showCurves();
}

// Once per dialog: the histograms of the image's colour channels behind their curves, with the
// composite of RGB and CMYK as channel 0.
void Adj_LUTedit_UI::computeChannelHistograms()
{
    if (plane_.width() <= 0 || plane_.height() <= 0) {
        histograms_.clear();
        return;
    }
    if (!histograms_.empty())
        return;
    // The mask keeps bits 1 to 12 and leaves out bit 0, because channel 0 is the number given to
    // the composite below.
    const unsigned channels = plane_.channelMask(0x1FFEu);
    if (!channels)
        return;
    // Exactly bits 2 to 4 or exactly bits 5 to 8; with any other set of channels there is no
    // composite.
    const bool composite = channels == 0x1Cu || channels == 0x1E0u;
    DataStorage::HistogramData data;
    data.setChannels(channels | (composite ? 1u << DataStorage::HistogramData::kAll : 0u));
    data.update(plane_);
    for (int i = 0; i < data.count(); ++i) {
        histograms_.push_back(data.histogram(i));
        if (histograms_.back().channel == DataStorage::HistogramData::kAll)
            histograms_.back().setChannel(0);
    }
}

// The cached pictures were drawn for the old widget size. All are dropped, the current channel's
// is redrawn now and the others when they are next selected.
void Adj_LUTedit_UI::OnCurveBoxResized()
{
    curveBackgrounds.clear();
    updateCurveBackground();
}

void Adj_LUTedit_UI::updateCurveBackground()
{
    // operator[] adds an empty pixmap for a channel seen for the first time. If no histogram
    // matches, it stays null, the background is cleared and the search is repeated next time.
    QPixmap& picture = curveBackgrounds[currentChannel_];
    if (picture.isNull()) {
        for (const DataStorage::ChannelHistogram& h : histograms_) {
            if (h.channel != currentChannel_ || h.counts.empty())
                continue;
            const int frame = curveBox_->frameWidth();
            QColor bars = currentChannel_ == 2 ? QColor::fromRgbF(0.9, 0.1, 0)
                          : currentChannel_ == 3 ? QColor::fromRgbF(0.2, 0.7, 0)
                                                 : QColor::fromRgbF(0, 0, 1);
            bars.setAlphaF(0.3);
            // The picture covers the area inside the frame, hence twice the frame width off each
            // dimension: 300 pixels with a frame of 1 give 298.
            picture = QPixmap::fromImage(
                Adj_CurvesUI::drawHistogram(h, curveBox_->size() - QSize(2 * frame, 2 * frame), bars));
        }
    }
    curveBox_->setBackground(picture);
}

void Adj_LUTedit_UI::OnCurveBoxChanged(int curve)
{
    // Only the current channel's curve is taken over. Changes reported for the others, such as
    // those the loop below might cause, end here and cannot start another round.
    if (curve != curveIndexOf(currentChannel_))
        return;
    const GUI::CurvesWidget::Curve& box = curveBox_->curveAt(curve);
    Adjustment_Curves::sCurve record;
    record.splineMode = box.mode == 0;
    if (record.splineMode)
        for (const auto& p : box.points)
            record.points.push_back({p.x, p.y});
    else
        curveBox_->curveTable(curve, record.values);
    curveRecords[currentChannel_] = record;
    if (chkAllChs_->isChecked())
        for (int c = 2; c <= 4; ++c) {
            if (c == currentChannel_)
                continue;
            // The other channels follow the current one, a straight line included.
            curveRecords[c] = record;
            const int k = curveIndexOf(c);
            if (curveBox_->curveMode(k) != box.mode)
                curveBox_->setCurveMode(k, box.mode);
            if (record.splineMode)
                curveBox_->setCurvePoints(k, box.points);
            else
                curveBox_->setCurveTable(k, record.values);
        }
    updateChannelControls();
    // Runs before the emptiness test, since an empty map is how the rest of the class recognises
    // that no channel has a curve.
    Adj_CurvesUI::normalizeCurves(kRgb, curveRecords);
    if (curveRecords.empty())
        editedLut_->resize1D(sboxCurveSize_->value());
    // The tables are not computed here but in OnDefferedUpdate, so that a drag costs one
    // conversion and not one for each mouse move.
    curvesDirty_ = true;
    startTimer();
}

// Samples the curve records into the LUT's tables at the size in the spin box. Channels without a
// record keep what resize1D put there.
void Adj_LUTedit_UI::curvesToTables()
{
    const int n = sboxCurveSize_->value();
    editedLut_->resize1D(n);
    if (curveRecords.empty())
        return;
    for (int c = 2; c <= 4; ++c) {
        const auto it = curveRecords.find(c);
        if (it == curveRecords.end())
            continue;
        const std::vector<float> table = Adjustment_Curves::table<float>(it->second, n);
        std::vector<float>& target = editedLut_->curves[size_t(c - 2)];
        for (int i = 0; i < n; ++i) {
            // Read the built table at the same input as entry i.
            const double p = n > 1 ? double(i) / (n - 1) * (table.size() - 1) : 0;
            // With n = 4 and a built table of 5 entries, i = 1 gives p = 1/3 * 4 = 1.33, so a = 1
            // and w = 0.33, a mix of entries 1 and 2. The last i gives p = 4, which has no right
            // neighbour, so the final entry is taken as it is.
            const size_t a = size_t(p);
            const double w = p - double(a);
            target[size_t(i)] =
                a + 1 < table.size() ? float(table[a] * (1 - w) + table[a + 1] * w) : table.back();
        }
    }
    editedLut_->curvesActive = true;
    // The new tables are sampled in even steps over the full input, so a scale and offset loaded
    // with the old tables must no longer apply.
    editedLut_->curveRangeActive = false;
}

void Adj_LUTedit_UI::OnCubeGridChanged()
{
    gridDirty_ = true;
    startTimer();
}

void Adj_LUTedit_UI::OnCurrNodeChanged()
{
    const QPoint cell = polarView_->currNodeCell();
    labelZOffNum_->setText(QStringLiteral("%1,%2").arg(cell.x()).arg(cell.y()));
    // Offsets are shown in hundredths: 0.257 appears as 26. The signals of both controls are
    // blocked so that showing the rounded value is not taken for an edit.
    const int z = int(std::round(polarView_->currZOff() * 100));
    const QSignalBlocker a(sboxZOff_), b(sldrZOff_);
    sboxZOff_->setValue(z);
    sldrZOff_->setValue(z);
}

// Publishes the edits: rebuilds what is dirty, hands the record a new table and emits the signal.
// Buttons call it directly to skip the delay, which is why the timer is stopped first.
void Adj_LUTedit_UI::OnDefferedUpdate()
{
    if (!initialised_ || !params_)
        return;
    updateTimer.stop();
    // The running preview reads the record's LUT: publish once it has ended.
    if (previewThread_->running) {
        if (previewThread_->isRunning())
            previewThread_->runProgress.Cancel();
        // At most one retry waits at a time, however often this is called meanwhile. It tries
        // again every 5 ms until the preview has ended; the dirty flags stay set, so no edit is
        // lost.
        if (!updateRetryPending_) {
            updateRetryPending_ = true;
            QTimer::singleShot(5, this, [this] {
                // A publish in between has taken the edits already.
                if (!updateRetryPending_)
                    return;
                updateRetryPending_ = false;
                OnDefferedUpdate();
            });
        }
        return;
    }
    updateRetryPending_ = false;
    if (curvesDirty_) {
        curvesDirty_ = false;
        curvesToTables();
    }
    if (gridDirty_) {
        gridDirty_ = false;
        const int n = sboxCubeSize_->value();
        editedLut_->resize3D(n);
        // The cube is rebuilt from the polar offsets as a whole, and the result of that call
        // decides whether the grid is active.
        editedLut_->gridActive = polarView_->makeLUTbyOffs(polarView_->colorSpace(), polarView_->offsets(),
                                                          editedLut_->grid.values(), n);
        editedLut_->gridRangeActive = false;
    }
    // A fresh copy each time: the adjustment may still read the one it was given.
    previewLut_ = std::make_shared<cLUT_1D3_3D>(*editedLut_);
    // The counter doubles as a revision: restoreOriginal compares it with the value from init to
    // see whether anything was published.
    ++params_->reloadPending;
    params_->table = previewLut_;
    params_->trilinear = radioTrilinear_->isChecked();
    // Sent only after table, revision and interpolation are all in place, so that a receiver sees
    // them together.
    emit DefferedUpdate();
    viewAreaChanged();
}

void Adj_LUTedit_UI::OnFormatChanged(int idx, bool doEmit)
{
    const int f = cboxFormat_->itemData(idx).toInt();
    // Format 1 has a single curve for all channels, so the box is forced on and locked.
    chkAllChs_->setEnabled(f != 1);
    if (f == 1)
        chkAllChs_->setChecked(true);
    OnDatasetChanged(radio1D_->isChecked(), doEmit);
}

// Keeps the two part buttons consistent with the format, then the tabs and size controls with the
// buttons. btn1D names the button that was just used, or, when called from OnFormatChanged,
// whether 1D is on.
void Adj_LUTedit_UI::OnDatasetChanged(bool btn1D, bool doEmit)
{
    const int f = cboxFormat_->currentData().toInt();
    // At least one part must stay on: switching off 1D as the last one turns 3D on. Format 2 holds
    // only one part, so with both checked the one just used wins and the other goes off.
    if (!radio1D_->isChecked() && !radio3D_->isChecked())
        (btn1D ? radio3D_ : radio1D_)->setChecked(true);
    else if (f == 2 && radio1D_->isChecked() && radio3D_->isChecked())
        (btn1D ? radio3D_ : radio1D_)->setChecked(false);
    const bool a = radio1D_->isChecked(), b = radio3D_->isChecked();
    // Outside format 2 both tabs stay usable even if a part is switched off; in format 2 only the
    // chosen one does.
    const bool on1D = f != 2 || a, on3D = f != 2 || b;
    sboxCurveSize_->setEnabled(on1D);
    sldrCurveSize_->setEnabled(on1D);
    sboxCubeSize_->setEnabled(on3D);
    sldrCubeSize_->setEnabled(on3D);
    cboxCubeList_->setEnabled(on3D);
    // Moves to the other tab before the current one is disabled.
    if (tabWidget_->currentIndex() == 0 && !on1D)
        tabWidget_->setCurrentIndex(1);
    else if (tabWidget_->currentIndex() == 1 && !on3D)
        tabWidget_->setCurrentIndex(0);
    tabWidget_->setTabEnabled(0, on1D);
    tabWidget_->setTabEnabled(1, on3D);
    // Bit 0 stands for the curves and bit 1 for the cube, so 3 means both.
    const int parts = (b ? 2 : 0) | (a ? 1 : 0);
    editedLut_ = editedLut_ ? editedLut_ : std::make_shared<cLUT_1D3_3D>();
    const bool changed = editedLut_->enabledParts != parts || editedLut_->kind != f;
    editedLut_->kind = f;
    editedLut_->enabledParts = parts;
    // No dirty flag is set: the values are unchanged, and the update only has to publish a copy
    // with the new kind and parts.
    if (changed && doEmit)
        startTimer();
}

void Adj_LUTedit_UI::on_btnReset1D_clicked()
{
    if (!editedLut_->curvesActive || curveRecords.empty())
        return;
    editedLut_->resize1D(sboxCurveSize_->value());
    curveRecords.clear();
    showCurves();
    OnDefferedUpdate();
}

void Adj_LUTedit_UI::on_btnReset3D_clicked()
{
    if (editedLut_->gridActive) {
        editedLut_->resize3D(sboxCubeSize_->value());
        polarView_->resetOffsets();
        radioTetrahedral_->setChecked(true);
        OnDefferedUpdate();
    } else {
        radioTetrahedral_->setChecked(true);
    }
}

void Adj_LUTedit_UI::on_btnRestore1D_clicked()
{
    if (isNew_ || !originalLut_) {
        editedLut_->resize1D(sboxCurveSize_->value());
        curveRecords.clear();
    } else {
        // The comparison covers the whole LUT, so an edited cube alone is enough to go on;
        // restoring unchanged curves then alters nothing.
        if (lutEquals(*editedLut_, *originalLut_) || (!editedLut_->curvesActive && !originalLut_->curvesActive))
            return;
        const cLUT_1D3_3D& o = *originalLut_;
        editedLut_->curveSize = o.curveSize;
        editedLut_->curvesActive = o.curvesActive;
        editedLut_->curveRangeActive = o.curveRangeActive;
        editedLut_->curves = o.curves;
        editedLut_->curveScale = o.curveScale;
        editedLut_->curveOffset = o.curveOffset;
        sboxCurveSize_->setValue(o.curveSize);
        loadCurvesFromLut();
    }
    // Cleared last, because setting the size may have marked the curves dirty. Otherwise the
    // update would replace the restored tables with ones resampled from the fitted curves.
    curvesDirty_ = false;
    showCurves();
    OnDefferedUpdate();
}

void Adj_LUTedit_UI::on_btnRestore3D_clicked()
{
    if (isNew_ || !originalLut_) {
        on_btnReset3D_clicked();
        (originalTrilinear_ ? radioTrilinear_ : radioTetrahedral_)->setChecked(true);
        return;
    }
    if (lutEquals(*editedLut_, *originalLut_) || (!editedLut_->gridActive && !originalLut_->gridActive))
        return;
    const cLUT_1D3_3D& o = *originalLut_;
    // Swapping in a local copy keeps originalLut_ intact, so restoring can be repeated.
    Lut3D grid = o.grid;
    editedLut_->grid.swap(grid);
    editedLut_->gridActive = o.gridActive;
    editedLut_->gridRangeActive = o.gridRangeActive;
    editedLut_->gridScale = o.gridScale;
    editedLut_->gridOffset = o.gridOffset;
    (originalTrilinear_ ? radioTrilinear_ : radioTetrahedral_)->setChecked(true);
    {
        const int n = o.grid.geometry().size;
        const QSignalBlocker block(sboxCubeSize_);
        sboxCubeSize_->setValue(n > 0 ? n : 25);
    }
    // A nonzero colour space means that completeInit read a stored grid, which is applied again.
    // Otherwise the nodes are fitted to the restored cube.
    if (gridColorSpace_ != 0)
        polarView_->applyFittedGrid(gridColorSpace_, storedGrid_);
    else
        editedLut_->gridActive = polarView_->fitLUT(editedLut_->grid);
    // Comes after the view has changed, so that the update publishes the original cube itself and
    // not one rebuilt from the offsets.
    gridDirty_ = false;
    syncGridCombos();
    OnDefferedUpdate();
}

void Adj_LUTedit_UI::restoreOriginal()
{
    // The revision the record came with, so that a cancelled edit leaves the layer as it was.
    if (!params_ || !(isNew_ || params_->reloadPending != originalRevision_))
        return;
    params_->reloadPending = originalRevision_;
    params_->table = originalLut_;
    params_->trilinear = originalTrilinear_;
    // The receivers still hold the last edited table, so they are told about the restored one as
    // well.
    emit DefferedUpdate();
}

void Adj_LUTedit_UI::on_btnCancel_clicked()
{
    reject();
}

// closed_ lets the restore run once, whether the dialog ends through reject, through closeEvent or
// through both. After a successful save it is already set, and nothing is undone.
void Adj_LUTedit_UI::reject()
{
    if (!closed_) {
        closed_ = true;
        restoreOriginal();
    }
    QDialog::reject();
}

void Adj_LUTedit_UI::closeEvent(QCloseEvent* event)
{
    if (!closed_) {
        closed_ = true;
        restoreOriginal();
    }
    event->accept();
}

} // namespace Orvex::Document
