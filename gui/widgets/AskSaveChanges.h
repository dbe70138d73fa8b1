#pragma once

#include <QString>

class QWidget;

// The save-changes question: 0x800 (save, or apply in the plug-in), 0x800000 (don't), 0x400000
// (Cancel, or closed otherwise) - the values of QMessageBox::Save, Discard and Cancel.

namespace Orvex::GUI {

int askSaveChanges(QWidget* parent, const QString& documentName);

} // namespace Orvex::GUI
