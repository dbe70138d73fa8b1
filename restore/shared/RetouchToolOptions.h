#pragma once

// The option values of the three restoring tools (Linear Retouch, Spot Remover, Patch Tool).
//
// The retouching filter keeps one process-wide record: its panel stores the values on the GUI
// thread when it queues a task, the restorers read them on the worker thread. Reading and storing
// go through one mutex and copy the whole record, so a task always sees one consistent set even
// while the panel stores the next. An engine takes its snapshot once at the start of a run.

namespace Orvex {
namespace Document {
namespace Filters {

struct RetouchToolOptions
{
    bool gradient = true;        // "Gradient": Linear Retouch fills each run from both ends and blends
    int zone = 4;                // "Zone of Influence" 1..12: Linear Retouch patch half-size
    int radius = 2;              // "Radius" 1..5: Linear Retouch search half-window (gradient on)
    int spotSize = 30;           // "Tool Size" 7..100: Spot Remover spot diameter
    bool spotEllipse = true;     // "Is Ellipse": Spot Remover heals the disc only
    int patchSize = 16;          // "Patch Size" 1..300: Patch Tool square half-size
    bool flipHorizontal = false; // "Horizontal Flip": Patch Tool mirrors the source left to right
    bool flipVertical = false;   // "Vertical Flip": Patch Tool mirrors the source top to bottom

    // The values clamped into the panel's ranges: values set outside the panel must not turn
    // into empty patches or unbounded work.
    RetouchToolOptions sanitized() const;

    // A copy of the process-wide record; any thread.
    static RetouchToolOptions current();
    // Replaces the process-wide record; any thread (the panel, on the GUI thread).
    static void store(const RetouchToolOptions& options);
};

} // namespace Filters
} // namespace Document
} // namespace Orvex
