// libFuzzer target of the gradient library file (".gradlib", exchanged between users): any bytes
// as the file. The read must end with its entries and error text, never with an access outside the
// data, a throw, a loop, a number cast beyond its type or a signed overflow (the target is built
// with those checks); the ids the library takes from the entries stay within int; every entry has
// two stops at least, and the editing the panels do on a gradient (sorting a stop, inserting one,
// filling in the disabled colours and opacities) stays within its stops.
#include "gui/colour/GradientLibraryFile.h"

#include "../../formats/fuzz/FuzzInput.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

using namespace Orvex::GUI;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes = quietFuzzInput(data, size);
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly | QIODevice::Text);
    const GradientLibraryRead read = readGradientLibrary(in);
    for (const GradientLibraryEntry& entry : read.entries) {
        if (entry.gradient.stops.size() < 2)
            std::abort();
        // the ids the library takes from the file, as a user file and as the built-in one
        int id = 0;
        if (libraryId(entry.id, true, id) && (id >= entry.id || nextIdAfter(id) < id))
            std::abort();
        if (nextIdAfter(entry.id) < entry.id)
            std::abort();
        Orvex::DataStorage::GradientData g = entry.gradient;
        g.updateStops();
        for (int i = 0; i < g.stops.size() && i < 64; ++i)
            (void)g.sortStop(i);
        (void)g.insertStopAt(0.5f);
        (void)g.insertStopAt(g.stops.last().position);
        (void)g.allColorEnabled();
        (void)g.allOpacityEnabled();
    }
    return 0;
}
