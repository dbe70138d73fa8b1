/*
 * Keeps the working colours in one shared object and carries them between runs through the
 * settings. The first caller of instance() creates the set and loads it; the destructor saves it
 * when the last holder lets go. Setters store the new colour before they emit, so a listener that
 * reads the set back sees the new state.
 */
#include "gui/colour/ColorSet.h"

#include "gui/widgets/ApplicationServices.h"

#include "foundation/SettingsGroup.h"
#include "foundation/SettingsNumbers.h"

namespace Orvex::GUI {

namespace {
const QString kGroup = QStringLiteral("Components/SharedColorSet");

// A weak pointer finds the living set without keeping it alive; a strong one here would put off
// the save until static destruction.
std::weak_ptr<ColorSet>& weakInstance()
{
    static std::weak_ptr<ColorSet> weak;
    return weak;
}

DataStorage::ColorExchange opaque(int r, int g, int b) { return DataStorage::ColorExchange(QColor(r, g, b)); }
} // namespace

std::shared_ptr<ColorSet> ColorSet::instance()
{
    if (std::shared_ptr<ColorSet> existing = weakInstance().lock())
        return existing;
    // The constructor is private, so std::make_shared could not call it.
    std::shared_ptr<ColorSet> created(new ColorSet());
    weakInstance() = created;
    return created;
}

ColorSet::ColorSet() : foreground_(opaque(0, 0, 0)), background_(opaque(0, 0, 0)), customColors_(CustomCount)
{
    const SettingsGroupRW rw = applicationSettingsGroup(kGroup);
    const SettingsGroupRO group(rw);
    foreground_ = DataStorage::ColorExchange::readSettings(group, QStringLiteral("ForegroundColor"), opaque(0, 0, 0));
    background_ = DataStorage::ColorExchange::readSettings(group, QStringLiteral("BackgroundColor"), opaque(255, 255, 255));
    const SettingsGroupRO custom(group, QStringLiteral("customColors"));
    for (int i = 0; i < CustomCount; ++i) {
        const QString n = QString::number(i + 1);
        CustomColor& slot = customColors_[i];
        // Keys count from 1, so slot 0 is read from "1/drawed". This number decides whether the
        // slot is in use; an unused slot keeps its default name and colour.
        slot.drawed = storedUInt(custom.value(n + QStringLiteral("/drawed"), 0u), 0u);
        if (slot.inUse()) {
            slot.name = custom.value(n + QStringLiteral("/name"), QString()).toString();
            slot.color = DataStorage::ColorExchange::readSettings(custom, n, DataStorage::ColorExchange(QColor(Qt::transparent)));
        }
    }
}

ColorSet::~ColorSet()
{
    SettingsGroupRW group = applicationSettingsGroup(kGroup);
    DataStorage::ColorExchange::writeSettings(group, QStringLiteral("ForegroundColor"), foreground_);
    DataStorage::ColorExchange::writeSettings(group, QStringLiteral("BackgroundColor"), background_);
    SettingsGroupRW custom(group, QStringLiteral("customColors"));
    custom.remove(QString());
    for (int i = 0; i < CustomCount; ++i) {
        const QString n = QString::number(i + 1);
        const CustomColor& slot = customColors_[i];
        if (slot.inUse()) {
            DataStorage::ColorExchange::writeSettings(custom, n, slot.color);
            custom.setValue(n + QStringLiteral("/name"), slot.name);
        }
        // Written for unused slots as well, since the constructor reads this number first to
        // decide about the rest.
        custom.setValue(n + QStringLiteral("/drawed"), slot.drawed);
    }
}

// foregroundChanged reports a different colour, while foregroundInstalled follows every call, even
// one that sets the same colour again.
void ColorSet::setForegroundColor(DataStorage::ColorExchange c)
{
    if (!c.sameAs(foreground_, true)) {
        foreground_ = c;
        emit foregroundChanged(c);
    }
    emit foregroundInstalled(c);
}

void ColorSet::setBackgroundColor(DataStorage::ColorExchange c)
{
    if (!c.sameAs(background_, true)) {
        background_ = c;
        emit backgroundChanged(c);
    }
    emit backgroundInstalled(c);
}

void ColorSet::setCustomColor(int index, DataStorage::ColorExchange c)
{
    if (index < 0 || index >= CustomCount)
        return;
    CustomColor& slot = customColors_[index];
    const QRgb v = c.toQColor().rgba();
    const int a = qAlpha(v);
    // The slot changes if the alpha differs, or if a visible colour differs from the stored one.
    // Setting a fully transparent colour on an empty slot compares 0 with 0 and emits nothing.
    if (a != int(slot.drawed >> 24) || (a != 0 && !c.sameAs(slot.color, true))) {
        if (a != 0) {
            slot.drawed = v;
            slot.color = c;
        } else {
            // Alpha 0 empties the slot. The name and colour stay in memory, but inUse() is now
            // false, so the destructor does not write them.
            slot.drawed = 0;
        }
        emit customChanged(index);
    }
}

} // namespace Orvex::GUI
