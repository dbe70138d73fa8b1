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

} // namespace Orvex::GUI
