/*
 * Asks a modal question about unsaved changes and returns the answer as an integer code. The
 * dialog is built for each call, in a rounded or a plain window by style, and its three buttons
 * feed one signal mapper that turns a click into the dialog's result. The call blocks in exec()
 * until then, and the unique_ptr deletes the dialog and its children on return.
 */
#include "gui/widgets/AskSaveChanges.h"

#include "gui/styles/StyleRegistry.h"
#include "gui/styles/UiScale.h"
#include "gui/widgets/ApplicationServices.h"
#include "gui/widgets/RoundedShadowdedDialog.h"

#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalMapper>
#include <QVBoxLayout>

#include <memory>

namespace Orvex::GUI {

int askSaveChanges(QWidget* parent, const QString& name)
{
    auto tr = [](const char* text) { return QCoreApplication::translate("QuitDialog", text); };
    std::unique_ptr<QDialog> dialog;
    RoundedShadowdedDialog* rounded = nullptr;
    if (Style::isModernStyle()) {
        rounded = new RoundedShadowdedDialog(parent);
        // Both pointers name one object: the unique_ptr owns it, while the typed pointer is kept
        // for setContentLayout() below.
        dialog.reset(rounded);
    } else {
        dialog = std::make_unique<QDialog>(parent, Style::dialogWindowFlags());
    }
    dialog->setWindowTitle(tr("Attention"));
    const bool plugin = isPluginDeliverable();
    QString message;
    if (plugin)
        message = name.isEmpty() ? tr("Do you want to apply the changes?") : tr("Do you want to apply the changes to %1?").arg(name);
    else
        message = name.isEmpty() ? tr("Do you want to save the changes?") : tr("Do you want to save the changes to %1?").arg(name);
    // The buttons start without a parent; installing the outer layout later hands them to the
    // dialog, which then deletes them.
    auto* dontSave = new QPushButton(plugin ? tr("&Don't apply") : tr("&Don't save"));
    auto* save = new QPushButton(plugin ? tr("&Apply") : tr("&Save"));
    auto* cancel = new QPushButton(tr("Cancel"));
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(dontSave);
    buttons->addSpacing(20);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    auto* box = new QVBoxLayout();
    box->setSpacing(9);
    auto* label = new QLabel(message);
    label->setAlignment(Qt::AlignCenter);
    box->addWidget(label);
    box->addLayout(buttons);
    if (rounded)
        rounded->setContentLayout(box);
    else
        dialog->setLayout(box);
    save->setDefault(true);
    save->setFocus(Qt::OtherFocusReason);
    auto* mapper = new QSignalMapper(dialog.get());
    mapper->setMapping(dontSave, 0x800000);
    mapper->setMapping(save, 0x800);
    mapper->setMapping(cancel, 0x400000);
    for (QPushButton* b : {dontSave, save, cancel})
        QObject::connect(b, &QPushButton::clicked, mapper, qOverload<>(&QSignalMapper::map));
    // The mapped number becomes the dialog's result, so a click on the save button makes exec()
    // return 0x800.
    QObject::connect(mapper, &QSignalMapper::mappedInt, dialog.get(), &QDialog::done);
    const int result = dialog->exec();
    // Escape or closing the window rejects the dialog with 0, which is reported as Cancel.
    return result == 0 ? 0x400000 : result;
}

} // namespace Orvex::GUI
