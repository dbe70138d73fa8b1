// The top bar's "Adjustments" menu: a new levels (Ctrl+L), curves (Ctrl+M), brightness/contrast
// vibrance/saturation, hue/saturation, exposure, photo filter, colour balance, threshold, posterize,
// black-and-white, selective colour, gradient map or 3D LUT layer edited in its panel.

#include "app/AdjustmentLayerDialog.h"
#include "app/EnabledFollower.h"
#include "app/PluginUI.h"
#include "app/PostCorrection.h"
#include "filters/adjustments/Adjustment_BlackAndWhite.h"
#include "filters/adjustments/Adjustment_BrightnessContrast.h"
#include "filters/adjustments/Adjustment_ColorBalance.h"
#include "filters/adjustments/Adjustment_Curves.h"
#include "filters/adjustments/Adjustment_Exposure.h"
#include "filters/adjustments/Adjustment_GradientMapNoise.h"
#include "filters/adjustments/Adjustment_GradientMapSolid.h"
#include "filters/adjustments/Adjustment_HueSaturation.h"
#include "filters/adjustments/Adjustment_LUT3D.h"
#include "filters/adjustments/Adjustment_Levels.h"
#include "filters/adjustments/Adjustment_PhotoFilter.h"
#include "filters/adjustments/Adjustment_Posterize.h"
#include "filters/adjustments/Adjustment_SelectiveColor.h"
#include "filters/adjustments/Adjustment_Threshold.h"
#include "filters/adjustments/Adjustment_VibranceSaturation.h"
#include "gui/styles/StyleIcons.h"

#include <QAction>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QMenu>
#include <QToolButton>

