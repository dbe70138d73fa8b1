/*
 * Keeps a row of colour swatches with the newest colour first. CreateSwatches has to run before
 * colours are pushed or loaded, because both work on the swatches it builds. filledCount_ says how
 * many swatches from the left are in use; PushColor extends that run or reorders it, and
 * LoadColors and SaveColors carry it from and to a settings group.
 */
#include "gui/colour/RecentColors.h"

#include "gui/colour/ColourResources.h"
#include "gui/colour/ColorWidget.h"
#include "gui/styles/ExtendedPalette.h"
#include "storage/QtImage.h"

#include "foundation/SettingsGroup.h"
#include "foundation/SettingsNumbers.h"

#include <QEvent>
#include <QHBoxLayout>

#include <algorithm>

namespace Orvex::GUI {

using DataStorage::ColorExchange;

namespace {
// Loading and saving both resolve their group here, so they agree on the default path when the
// given group has no name.
QString groupPath(const SettingsGroupRO& group)
{
    return group.name().isEmpty() ? QStringLiteral("Gradient/RecentColors") : group.name();
}
} // namespace

RecentColors::RecentColors(QWidget* parent) : QWidget(parent) {}
RecentColors::~RecentColors() = default;

void RecentColors::CreateSwatches(int n)
{
    // An existing layout means the row is already built; a second call changes nothing, even with
    // another count.
    if (layout())
        return;
    auto* outer = new QHBoxLayout();
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    ensureColourResources();
    setCursor(DataStorage::loadCursorResource("EyeDrop_32x32.png", 2, 15));
    frame_ = new QWidget(this);
    frame_->setMaximumHeight(17);
    frame_->setMaximumWidth(145);
    auto* frameLayout = new QHBoxLayout(frame_);
    frameLayout->setSpacing(1);
    frameLayout->setContentsMargins(1, 1, 1, 1);
    QPalette black = frame_->palette();
    // The black shows through the one-pixel margins and spacing and so forms the grid lines
    // between the swatches.
    black.setBrush(QPalette::All, QPalette::Window, QBrush(Qt::black));
    frame_->setPalette(black);
    frame_->setAutoFillBackground(true);
    outer->addWidget(frame_);
    for (int i = 0; i < n; ++i) {
        auto* swatch = new ColorWidget(this);
        QPalette p = swatch->palette();
        p.setBrush(QPalette::All, QPalette::Window, QBrush(QColor(0xB4, 0xB4, 0xB4)));
        swatch->setPalette(p);
        swatch->setAutoFillBackground(true);
        SwatchLook look;
        look.frameColor = Style::extendedColor(Style::ExtendedRole::ColorComponent1);
        look.frameWidth = 0;
        look.radius = 0;
        look.bevel = false;
        look.innerBorder = false;
        swatch->setSwatchLook(look);
        swatch->id = i + 1;
        swatch->clickMode = 2;
        swatch->setFixedSize(15, 15);
        swatches_.push_back(swatch);
        // The layout makes frame_ the parent of the swatch, which is thereby deleted along with
        // it.
        frameLayout->addWidget(swatch);
        connect(swatch, &ColorWidget::colorSelected, this, &RecentColors::ColorSelected);
    }
    frame_->installEventFilter(this);
    setLayout(outer);
}

bool RecentColors::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == frame_ && event->type() == QEvent::Resize && swatches_.size() >= 2) {
        const int n = int(swatches_.size());
        frame_->setMaximumHeight(swatches_[1]->height() + 2);
        // Each swatch takes its width plus one pixel of spacing, with one more for the outer
        // margin: nine of 15 pixels give 16 * 9 + 1 = 145.
        frame_->setMaximumWidth((swatches_[1]->width() + 1) * n + 1);
        frame_->layout()->setContentsMargins(1, 1, 1, 1);
        frame_->layout()->setSpacing(1);
        return true;
    }
    return false;
}

void RecentColors::PushColor(ColorExchange c)
{
    const int n = int(swatches_.size());
    if (n == 0)
        return;
    if (filledCount_ != 0 && c.sameAs(swatches_[0]->color(), false))
        return;
    modified_ = true;
    // The slot to be overwritten is the next unused one, or the last when the row is full.
    const int b = std::min(n - 1, filledCount_);
    int k = b;
    for (int i = 0; i < filledCount_; ++i) {
        // An equal or empty swatch further left is used up instead, so pushing a colour again
        // moves it forward rather than repeating it.
        if (swatches_[i]->isEmpty() || c.sameAs(swatches_[i]->color(), false)) {
            k = i;
            break;
        }
    }
    // Goes from right to left so that each colour is copied before it is overwritten: pushing C
    // onto A B C gives k 2 and leaves C A B.
    for (int i = k; i >= 1; --i)
        if (!swatches_[i - 1]->isEmpty())
            swatches_[i]->setColor(swatches_[i - 1]->color());
    swatches_[0]->setColor(c);
    // Only taking an unused slot lengthens the run; in a full row k is at most n - 1 and the count
    // stays.
    if (k == filledCount_)
        filledCount_ = std::min(n, filledCount_ + 1);
}

void RecentColors::LoadColors(const SettingsGroupRO& given)
{
    const SettingsGroupRO group(given.store(), groupPath(given));
    // A negative count would stay negative through every push.
    filledCount_ = std::clamp(storedInt(group.value(QStringLiteral("Count"), 0), 0), 0, int(swatches_.size()));
    // The count was also limited to the swatches present, so a stored 20 with nine swatches reads
    // nine points and the index stays in range.
    for (int i = 0; i < filledCount_; ++i) {
        const SettingsGroupRO point(group, QStringLiteral("Point_%1").arg(i));
        if (point.value(QStringLiteral("Empty"), false).toBool())
            swatches_[i]->clearColor();
        else
            swatches_[i]->setColor(ColorExchange::readSettings(point, QStringLiteral("Color"), ColorExchange(2)));
    }
}

void RecentColors::SaveColors(const SettingsGroupRO& given)
{
    SettingsGroupRW group(given.store(), groupPath(given));
    group.setValue(QStringLiteral("Count"), filledCount_);
    for (int i = 0; i < filledCount_; ++i) {
        SettingsGroupRW point(group, QStringLiteral("Point_%1").arg(i));
        const bool empty = swatches_[i]->isEmpty();
        // Stored even for a filled swatch, so that loading can tell a gap from a colour and keep
        // the places.
        point.setValue(QStringLiteral("Empty"), empty);
        if (!empty)
            ColorExchange::writeSettings(point, QStringLiteral("Color"), swatches_[i]->color());
    }
    modified_ = false;
}

} // namespace Orvex::GUI
