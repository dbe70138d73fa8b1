/*
 * Fills the preference controls from the stored settings and writes them back when the user
 * accepts. The constructor loads the controls and remembers the style and scale it found. Reset
 * changes the controls only, so its values reach the settings through the OK slot, which stores
 * them, applies language and style, and closes the dialog.
 */
#include "app/OptionsUI.h"

#include "app/OrvexApplication.h"
#include "app/detail/MainWindowSettings.h"
#include "foundation/SettingsNumbers.h"
#include "gui/styles/StyleRegistry.h"
#include "gui/styles/UiScale.h"

#include <algorithm>
#include <cmath>

namespace Orvex {

using namespace MainWindowDetail;

OptionsUI::OptionsUI(QWidget* parent) : GUI::FileOptionsDialog(parent, GUI::FileOptionsDialog::StandardFlags)
{
    // Creates the controls, so it precedes any use of them. It also connects the
    // on_<object>_<signal> slots by name: renaming a button or slot breaks that link without a
    // compile error.
    setupUi(this);
    GUI::FileOptionsDialog::addTitleMargin(verticalLayout, GUI::FileOptionsDialog::TitleSpace);
    recentParam->setText(QCoreApplication::translate("OptionsUIClass", "Recent Files"));
    if (auto* app = OrvexApplication::instance())
        app->fillLanguageCombo(langCombo);
    Style::fillStyleList(styleCombo);
    Style::fillScaleList(scaleCombo);
    // Taken once the combos are filled; OK compares against these to decide whether the style must
    // be rebuilt.
    initialStyle = styleCombo->currentData().toString();
    initialScale = scaleCombo->currentData().toDouble();

    (setting(QStringLiteral("InitZoom"), false).toBool() ? btnZoom100 : btnZoomFit)->setChecked(true);
    // Held to the controls' range before rounding: a giant has no int to round to.
    const double alpha = storedDouble(setting(QStringLiteral("Tools/PenAlpha"), 0.6), 0.6);
    // A stored 0.6 gives 60, while 0.05 gives 5 and is raised to 20.
    const int opacity = int(std::lround(std::clamp(alpha * 100.0, 20.0, 100.0)));
    // The ranges come before the values, since Qt's default maximum of 99 would cut 100 down.
    sliderOpacity->setRange(20, 100);
    spinBoxOpacity->setRange(20, 100);
    sliderOpacity->setValue(opacity);
    spinBoxOpacity->setValue(opacity);
    // The two controls follow each other without looping, because valueChanged is emitted only on
    // a real change.
    connect(sliderOpacity, SIGNAL(valueChanged(int)), spinBoxOpacity, SLOT(setValue(int)));
    connect(spinBoxOpacity, SIGNAL(valueChanged(int)), sliderOpacity, SLOT(setValue(int)));
    chkToolPanel->setChecked(setting(QStringLiteral("Tools/ShowPanel"), false).toBool());
#ifdef ORVEX_PLUGIN_BUILD
    // the plug-in build opens no files, so it keeps no recent ones
    widgetRecent->hide();
#else
    recentParam->setRange(5, 30);
    recentParam->setSteps(5);
    recentParam->setValue(storedInt(setting(QStringLiteral("recentCount"), 10), 10));
    widgetRecent->show();
#endif
    chkLockTopPanel->setChecked(setting(QStringLiteral("Topbar/LockPanel"), true).toBool());
}

OptionsUI::~OptionsUI() = default;

void OptionsUI::on_btnOk_clicked()
{
    if (auto* app = OrvexApplication::instance())
        app->switchLanguage(langCombo->currentData().toString());
    const QString style = styleCombo->currentData().toString();
    const double scale = scaleCombo->currentData().toDouble();
    storeSetting(QStringLiteral("Style"), style);
    storeSetting(QStringLiteral("UIScale"), scale);
    // Exact comparison of the scales works here, as both are read from the combo's item data.
    if (style != initialStyle || scale != initialScale)
        Style::setUiScale(Style::createStyle(style), scale);
    storeSetting(QStringLiteral("InitZoom"), btnZoom100->isChecked());
    // Stored as a fraction, the inverse of the constructor's conversion: 60 becomes 0.6.
    storeSetting(QStringLiteral("Tools/PenAlpha"), sliderOpacity->value() / 100.0);
    storeSetting(QStringLiteral("Tools/ShowPanel"), chkToolPanel->isChecked());
#ifndef ORVEX_PLUGIN_BUILD
    storeSetting(QStringLiteral("recentCount"), recentParam->value());
#endif
    storeSetting(QStringLiteral("Topbar/LockPanel"), chkLockTopPanel->isChecked());
    accept();
}

void OptionsUI::on_btnCancel_clicked()
{
    reject();
}

void OptionsUI::on_btnReset_clicked()
{
    const int style = styleCombo->findData(Style::defaultStyleName(), Qt::UserRole,
                                           Qt::MatchExactly | Qt::MatchCaseSensitive);
    // findData returns -1 when the default style is not listed; the selection then stays.
    if (style >= 0)
        styleCombo->setCurrentIndex(style);
    scaleCombo->setCurrentIndex(0);
    btnZoomFit->setChecked(true);
    // The same default as the constructor's fallback of 0.6.
    sliderOpacity->setValue(60);
    chkToolPanel->setChecked(false);
#ifndef ORVEX_PLUGIN_BUILD
    recentParam->setValue(10);
#endif
    // Under a modern style the lock keeps its current state.
    if (!Style::isModernStyle())
        chkLockTopPanel->setChecked(true);
}

} // namespace Orvex
