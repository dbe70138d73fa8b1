#pragma once
// Reading a gradient library file (".gradlib"; "gradient.presets" has the same form): the
// "Gradient" elements with their "Point" elements, apart from the widget so that it builds without
// the widgets (the fuzz target of the file links only this source and the gradient value's).

#include "algorithms/gradient/GradientData.h"

#include <QList>
#include <QString>

class QIODevice;

namespace Orvex::GUI {

struct GradientLibraryEntry {
    int id = 0;
    QString name;
    DataStorage::GradientData gradient;
};

struct GradientLibraryRead {
    QList<GradientLibraryEntry> entries; // the gradients with at least two points
    QString error;                       // empty when the file was read to its end
};

GradientLibraryRead readGradientLibrary(QIODevice& device);

// Ids: a file's id is kept as read; the built-in file's ids go 1000 below the user's. An id the
// shift would carry out of int is no id (false). The next free user id after an added one is one
// past it, held at INT_MAX at the top of the range.
bool libraryId(int fileId, bool builtIn, int& id);
int nextIdAfter(int id);

} // namespace Orvex::GUI
