#pragma once

#include "foundation/SettingsGroup.h"

class QObject;

// The application object's services that the widgets use, reached without a dependency on the
// application layer above gui/: its settings groups and its language-change signal.
//
// Settings go to the application's Qt settings store (organisation "Orvex", application
// "Pentimore", base group empty as in the standalone editor) unless another store is installed
// (tests, embedding hosts). The language signal is the application object's
// "languageChanged(QString)" when it has one; without it the widgets simply are never
// retranslated. GUI thread only.

namespace Orvex::GUI {

// The group "<base>/<name>" of the application's store; the root group for an empty name.
SettingsGroupRW applicationSettingsGroup(const QString& name);
// Installs a store (not owned; must outlive its use); null restores the application's settings.
void setApplicationSettingsStore(ISettings* store);
// The base group ("" in the standalone editor, the host's group in the plug-in).
void setApplicationBaseGroup(const QString& base);

// Whether this process is the plug-in main module (edits one image for a host: "apply" instead
// of "save" in its questions). False in the standalone editor.
bool isPluginDeliverable();
void setPluginDeliverable(bool plugin);

// Connects the application object's languageChanged(QString) to the receiver's slot (a SLOT()
// string). False when the application object has no such signal.
bool connectLanguageChanged(QObject* receiver, const char* slot);

} // namespace Orvex::GUI
