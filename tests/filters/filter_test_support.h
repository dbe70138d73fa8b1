#pragma once
// Shared helpers of the filter tests: the offscreen application, a photo-like document in a
// workspace with its retouching filter connected, waiting for the filter's worker, and plain
// sample access for comparisons.

#include "document/workspace/WorkSpace.h"
#include "filters/retouch/Pentimore.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace FilterTest {

using namespace Orvex;
using namespace Orvex::Document;
using namespace Orvex::Document::Filters;

void ensureApp();

// The smooth background every test photo is made of (a formula, so tests can check a rebuild
// against it): 8-bit RGB at (x, y) for channel c (0 red, 1 green, 2 blue).
uint8_t background(int x, int y, int c);

// A width x height RGB + alpha document of one raster layer (id 1, selected) whose colours are the
// background, with dark square defects of side `defect` centred on each of `defects`.
DocumentData::ptr_t makePhoto(int width, int height, const std::vector<IPoint>& defects = {}, int defect = 0);
// The same document with these 8-bit RGB samples (3 per pixel, row by row) and, when given, these
// transparency samples (1 per pixel; else fully opaque).
DocumentData::ptr_t makePhotoOf(int width, int height, const std::vector<uint8_t>& rgb,
                                const std::vector<uint8_t>& alpha = {});

// A workspace with the document installed and a retouching filter connected to it.
struct Bench
{
    explicit Bench(const DocumentData::ptr_t& doc, Pentimore* custom = nullptr);
    ~Bench();
    WorkSpace::ptr_t ws;
    Pentimore::ptr_t filter;
};

// Handles events until the filter's worker holds no job and has nothing pending (or 60 s pass).
bool waitIdle(Pentimore& filter);
// Handles events until done() holds; false when a minute passes first (a hang, not a slow machine).
bool waitUntil(const std::function<bool()>& done);

// All samples of one channel of the current document's layer 1, row by row.
std::vector<uint8_t> layerChannel(const WorkSpace& ws, int channelId);
std::vector<uint8_t> channelBytes(const DataStorage::DataChannel& channel);
int undoSteps(WorkSpace& ws);

// Checks the palette's Morvane Brush (entry 12) and gives it a pen of `size` and a fixed source
// offset from `anchor` to `source`; false when the palette has no such entry.
bool takeHealingBrush(Pentimore& f, int size, IPoint source, IPoint anchor);

// A pen event as the canvas posts it.
PenEvent penEvent(int kind, double x, double y, const QVariant& data = QVariant());

} // namespace FilterTest
