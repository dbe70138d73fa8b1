#pragma once
// Shared helpers of the document tests: the Qt application they need, documents built from small
// fixtures, and a deep record of a document (every field, every layer, every pixel) so that two
// versions are compared by content rather than by object identity.

#include "document/data/DocumentData.h"
#include "document/layers/DocPath.h"
#include "document/layers/RasterLayer.h"
#include "document/workspace/WorkSpace.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace DocTest {

using namespace Orvex;
using namespace Orvex::Document;

// The process's QApplication (offscreen), created on first use.
void ensureApp();
// Runs queued events until none are left.
void drainEvents();
// Handles events until cond holds; false when it still does not after a minute (a hang, not a
// slow machine).
bool waitUntil(const std::function<bool()>& cond);
// Delivers the thumbnail worker's reports until it has nothing left to draw; false on timeout.
bool settleThumbnails(WorkSpace& ws, int timeoutMs = 5000);

// An RGBA 8-bit plane of the size, every pixel (seed + x + 3y, seed * 7 + y, x ^ y, 255).
DataStorage::PixelPlane::ptr_t patternPlane(int width, int height, int seed);
RasterLayer::ptr_t rasterLayer(const QString& name, int width, int height, int seed);
// A document of the size with `layers` raster layers (names "L1"...), ids 1.. n, RGBA 8-bit.
DocumentData::ptr_t makeDocument(int width, int height, int layers);
// Installs a document in a workspace as its only snapshot.
void install(WorkSpace& ws, const DocumentData::ptr_t& doc);
// A path whose only vector path is the closed polygon through pts, its placement origin at origin.
DocPath::ptr_t polygonPath(const std::vector<DPoint>& pts, const DPoint& origin = DPoint(0, 0));

// Writes value into every element of one tile of a channel.
void writeTile(DataStorage::DataChannel& channel, int tx, int ty, uint8_t value);

// A deep, comparable record of a document version.
std::string describe(const DocumentData& doc);
// All samples of a channel, row by row, as bytes.
std::vector<uint8_t> channelBytes(const DataStorage::DataChannel& channel);

// A turn and mirror about the box centre, applied to a layer's placement.
struct Turn
{
    float angle;
    double sx, sy;
    bool quarter() const;
    // A quarter turn of a box whose sides differ by an odd length puts its corners on half pixels.
    bool onHalfPixels(int w, int h) const { return quarter() && (w - h) % 2 != 0; }
    XFormUtils::XFormParams applied(XFormUtils::XFormParams t) const;
};
std::ostream& operator<<(std::ostream& o, const Turn& t);

} // namespace DocTest
