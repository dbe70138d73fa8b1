/*
 * Connects the skin to the running application. Polishing the application makes the style object a
 * filter for its events, and polishing a widget sets its palette, icon and hover state and adds
 * the same filter to top-level windows and progress bars. In eventFilter the slider mode sees an
 * event first, and what it does not consume goes on to the progress animation and the window
 * frames. The slider mode's state is shared by the whole process, while the palette caches, the
 * list of animated bars and their timer belong to one style object. The remaining methods supply
 * cached images, icons, text drawing, layout spacing and tab geometry.
 */
#include "gui/styles/OrvexStyle.h"

#include "gui/styles/DrawingRoutines.h"
#include "gui/styles/FramelessWindows.h"
#include "gui/styles/StyleFolders.h"
#include "gui/styles/StyleIcons.h"
#include "gui/styles/StyleResources.h"
#include "gui/styles/UiScale.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDebug>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSizeGrip>
#include <QSlider>
#include <QSplitterHandle>
#include <QTabBar>
#include <QToolBar>
#include <QToolBox>
#include <QToolButton>
#include <QXmlStreamReader>

#include <cmath>
#include <stdexcept>

namespace Orvex::Style {

namespace {

bool g_usePixmapCache = false;

// The spin-box slider mode: one process-wide state shared by all styles and spin boxes.
struct SliderMode {
    // The cursor shown over the text while a Ctrl-drag is possible; this plain hand is replaced by
    // the image cursor on the first event the filter handles.
    QCursor sliderCursor{Qt::PointingHandCursor};
    QCursor textCursor{Qt::IBeamCursor};
    // The interface scale the slider cursor was made for; a different scale makes sliderModeFilter
    // load it again.
    double sliderCursorScale = 0.0;
    bool cursorMade = false;
    // True while Ctrl is held with the pointer over a spin box's text. A press of the left button
    // starts a drag when this is set.
    bool active = false;
    bool pressed = false;
    // The spin box being dragged, null outside a drag. QPointer turns null if the box is deleted
    // in mid-drag, so the next move finds no target.
    QPointer<QAbstractSpinBox> target;
    // Global position of the last step. Global coordinates keep the distance right even if the
    // widget itself moves.
    QPoint lastPos;
};

// Built on the first call, so the cursors are not created during static initialisation, before the
// application object exists.
SliderMode& sliderMode()
{
    static SliderMode mode;
    return mode;
}

// Returns the spin box if it takes part in the slider mode, otherwise null. A box opts out with
// the dynamic property "GlobalSliderModeDisable"; an unset property converts to false, so boxes
// take part by default.
QAbstractSpinBox* takingPart(QObject* o)
{
    auto* spin = qobject_cast<QAbstractSpinBox*>(o);
    if (!spin || spin->property("GlobalSliderModeDisable").toBool())
        return nullptr;
    return spin;
}

// QAbstractSpinBox::lineEdit() is protected, so the editor is looked up among the direct children.
// A null spin gives null, which lets callers chain this with takingPart.
QLineEdit* lineEditOf(QAbstractSpinBox* spin)
{
    return spin ? spin->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// Tells which widgets need WA_Hover, without which Qt sends no hover events and does not repaint
// them as the pointer comes and goes. Classes without a public header are matched by their
// meta-object name. polish counts tool buttons in, unpolish leaves them out.
bool isHoverClass(const QWidget* w, bool withToolButton)
{
    return qobject_cast<const QPushButton*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QGroupBox*>(w) ||
           qobject_cast<const QSplitterHandle*>(w) || qobject_cast<const QTabBar*>(w) ||
           qobject_cast<const QScrollBar*>(w) || qobject_cast<const QSlider*>(w) ||
           qobject_cast<const QSizeGrip*>(w) || qobject_cast<const QCheckBox*>(w) ||
           qobject_cast<const QRadioButton*>(w) || (withToolButton && qobject_cast<const QToolButton*>(w)) ||
           w->inherits("QWorkspaceTitleBar") || w->inherits("QDockSeparator") ||
           w->inherits("QDockWidgetSeparator") || w->inherits("Q3DockWindowResizeHandle");
}

// Both conditions are needed: a dialog with the frameless hint that also carries the title hint is
// not matched here and remains a frame candidate.
bool isFramelessUntitledDialog(const QWidget* w)
{
    if (!qobject_cast<const QDialog*>(w))
        return false;
    const Qt::WindowFlags f = w->windowFlags();
    return (f & Qt::FramelessWindowHint) && !(f & Qt::WindowTitleHint);
}

// Decides which windows have their non-client area painted from eventFilter. The name test matches
// through the meta-object and so needs no header of that class.
bool isFrameCandidate(const QWidget* w)
{
    if (qobject_cast<const QMainWindow*>(w) || w->inherits("Orvex::GUI::OrvexMainWindow"))
        return true;
    return qobject_cast<const QDialog*>(w) && !isFramelessUntitledDialog(w);
}

// Shared by both palettes; the reader function and the value type are what differ. Failures end in
// a debug line and never reach the caller, who keeps whatever the cache held before.
template <class Reader, class Value>
void loadPaletteFile(const QString& path, Reader read, Value& cache)
{
    // Read as bytes: the XML reader finds the encoding and the line ends itself, and the text
    // mode's dropping of every CR byte would break a UTF-16 file.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "Can not find standard palette file:" << path;
        return;
    }
    QXmlStreamReader reader(&file);
    try {
        // The current value is passed in along with the XML. If read throws, the assignment is
        // skipped.
        cache = read(reader, cache);
    } catch (const std::exception&) {
        qDebug() << "Can not parse standard palette file:" << path;
    }
}

} // namespace

bool windowThemeEntryPointsResolved() { return false; }
bool usePixmapCache() { return g_usePixmapCache; }

OrvexStyle::OrvexStyle()
{
    setObjectName(QStringLiteral("OrvexStyle"));
    // Kept as a dynamic property and read back by resourcePath on each call, so the folder can be
    // changed after construction. Palettes are cached on first use, so a change after that no
    // longer affects them.
    setProperty("ResourcePath", QStringLiteral(":/Styles/OrvexStyle/"));
    ensureStyleResources();
    if (qEnvironmentVariableIsSet("QT_STYLE_NO_PIXMAPCACHE"))
        g_usePixmapCache = false;
}

OrvexStyle::~OrvexStyle() = default;

QString OrvexStyle::resourcePath() const { return property("ResourcePath").toString(); }

QPalette OrvexStyle::standardPalette() const
{
    if (!standardPaletteCache_) {
        // The cache is filled with a default palette before the file is tried. A failed load is
        // therefore not repeated on later calls.
        standardPaletteCache_ = std::make_unique<QPalette>();
        loadPaletteFile(resourcePath() + QStringLiteral("Standard.palette"), readStandardPalette,
                        *standardPaletteCache_);
    }
    return *standardPaletteCache_;
}

ExtendedPalette* OrvexStyle::extendedPalette() const
{
    if (!extendedPaletteCache_) {
        extendedPaletteCache_ = std::make_unique<ExtendedPalette>();
        loadPaletteFile(resourcePath() + QStringLiteral("Extended.palette"), readExtendedPalette,
                        *extendedPaletteCache_);
    }
    return extendedPaletteCache_.get();
}

// The cache key is the full resource path, so styles with different folders do not get each
// other's images. A failed load is not remembered: the next call searches the folders again.
bool OrvexStyle::loadSkinPixmap(const char* name, QPixmap& pixmap) const
{
    const QString rel = QString::fromLatin1(name);
    const QString key = resourcePath() + rel;
    if (QPixmapCache::find(key, &pixmap))
        return true;
    if (!loadStylePixmap(pixmap, styleFile(resourcePath(), rel)))
        return false;
    QPixmapCache::insert(key, pixmap);
    return true;
}

QPixmap OrvexStyle::emptyPattern(int cellSize) const
{
    const QString key = resourcePath() + QStringLiteral("emptyPattern_") + QString::number(cellSize);
    QPixmap pm;
    if (QPixmapCache::find(key, &pm))
        return pm;
    int cell = cellSize;
    // Rounds 3 x scale to the nearest whole pixel and keeps at least 1, as the cell is a divisor
    // below. At scale 1.5, 4.5 + 0.5 floors to 5, giving a 10 x 10 image.
    if (cell < 1)
        cell = std::max(1, int(std::floor(3.0 * scale_ + 0.5)));
    QImage image(2 * cell, 2 * cell, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        // The parity of the cell row and cell column picks the colour. With cells of 5, pixel (5,
        // 0) has 0 ^ 1 = 1 and is grey, while (5, 5) has 1 ^ 1 = 0 and is white. The image holds
        // one full period, so it tiles without a seam.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = (((y / cell) ^ (x / cell)) & 1) ? qRgb(204, 204, 204) : qRgb(255, 255, 255);
    }
    pm = QPixmap::fromImage(image);
    QPixmapCache::insert(key, pm);
    return pm;
}

void OrvexStyle::polish(QApplication* app)
{
    // No visual-theme library on this platform: window themes stay as they are.
    installNativeFilter(app);
    // This is what brings the events of other objects, such as spin box editors, to eventFilter.
    app->installEventFilter(this);
    scaleApplicationFont(app);
}

void OrvexStyle::unpolish(QApplication* app)
{
    app->removeEventFilter(this);
    removeNativeFilter();
    QCommonStyle::unpolish(app);
}

void OrvexStyle::polish(QWidget* w)
{
    // The bar takes its background from the extended palette, or keeps its own window colour if
    // the role is not defined there. Auto-fill is needed because a child widget does not otherwise
    // paint its Window brush.
    if (w->property("orvexShape").toString() == QLatin1String("TopBar")) {
        w->setContentsMargins(0, 0, 0, 0);
        if (auto* frame = qobject_cast<QFrame*>(w))
            frame->setFrameStyle(QFrame::NoFrame | QFrame::Plain);
        QPalette pal = w->palette();
        const QColor back = ext(ExtendedRole::TopBarBackground, pal.color(QPalette::Window));
        pal.setBrush(QPalette::All, QPalette::Window, back);
        pal.setBrush(QPalette::All, QPalette::WindowText, QColor(Qt::white));
        w->setPalette(pal);
        w->setAutoFillBackground(true);
    }
    polishButtonIcon(w);
    if (isHoverClass(w, true))
        w->setAttribute(Qt::WA_Hover, true);
    if (qobject_cast<QMenuBar*>(w) || qobject_cast<QToolBar*>(w) ||
        (w->parentWidget() && qobject_cast<QToolBar*>(w->parentWidget())))
        w->setBackgroundRole(QPalette::Window);
    polishProgressBar(w);
    // Dialog, popup and tool window types include the Qt::Window bit, so they pass too. Installing
    // the same filter twice does not add a second entry, so repeated polishing is harmless here.
    if (w->windowFlags() & Qt::Window)
        w->installEventFilter(this);
}

void OrvexStyle::unpolish(QWidget* w)
{
    if (isHoverClass(w, false))
        w->setAttribute(Qt::WA_Hover, false);
    if (qobject_cast<QMenuBar*>(w) || qobject_cast<QToolBox*>(w) || qobject_cast<QToolBar*>(w) ||
        (w->parentWidget() && qobject_cast<QToolBar*>(w->parentWidget())))
        w->setBackgroundRole(QPalette::Button);
    if (qobject_cast<QProgressBar*>(w))
        w->removeEventFilter(this);
    if (isFrameCandidate(w))
        w->removeEventFilter(this);
}

// An icon already set on the button is kept. The icon size is touched only for buttons that have
// both an icon and an "orvexShape".
void OrvexStyle::polishButtonIcon(QWidget* w)
{
    auto* button = qobject_cast<QAbstractButton*>(w);
    if (!button)
        return;
    const QString iconName = button->property("orvexIcon").toString();
    if (iconName.isEmpty())
        return;
    const QSize size = button->property("orvexIconSize").toSize();
    if (button->icon().isNull())
        button->setIcon(styleIcon(iconName, size));
    if (button->icon().isNull() || button->property("orvexShape").toString().isEmpty())
        return;
    // An unset "orvexIconSize" reads as an invalid size of -1 x -1 and takes the other branch.
    // There the icon is asked for its real size within 512 x 512, so an icon holding a single 48 x
    // 48 pixmap gives 48 x 48.
    if (size.width() > 0 && size.height() > 0)
        button->setIconSize(size);
    else
        button->setIconSize(button->icon().actualSize(QSize(512, 512), QIcon::Normal, QIcon::Off));
}

// Runs the Ctrl-drag over a spin box's text. Key events are taken from the spin box, mouse events
// from its line edit. It returns true just for a move that stepped the value; everything else is
// passed on so that normal editing goes on working.
bool OrvexStyle::sliderModeFilter(QObject* watched, QEvent* event)
{
    // Called for every event of the application, so unrelated types leave before any cursor or
    // widget lookup.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Enter:
    case QEvent::Leave:
        break;
    default:
        return false;
    }
    SliderMode& m = sliderMode();
    const double s = uiScale();
    // Loads the cursor on first use and again after a scale change. At scale 1.5 the hot spot is
    // (27, 9).
    if (!m.cursorMade || s != m.sliderCursorScale) {
        // the hot spot follows the image's enlargement
        m.sliderCursor = loadCursor("slider_cursor.svg", qRound(18 * s), qRound(6 * s));
        m.sliderCursorScale = s;
        m.cursorMade = true;
    }
    // The line edit's focus proxy is the spin box, so keys arrive there. Auto-repeat is ignored,
    // as one press and one release are enough. The mode changes only when the pointer is over the
    // text, and during a drag the cursor stays as it is.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        QAbstractSpinBox* spin = takingPart(watched);
        QLineEdit* edit = lineEditOf(spin);
        if (key->isAutoRepeat() || key->key() != Qt::Key_Control || !edit)
            return false;
        if (edit->rect().contains(edit->mapFromGlobal(QCursor::pos()))) {
            const bool press = event->type() == QEvent::KeyPress;
            m.active = press;
            if (!m.target)
                edit->setCursor(press ? m.sliderCursor : m.textCursor);
        }
        return false;
    }
    auto* edit = qobject_cast<QLineEdit*>(watched);
    QAbstractSpinBox* spin = edit ? takingPart(edit->parent()) : nullptr;
    if (!spin)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton) {
            m.pressed = true;
            // Without Ctrl the press is still recorded, but no target is set, so the following
            // moves select text as usual.
            if (m.active) {
                m.target = spin;
                m.lastPos = me->globalPos();
            }
        }
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton) {
            m.pressed = false;
            m.target = nullptr;
            // If Ctrl was let go during the drag, the cursor was left alone then, so the text
            // cursor comes back here.
            if (!m.active)
                edit->setCursor(m.textCursor);
        }
        return false;
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (m.pressed && m.target) {
            const QPoint pos = me->globalPos();
            // One pixel sideways is one step: from x = 400 to 407 calls stepBy(7), then back to
            // 405 calls stepBy(-2). Vertical movement does nothing.
            if (pos.x() != m.lastPos.x()) {
                const int delta = pos.x() - m.lastPos.x();
                m.lastPos = pos;
                m.target->stepBy(delta);
                // Consuming the move keeps the line edit from extending a text selection during
                // the drag.
                return true;
            }
            return false;
        }
        // Ctrl may go down or up while another widget has the focus, and no key event for it
        // arrives here. A move with no button held takes the state from the event's own modifiers
        // instead.
        if (!m.pressed) {
            const bool active = me->modifiers() & Qt::ControlModifier;
            if (active != m.active) {
                m.active = active;
                edit->setCursor(active ? m.sliderCursor : m.textCursor);
            }
        }
        return false;
    }
    case QEvent::Enter:
        if (QGuiApplication::keyboardModifiers() & Qt::ControlModifier) {
            m.active = true;
            if (!m.target)
                edit->setCursor(m.sliderCursor);
        }
        return false;
    case QEvent::Leave:
        // Leaving the text ends the mode but not a running drag: the target stays set, so moves go
        // on stepping until the button is released.
        if (m.active) {
            m.active = false;
            if (!m.target)
                edit->setCursor(m.textCursor);
        }
        return false;
    default:
        return false;
    }
}

