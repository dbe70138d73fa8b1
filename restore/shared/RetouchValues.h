#pragma once
// The numbers that the retouching filter, its pens and its engines agree on: the values of the
// stroke map, the task kinds of the filter's jobs, the codes its jobs report to the GUI thread
// and the engine of its algorithm setting. They
// travel as plain ints and bytes (settings, pen events, the stroke map's samples), so they are
// constants rather than enum classes.

#include <cstdint>

namespace Orvex {
namespace Document {
namespace Filters {

// ---- Stroke-map values (one byte per pixel of the edited layer).
constexpr std::uint8_t kStrokeUnmarked = 0;
// To be rebuilt: Selection Brush, Selection Bucket, Magic Wand; the area run's input.
constexpr std::uint8_t kStrokeSelection = 1;
// Protected (Exclusion Tool): never a source, never changed by an engine.
constexpr std::uint8_t kStrokeExclusion = 2;
// The region being rebuilt: the local run's fill, the area run's current region. Every engine
// entry is called with it as its hole value.
constexpr std::uint8_t kStrokeLocalRun = 4;
// Never stored: the pens' "no value is protected", the flood fill's transient mark.
constexpr std::uint8_t kStrokeNoValue = 10;

// ---- Task kinds: what the filter's next job does.
enum TaskKind : int {
    eTaskNone = 0,
    eTaskAreaRun = 1,
    eTaskStrokePen = 2, // Selection Brush, Exclusion Tool, Eraser
    eTaskBucket = 3,
    eTaskMagicWand = 4,
    eTaskLine = 5,
    eTaskLocalRun = 6,
    eTaskPatch = 7,
    eTaskSpot = 8,
    eTaskHistoryPen = 9,
    eTaskClonePen = 10,
    eTaskMorvanePen = 11,
    eTaskMorvaneRun = 12, // the solve after a Morvane Brush stroke
};

// The brush tools, which stamp a coverage and copy a source instead of writing stroke values.
constexpr bool isStampBrushTask(int kind) { return kind >= eTaskHistoryPen && kind <= eTaskMorvanePen; }

// ---- Codes a job sends to the GUI thread (RestoreContext::EmitSignalToGUI); each send blocks
// until the GUI thread has handled it.
constexpr int kReportStarted = -1;
constexpr int kReportFinished = -2;
constexpr int kReportFailed = -3;  // failed or cancelled
constexpr int kReportPartial = -4; // a part of the result is in the work plane: show it

// ---- The algorithm setting: which engine the area run and the local run call. Any value but
// 1 and 2 selects PentimoreCore_ai.
enum RestoreAlgorithm : int {
    AlgorithmContentAware = 0,     // "AI Content-Aware": PentimoreCore_ai
    AlgorithmGeneralProcessing = 1, // "General Processing": PentimoreCore
    AlgorithmSmallDetails = 2,     // "Small Details": PentimoreCore_v3
};

} // namespace Filters
} // namespace Document
} // namespace Orvex