namespace Orvex {

// Builds the button and its menu in code and places them beside btnBatch. No adjustment object
// exists until an entry is chosen: each handler then creates one and passes it to
// newAdjustmentLayer, which checks the workspace and opens the editor.
void PluginUI::setupAdjustmentsMenu()
{
    // The new button shares btnBatch's parent, because the layout searched at the end of this
    // method belongs to that parent and places its children.
    auto* button = new QToolButton(btnBatch->parentWidget());
    button->setObjectName(QStringLiteral("btnAdjustments"));
    button->setToolTip(QCoreApplication::translate("PluginUIClass", "Adjustments"));
    // The button has no action of its own, so a press opens the menu at once, without the hold
    // that a delayed popup needs.
    button->setPopupMode(QToolButton::InstantPopup);
    button->setAutoRaise(btnBatch->autoRaise());
    // shaped as the other top-bar buttons, so that its icon follows the interface scale with theirs
    Style::setShapeAndIcon(button, "topbar/adjustments", "None");
    // The button is the menu's parent and so deletes it; QToolButton::setMenu takes no ownership
    // by itself.
    auto* menu = new QMenu(button);
    menu->setObjectName(QStringLiteral("menuAdjustments"));
    QAction* levels = menu->addAction(QCoreApplication::translate("PluginUIClass", "Levels..."));
    levels->setObjectName(QStringLiteral("actionLevels"));
    levels->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    levels->setShortcutContext(Qt::WindowShortcut);
    // The action is added to the window as well as to the menu, so that Ctrl+L is tied to the
    // window itself and works while the menu is closed.
    addAction(levels);
    EnabledFollower::follow(button, levels); // off with the top bar, as the menu is
    connect(levels, &QAction::triggered, this, &PluginUI::newLevelsLayer);
    QAction* curves = menu->addAction(QCoreApplication::translate("PluginUIClass", "Curves..."));
    curves->setObjectName(QStringLiteral("actionCurves"));
    curves->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    curves->setShortcutContext(Qt::WindowShortcut);
    // Curves needs the same two steps as levels: the window must hold the action for Ctrl+M, and
    // its enabled state must follow the button, since disabling the top bar does not disable an
    // action held by the window. The entries below have no shortcut and can be reached only
    // through the button.
    addAction(curves);
    EnabledFollower::follow(button, curves);
    connect(curves, &QAction::triggered, this, &PluginUI::newCurvesLayer);
    QAction* bc = menu->addAction(QCoreApplication::translate("PluginUIClass", "Brightness/Contrast..."));
    bc->setObjectName(QStringLiteral("actionBrightnessContrast"));
    connect(bc, &QAction::triggered, this, [this] {
        // The second argument is a translation key in the context "Adjustments", separate from the
        // menu text, which is looked up in "PluginUIClass". Changing one does not change the
        // other.
        newAdjustmentLayer(new Document::Adjustment_BrightnessContrast(), "Brightness/Contrast");
    });
    QAction* vs = menu->addAction(QCoreApplication::translate("PluginUIClass", "Vibrance/Saturation..."));
    vs->setObjectName(QStringLiteral("actionVibranceSaturation"));
    connect(vs, &QAction::triggered, this, [this] {
        newAdjustmentLayer(new Document::Adjustment_VibranceSaturation(), "Vibrance/Saturation");
    });
    QAction* hs = menu->addAction(QCoreApplication::translate("PluginUIClass", "Hue/Saturation..."));
    hs->setObjectName(QStringLiteral("actionHueSaturation"));
    // The key here is "HueSaturation", without the slash of the menu text. Qt returns the key
    // itself when a language has no entry for it, so the key may also be what the user reads.
    connect(hs, &QAction::triggered, this,
            [this] { newAdjustmentLayer(new Document::Adjustment_HueSaturation(), "HueSaturation"); });
    QAction* exposure = menu->addAction(QCoreApplication::translate("PluginUIClass", "Exposure..."));
    exposure->setObjectName(QStringLiteral("actionExposure"));
    connect(exposure, &QAction::triggered, this,
            [this] { newAdjustmentLayer(new Document::Adjustment_Exposure(), "Exposure"); });
    QAction* photo = menu->addAction(QCoreApplication::translate("PluginUIClass", "Photo Filter..."));
    photo->setObjectName(QStringLiteral("actionPhotoFilter"));
    connect(photo, &QAction::triggered, this,
            [this] { newAdjustmentLayer(new Document::Adjustment_PhotoFilter(), "PhotoFilter"); });
    QAction* balance = menu->addAction(QCoreApplication::translate("PluginUIClass", "Color Balance..."));
    balance->setObjectName(QStringLiteral("actionColorBalance"));
    connect(balance, &QAction::triggered, this,
            [this] { newAdjustmentLayer(new Document::Adjustment_ColorBalance(), "ColorBalance"); });
    QAction* threshold = menu->addAction(QCoreApplication::translate("PluginUIClass", "Threshold..."));
    threshold->setObjectName(QStringLiteral("actionThreshold"));
    connect(threshold, &QAction::triggered, this,
            [this] { newAdjustmentLayer(new Document::Adjustment_Threshold(), "Threshold"); });
    QAction* posterize = menu->addAction(QCoreApplication::translate("PluginUIClass", "Posterize..."));
    posterize->setObjectName(QStringLiteral("actionPosterize"));
    connect(posterize, &QAction::triggered, this,
            [this] { newAdjustmentLayer(new Document::Adjustment_Posterize(), "Posterize"); });
    // An entry making a new layer of what `make` gives, named `name` in the context "Adjustments".
    auto add = [this, menu](const char* object, const char* text, const char* name, auto make) {
        QAction* action = menu->addAction(QCoreApplication::translate("PluginUIClass", text));
        action->setObjectName(QLatin1String(object));
        // The handler outlives both this method and `add`, so it copies `name` and `make` instead
        // of referring to them. Copying the bare pointer is enough because the names passed below
        // are string literals, which live as long as the program.
        connect(action, &QAction::triggered, this, [this, name, make] { newAdjustmentLayer(make(), name); });
    };
    // In a menu text a single ampersand marks the access key, so the doubled one is needed to show
    // "Black & White...".
    add("actionBlackAndWhite", "Black && White...", "Black && White", [] { return new Document::Adjustment_BlackAndWhite(); });
    add("actionSelectiveColor", "Selective Color...", "SelectiveColor", [] { return new Document::Adjustment_SelectiveColor(); });
    add("actionGradientMapSolid", "Gradient Map...", "GradientMapSolid", [] { return new Document::Adjustment_GradientMapSolid(); });
    add("actionGradientMapNoise", "Noise Gradient Map...", "GradientMapNoise", [] { return new Document::Adjustment_GradientMapNoise(); });
    add("action3DLUT", "3D LUT...", "3D LUT", [] { return new Document::Adjustment_LUT3D(); });
    button->setMenu(menu);
    // With any other kind of layout the cast gives null, and the button stays a child of the bar
    // that no layout positions.
    if (auto* row = qobject_cast<QBoxLayout*>(btnBatch->parentWidget()->layout())) {
        // The new button goes right after btnBatch: with btnBatch at index 4 it is inserted at 5.
        // If btnBatch is not a direct item of this layout, indexOf gives -1 and the button is
        // appended at the end.
        const int at = row->indexOf(btnBatch);
        row->insertWidget(at < 0 ? row->count() : at + 1, button);
    }
}

// Takes over `adjustment`, which callers pass as a fresh object and must not use or delete
// afterwards. `name` is the untranslated key of the layer's name. Without a document, or while a
// transaction is open, nothing is added.
void PluginUI::newAdjustmentLayer(Document::Adjustment* adjustment, const char* name)
{
    // Ownership is taken before the checks, so that the early return lets go of the object too.
    Document::Adjustment::ptr_t owned(adjustment);
    if (!workspace_ || !workspace_->GetDocument() || workspace_->InTransaction())
        return;
    // The post-corrections act on the result of every adjustment: they stay on top.
    const PostCorrection& post = *postCorrection_;
    // The ids are read at each call, since they are members of the post-correction object and a
    // list stored earlier could name layers that are no longer the current ones.
    const std::vector<uint32_t> corrections = {post.blackAndWhiteLayerId, post.brightnessContrastLayerId,
                                               post.hueSaturationLayerId, post.vignetteLayerId};
    // The dialog gets only a plain pointer; `owned` holds the adjustment until this method ends.
    const bool kept = AdjustmentLayerDialog::addAndEdit(
        *workspace_, owned.get(), QCoreApplication::translate("Adjustments", name), this, corrections);
    // The result is only logged, as 1 or 0; nothing in the window depends on it here.
    qWarning("PUI.adjustment done %d\n", kept ? 1 : 0);
}

// Serves both the menu entry and Ctrl+L, which trigger the same action. The checks on document and
// transaction are left to newAdjustmentLayer.
void PluginUI::newLevelsLayer()
{
    newAdjustmentLayer(new Document::Adjustment_Levels(), "Levels");
}

// The counterpart for Ctrl+M, with the same checks made further on.
void PluginUI::newCurvesLayer()
{
    newAdjustmentLayer(new Document::Adjustment_Curves(), "Curves");
}

} // namespace Orvex
