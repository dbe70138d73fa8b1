#pragma once
// The print job's page loop. It runs on the print filter's worker thread, works out sheet by sheet
// what goes where and hands every drawing step to a command callback, which (through the blocking
// report) has the GUI thread draw it on the printer. The image comes from the document's pyramid in
// tiles of 3072 x 3072 pixels, converted into the output profile; the painter's window-to-viewport
// mapping scales it to the device.

#include "app/print/PrintParams.h"
#include "foundation/ProgressData.h"
#include "foundation/RectRegion.h"
#include "storage/ColorProcessing.h"

#include <QColor>
#include <QImage>

#include <functional>
#include <vector>

class QPainter;
class QPrinter;

namespace Orvex {

namespace DataStorage {
class DataPyramid;
}

// The parameters of the command being drawn: written by the worker while the GUI thread waits,
// read by the GUI thread while the worker waits.
struct PrintDrawRecord
{
    QColor fillColor;
    RectRegion::container_type fillRects;
    PrintRect viewport;
    PrintRect window;
    QPoint imagePos;
    QRectF clipRect;  // a width or height <= 0: no clipping
    std::vector<DPoint> cutLines;
};

enum PrintReport { kPrintStarted = -1, kPrintDone = -2, kPrintFailed = -3, kPrintCommand = 1 };
enum PrintCommand { kDrawImage = 0, kFillRects = 1, kFillBackground = 2, kDrawCutLines = 3, kNewSheet = 4 };

constexpr int kPrintTileSide = 3072;

class PrintJob
{
public:
    struct Input
    {
        tPrintParams params;
        DPoint documentDpi{72.0, 72.0};
        const DataStorage::DataPyramid* source = nullptr;
        DataStorage::ProfilePtr outputProfile;
        // Sets of sheets the job draws: more than one when the printer makes no copies itself.
        int copies = 1;
    };
    // Runs one command; returns after it was drawn.
    using CommandSink = std::function<void(int command)>;

    PrintJob(const Input& input, PrintDrawRecord& record, QImage& tileImage, CommandSink sink);
    // False when the job failed or was cancelled.
    bool run(DataStorage::ProgressData& progress);

private:
    bool runPageMode(DataStorage::ProgressData& progress);
    bool runPosterMode(DataStorage::ProgressData& progress);
    bool runOnce(DataStorage::ProgressData& progress);
    bool drawPosterSheet(DataStorage::ProgressData& progress, int column, int row);
    void drawPosterLabel(const PrintRect& frame, const PrintRect& area, int column, int row);
    bool tileImage(int level, const IRect& rect);
    void command(int number);

    Input in_;
    PrintDrawRecord& record_;
    QImage& tile_;
    CommandSink sink_;
    double f_ = 0.0;
    double scale_ = 0.0;
    PrintSize copy_;
    DPoint origin_;
    PrintSize full_;
    PrintSize step_;
    // level-0 pixels per printed inch, across and down (a document's resolutions may differ)
    DPoint ppi_;
};

// Executes one drawing command on the painter (GUI thread). Sets cancel when the printer refuses
// a new sheet.
void executePrintCommand(QPainter& painter, QPrinter* printer, int command, const PrintDrawRecord& record,
                         const QImage& tileImage, const tPrintParams& params, bool& cancel);

// The smallest level of the pyramid that is at least width wide or height high, level 0 when
// none is: the image is never read coarser than the device needs in at least one direction.
int levelReaching(const DataStorage::DataPyramid& pyramid, int width, int height);

// The sheet label: text drawn in grey on white into a new image at most pixelSize high; false
// when there is no room or it misses a non-empty clip.
bool renderPageLabel(QImage& image, int pixelSize, const QString& text, const QRect& clipRect, const QPoint& position);

} // namespace Orvex
