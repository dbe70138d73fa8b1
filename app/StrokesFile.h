#pragma once
// Strokes files (".retouch"): the retouching filter's stroke map as an 8-bit palette PNG whose
// indices are the map's values, row by row; the palette (transparent, red, green) only serves
// viewers and is ignored on reading. The export and import commands of the main window, with the
// folder of the last strokes file remembered under "strokeFilePath".
//
// GUI thread only (the commands run dialogs and message boxes; the file functions are reentrant).

#include "storage/DataChannel.h"

#include <QString>

#include <functional>

class QAbstractButton;
class QImage;
class QWidget;

namespace Orvex {

namespace Document {
class WorkSpace;
namespace Filters {
class Pentimore;
}
} // namespace Document

// Set while a command runs, so that a second entry returns at once.
extern bool strokesImportBusy;
extern bool strokesExportBusy;

// The folder to offer for a settings key of the root group: the application-data folder for an
// empty value, the canonical folder of an existing file, an existing non-file as it is, else the
// value up to its last "/".
QString lastUsedFolder(const QString& settingsKey);
// lastUsedFolder("strokeFilePath") + "/" + the document name without its last suffix + ".retouch".
QString proposedStrokesFileName(const QString& documentName);
// "Strokes (*.retouch)", the first word translated in the context "Pentimore".
QString strokesFileFilter();

// The map as a palette image of its size (null for an empty map or one of another type than 8-bit).
QImage strokesImage(const DataStorage::DataChannel& map);
// Writes the map through "<path>.tmp", which replaces path only when complete.
bool writeStrokesFile(const DataStorage::DataChannel& map, const QString& path);
// The indices of a palette PNG as an 8-bit channel of its size; false for a file that does not
// load as a PNG, is empty or is no palette image (map unchanged then).
bool readStrokesFile(const QString& path, DataStorage::DataChannel& map);
// The map resampled over the whole of a channel of `size` (the map itself when sizes agree).
DataStorage::DataChannel strokesForSize(const DataStorage::DataChannel& map, const ISize& size);

// What the two commands act on: the window that parents the dialogs, the workspace and its
// retouching filter, the "btnShowStroke" button (may be null) and the window's wait for an idle
// workspace.
struct StrokesCommandTarget
{
    QWidget* window = nullptr;
    Document::WorkSpace* workspace = nullptr;
    Document::Filters::Pentimore* filter = nullptr;
    QAbstractButton* showStrokeButton = nullptr;
    std::function<void()> waitWhileBusy;
};

void exportStrokes(const StrokesCommandTarget& target);
void importStrokes(const StrokesCommandTarget& target);

} // namespace Orvex