bool OrvexStyle::eventFilter(QObject* watched, QEvent* event)
{
    if (sliderModeFilter(watched, event))
        return true;
    switch (event->type()) {
    case QEvent::Destroy:
    case QEvent::Hide:
        if (!progressBars_.isEmpty()) {
            // animateProgressBar does not look for duplicates, so one bar can be in the list more
            // than once; removeAll clears every entry. The timer stops with the last bar.
            progressBars_.removeAll(watched);
            if (progressBars_.isEmpty() && progressTimerId_) {
                killTimer(progressTimerId_);
                progressTimerId_ = 0;
            }
        }
        break;
    case QEvent::Show:
        // Each shown bar is listed, busy or not. timerEvent tests the range at every tick, so a
        // bar that turns busy later starts to move without another event.
        if (qobject_cast<QProgressBar*>(watched))
            animateProgressBar(watched);
        break;
    case QEvent::StyleChange:
    case QEvent::WindowStateChange:
    case QEvent::WinIdChange:
        updateCaptionMetrics();
        Q_FALLTHROUGH();
    case QEvent::ApplicationPaletteChange:
        if (watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            // internalWinId() is zero for a widget without a native window, whereas winId() would
            // create one.
            if (w->internalWinId() && isFrameCandidate(w)) {
                if (WindowFrameInfo* record =
                        findFrameWindow(w->internalWinId(), event->type() == QEvent::WinIdChange, true))
                    paintNonClient(record, nullptr);
            }
        }
        break;
    default:
        break;
    }
    return false;
}

