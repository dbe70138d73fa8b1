#pragma once
// RetouchJob: one item the retouching filter queues for its worker. It carries what the job needs
// from the GUI thread's state as it was when the job was queued: the task kind, the restoring
// tools' options, the pen's size, shape and spacing, its protect and clone options, the local
// run's engine, the line task's stroke and the event. A tool switch or an option change on the
// GUI thread never reaches a job already queued or running.

#include "filters/retouch/PenEvent.h"
#include "foundation/PointT.h"
#include "restore/shared/RetouchToolOptions.h"
#include "restore/shared/RetouchValues.h"

#include <vector>

namespace Orvex::Document::Filters {

// The pen's options that a stroke reads from its start to its commit.
struct PenJobOptions
{
    int penAngle = 0;
    bool penEllipse = true;
    // Marks of the selection / exclusion a plain pen keeps.
    bool protectRed = false;
    bool protectBlue = false;
    // The clone and history brushes: opacity, flips, scale, Ctrl held, the source and its anchor.
    float strength = 1.0f;
    int flipFlags = 0;
    float cloneScale = 1.0f;
    bool restoreMode = false;
    IPoint sourcePoint;
    IPoint anchorPoint;

    bool operator==(const PenJobOptions& o) const
    {
        return penAngle == o.penAngle && penEllipse == o.penEllipse && protectRed == o.protectRed &&
               protectBlue == o.protectBlue && strength == o.strength && flipFlags == o.flipFlags &&
               cloneScale == o.cloneScale && restoreMode == o.restoreMode && sourcePoint == o.sourcePoint &&
               anchorPoint == o.anchorPoint;
    }
};

struct RetouchJob
{
    int kind = eTaskNone;
    RetouchToolOptions options;
    // The pen's stamp size and the hardness and aspect that space its stamps.
    int penSize = 20;
    float penHardness = 1.0f;
    float penAspect = 1.0f;
    PenJobOptions pen;
    // The engine of the local run.
    int algorithm = AlgorithmGeneralProcessing;
    // The line task's vertices, image coordinates.
    std::vector<IPoint> lineVertices;
    // The tool's event; none for the area run and the Morvane run.
    bool hasEvent = false;
    PenEvent event;
};

// The tasks that run once per queued item without an event of their own.
constexpr bool isRunTask(int kind) { return kind == eTaskAreaRun || kind == eTaskMorvaneRun; }

// Whether a pen event queued as `b` may join the pen job `a`: same kind, same pen.
inline bool samePenJob(const RetouchJob& a, const RetouchJob& b)
{
    return a.kind == b.kind && b.hasEvent && a.penSize == b.penSize && a.penHardness == b.penHardness &&
           a.penAspect == b.penAspect && a.pen == b.pen;
}

} // namespace Orvex::Document::Filters
