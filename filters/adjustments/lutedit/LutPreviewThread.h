#pragma once
// The LUT editor's preview worker: applies one published LUT to the visible areas of one level of
// the sample's pyramid, computing only what it did not compute before for the same LUT, level and
// interpolation. The dialog writes request and source only while the thread is idle and reads
// result, changed and last only after finished; the cancel flag of runProgress is the one value
// both sides touch during a run.

#include "filters/adjustments/lutedit/Adj_LUTedit_UI.h"
#include "foundation/ProgressData.h"
#include "foundation/RectRegion.h"
#include "storage/PixelPlane.h"

#include <QThread>

#include <memory>

namespace Orvex::Document {

class Adj_LUTedit_UI::PreviewThread : public QThread
{
public:
    struct Request
    {
        RectRegion areas;
        int level = -1;
        int counter = -1;
        std::shared_ptr<const cLUT_1D3_3D> lut;
        bool trilinear = false;
    };

    // Tile grid of the areas a run computes.
    static constexpr int kTile = 64;

    DataStorage::ProgressData runProgress;
    DataStorage::PixelPlane source;
    DataStorage::PixelPlane result;
    RectRegion processed;
    RectRegion changed;
    Request last;
    Request request;
    bool done = false;
    bool running = false;
    bool restart = false;

protected:
    void run() override;

private:
    // The areas still to compute: the request widened to whole tiles, less what is done.
    RectRegion pendingAreas();
    // False when cancelled part way.
    bool apply(const RectRegion& areas);
};

} // namespace Orvex::Document
