#pragma once

#include "gui/widgets/FileOptionsDialog.h"

#include "ui_OptionsUI.h"

// The preferences dialog: interface language, scale and style, the initial zoom of a loaded
// image, the selection overlay's opacity, the tool-parameters panel, the number of recent files
// and the lock of the top bar. The values live in the root of the user's settings; OK writes
// them (and switches the language, and the style when it changed), Default resets the controls
// only, Cancel changes nothing. The main window passes the new values on (PluginUI::showOption).
// GUI thread.

namespace Orvex {

class OptionsUI : public GUI::FileOptionsDialog, public Ui::OptionsUIClass
{
    Q_OBJECT
public:
    explicit OptionsUI(QWidget* parent);
    ~OptionsUI() override;

private slots:
    void on_btnOk_clicked();
    void on_btnCancel_clicked();
    void on_btnReset_clicked();

private:
    QString initialStyle;
    double initialScale = 0.0;
};

} // namespace Orvex