void OrvexStyle::polishProgressBar(QWidget* w)
{
    if (!qobject_cast<QProgressBar*>(w))
        return;
    w->installEventFilter(this);
    // a bar already shown when this style comes in gets no Show: it would stand still
    if (w->isVisible() && !progressBars_.contains(w))
        animateProgressBar(w);
}

void OrvexStyle::animateProgressBar(QObject* bar)
{
    progressBars_.append(bar);
    // A size of 1 means the list was empty and the timer stopped, so the clock starts from zero
    // and no second timer is created.
    if (progressBars_.size() == 1) {
        progressClock_.start();
        progressTimerId_ = startTimer(40, Qt::CoarseTimer);
    }
}

void OrvexStyle::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == progressTimerId_) {
        // The step comes from elapsed time, not from counting ticks, so late ticks do not slow the
        // animation: after 1000 ms it is 25.
        animateStep_ = int(progressClock_.elapsed() / 40);
        for (QObject* o : qAsConst(progressBars_)) {
            auto* bar = qobject_cast<QProgressBar*>(o);
            // A range of 0 to 0 is how Qt marks a busy bar.
            if (bar && bar->minimum() == 0 && bar->maximum() == 0)
                bar->update();
        }
    }
    event->ignore();
}

void OrvexStyle::drawItemText(QPainter* painter, const QRect& rect, int alignment, const QPalette& pal, bool enabled,
                              const QString& text, QPalette::ColorRole textRole) const
{
    if (text.isEmpty())
        return;
    QPen savedPen;
    // With NoRole the painter's own pen is used; otherwise the new pen takes the role's brush and
    // keeps the old width.
    if (textRole != QPalette::NoRole) {
        savedPen = painter->pen();
        painter->setPen(QPen(pal.brush(textRole), savedPen.widthF(), Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    }
    QRect textRect = rect;
    // Moves the top edge alone, so the rectangle grows by one pixel: top-aligned text rises by a
    // pixel, bottom-aligned text stays.
    textRect.setTop(rect.top() - 1);
    if (!enabled) {
        if (proxy()->styleHint(SH_DitherDisabledText)) {
            QRect br;
            painter->drawText(textRect, alignment, text, &br);
            painter->fillRect(br, QBrush(painter->background().color(), Qt::Dense5Pattern));
            return;
        }
        if (proxy()->styleHint(SH_EtchDisabledText)) {
            const QPen pen = painter->pen();
            const QColor c = pal.color(QPalette::Inactive, textRole == QPalette::NoRole ? QPalette::WindowText : textRole);
            // Weighted brightness with weights that add up to 32, so the result stays within 0 to
            // 255. Black text gives 0 and is etched in the Light colour; white gives 255 and is
            // etched in the fixed grey.
            const int greyValue = (c.red() * 11 + c.green() * 16 + c.blue() * 5) / 32;
            painter->setPen(greyValue <= 140 ? pal.color(QPalette::Light) : QColor(180, 180, 180));
            // The etched copy is shifted by 1 pixel at scale 1 and by 1.5 at scale 2. It is drawn
            // first so that the real text lies on top.
            const qreal d = (scale_ - 1.0) * 0.5 + 1.0;
            painter->drawText(QRectF(textRect).translated(d, d), alignment, text);
            painter->setPen(pen);
        }
    }
    painter->drawText(textRect, alignment, text);
    if (textRole != QPalette::NoRole)
        painter->setPen(savedPen);
}

QPixmap OrvexStyle::standardPixmap(StandardPixmap sp, const QStyleOption* option, const QWidget* widget) const
{
    return QCommonStyle::standardPixmap(sp, option, widget);
}

QIcon OrvexStyle::standardIcon(StandardPixmap sp, const QStyleOption* option, const QWidget* widget) const
{
    const char* name = nullptr;
    switch (sp) {
    case SP_MessageBoxInformation: name = "std/MessageBoxInformation"; break;
    case SP_MessageBoxWarning: name = "std/MessageBoxWarning"; break;
    case SP_MessageBoxCritical: name = "std/MessageBoxCritical"; break;
    case SP_MessageBoxQuestion: name = "std/MessageBoxQuestion"; break;
    case SP_FileDialogToParent: name = "std/to_parent"; break;
    case SP_FileDialogNewFolder: name = "std/new_folder"; break;
    case SP_FileDialogDetailedView: name = "std/view_detail"; break;
    case SP_FileDialogContentsView: name = "std/view_thumb"; break;
    case SP_FileDialogListView: name = "std/view_list"; break;
    case SP_ArrowBack: name = "std/arrow_back"; break;
    case SP_ArrowForward: name = "std/arrow_forward"; break;
    default: break;
    }
    if (!name)
        return QCommonStyle::standardIcon(sp, option, widget);
    const QIcon icon = styleIcon(QString::fromLatin1(name));
    if (icon.isNull())
        return QCommonStyle::standardIcon(sp, option, widget);
    // Records the icon's name on the button, where polishButtonIcon looks for it at a later
    // polish.
    if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        const_cast<QAbstractButton*>(button)->setProperty("orvexIcon", QString::fromLatin1(name));
    return icon;
}

QPixmap OrvexStyle::generatedIconPixmap(QIcon::Mode mode, const QPixmap& pixmap, const QStyleOption* option) const
{
    // When the palette shows disabled text in the same colour as active text, the icon is not
    // greyed either, so the two match.
    if (mode == QIcon::Disabled && option &&
        option->palette.color(QPalette::Active, QPalette::WindowText) ==
            option->palette.color(QPalette::Disabled, QPalette::WindowText))
        mode = QIcon::Active;
    return QCommonStyle::generatedIconPixmap(mode, pixmap, option);
}

// The first matching rule wins, so the order matters. A label beside a push button gets 10, not 6,
// and a group box followed horizontally by a check box gets 8, not 11. Control types are bit
// flags, which is why several can be tested with one mask.
int OrvexStyle::layoutSpacing(QSizePolicy::ControlType c1, QSizePolicy::ControlType c2, Qt::Orientation o,
                              const QStyleOption*, const QWidget*) const
{
    using P = QSizePolicy;
    if (c2 == P::ButtonBox)
        return 11;
    if (c1 == P::PushButton || c2 == P::PushButton || c1 == P::ButtonBox)
        return o == Qt::Horizontal ? 10 : 9;
    if (c1 == P::Label && (c2 & (P::DefaultType | P::CheckBox | P::ComboBox | P::Label | P::LineEdit |
                                 P::RadioButton | P::Slider | P::SpinBox | P::ToolButton)))
        return 6;
    if (o == Qt::Vertical) {
        if ((c1 == P::CheckBox && (c2 == P::CheckBox || c2 == P::RadioButton)) ||
            (c1 == P::RadioButton && c2 == P::CheckBox))
            return 2;
        if (c1 == P::RadioButton && c2 == P::RadioButton)
            return 1;
    }
    if (o == Qt::Horizontal && (c2 == P::CheckBox || c2 == P::RadioButton))
        return 8;
    if ((c1 | c2) & (P::Frame | P::GroupBox | P::TabWidget))
        return 11;
    return 6;
}

void OrvexStyle::tabLayout(const QStyleOptionTab* opt, const QWidget* widget, QRect* textRect, QRect* iconRect) const
{
    const QTabBar::Shape shape = opt->shape;
    const bool vertical = shape == QTabBar::RoundedWest || shape == QTabBar::RoundedEast ||
                          shape == QTabBar::TriangularWest || shape == QTabBar::TriangularEast;
    const bool triangular = shape == QTabBar::TriangularNorth || shape == QTabBar::TriangularSouth ||
                            shape == QTabBar::TriangularWest || shape == QTabBar::TriangularEast;
    QRect tr = opt->rect;
    // A vertical tab is laid out as if it were horizontal, in its own coordinates from (0, 0): a
    // tab 30 wide and 100 high becomes 100 x 30.
    if (vertical)
        tr.setRect(0, 0, tr.height(), tr.width());
    int vShift = pixelMetric(PM_TabBarTabShiftVertical, opt, widget);
    if (shape == QTabBar::RoundedSouth || shape == QTabBar::TriangularSouth)
        vShift = -vShift;
    const int hShift = pixelMetric(PM_TabBarTabShiftHorizontal, opt, widget);
    const int hPad = pixelMetric(PM_TabBarTabHSpace, opt, widget) / 2;
    const int vPad = pixelMetric(PM_TabBarTabVSpace, opt, widget) / 2;
    const int oldTop = tr.top();
    tr.setTop(tr.top() - vPad + vShift);
    tr.setBottom(tr.bottom() + vPad);
    // A selected tab drops the vertical shift. Its top is computed again from oldTop because tr's
    // top has already been moved.
    if ((opt->state & State_Selected) && !triangular) {
        tr.setTop(oldTop - vPad);
        tr.setRight(tr.right() - hShift);
    }
    const int margin = int(uiScale() * 4);
    int leftSpace = margin;
    int rightSpace = margin;
    // A tab button reserves its width and a margin on both sides: 16 pixels with a margin of 4
    // take 24. For a vertical tab its height counts instead.
    if (opt->leftButtonSize.width() >= 1 && opt->leftButtonSize.height() >= 1)
        leftSpace = (vertical ? opt->leftButtonSize.height() : opt->leftButtonSize.width()) + 2 * margin;
    if (opt->rightButtonSize.width() >= 1 && opt->rightButtonSize.height() >= 1)
        rightSpace = (vertical ? opt->rightButtonSize.height() : opt->rightButtonSize.width()) + 2 * margin;
    if (!opt->icon.isNull()) {
        QSize size = opt->iconSize;
        // A negative size means the option carries no icon size, so the small icon metric is used
        // as a square.
        if (size.width() < 0 || size.height() < 0) {
            const int e = pixelMetric(PM_SmallIconSize, opt, widget);
            size = QSize(e, e);
        }
        const QSize actual = opt->icon.actualSize(size, (opt->state & State_Enabled) ? QIcon::Normal : QIcon::Disabled,
                                                  (opt->state & State_Selected) ? QIcon::On : QIcon::Off);
        // The extra 1 makes up for QRect's inclusive bottom. With top 0, bottom 29 and height 16
        // the icon starts at 14 - 8 + 1 = 7, leaving 7 rows above and 7 below.
        QRect ir(tr.left() + leftSpace, (tr.top() + tr.bottom()) / 2 - actual.height() / 2 + 1, actual.width(),
                 actual.height());
        if (!vertical)
            ir = visualRect(opt->direction, opt->rect, ir);
        // Written only when the tab has an icon; otherwise the caller's rectangle keeps its old
        // value.
        if (iconRect)
            *iconRect = ir;
        leftSpace += actual.width() + margin;
    }
    const int minimum = triangular ? 2 : hPad;
    // The padding is a lower limit, not an addition. With hPad 12, a bare margin of 4 is raised to
    // 12, while 24 for an icon of 16 and its margins is used as it is.
    tr.setLeft(tr.left() + std::max(leftSpace, minimum));
    tr.setRight(tr.right() - std::max(rightSpace, minimum));
    // Right-to-left mirroring is done within opt->rect, so it is left out for vertical tabs, whose
    // rectangle is in rotated coordinates.
    if (textRect)
        *textRect = vertical ? tr : visualRect(opt->direction, opt->rect, tr);
}

} // namespace Orvex::Style
