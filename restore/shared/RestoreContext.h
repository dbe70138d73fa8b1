#pragma once

#include "foundation/ProgressData.h"
#include "foundation/RectRegion.h"

#include <QString>

#include <functional>

// What the restoration engines need of the retouching filter that runs them: its work plane and
// stroke map, its update list, its error text, its own progress record with the signal that
// shows a live update on the GUI thread, and the engine settings of the settings group "Filter".
// The filter fills one of these for every run (or keeps one as a member) and reads the update
// list and the error text afterwards.
//
// Threads: the filter fills the context on the GUI thread; an engine then uses it on the filter's
// worker thread alone until it returns. The signal callback runs on that worker thread and must
// block until the GUI thread has handled the code (a blocking queued connection), so that the
// engine never writes the plane while the GUI thread reads it. The plane and the stroke map are
// borrowed and must outlive the run. A region run that rebuilds regions side by side
// (RegionRun.h) hands each call a context of its own over the same plane and stroke map.

namespace Orvex {
class ISettings;
class SettingsGroupRO;
namespace DataStorage {
class DataChannel;
class PixelPlane;
} // namespace DataStorage

namespace Document {
namespace Filters {

// The process-wide settings of PentimoreCore, read once at the start of a run.
struct PentimoreCoreParams
{
    int patchSize = 3;     // "PatchSize": half side of a patch at the search resolution
    int numPoints = 5;     // "NumPoints": valid candidates per search, in hundreds
    int sRegion = 100;     // "SRegion": initial half side of the search window
    bool levinten = false; // "levinten": match and paste with brightness levelling

    // Values a run can use: patch half side 1..16, 1..50 hundred candidates, window 1..4000.
    // Settings edited outside the panel must not turn into empty searches or huge work areas.
    PentimoreCoreParams sanitized() const;
};

// The settings group of the engine settings and of the "Coarsening" flag.
constexpr const char* kFilterSettingsGroup = "Filter";

// Reads "PatchSize", "NumPoints", "SRegion" and "levinten" of the group (defaults for missing).
PentimoreCoreParams readPentimoreCoreParams(const SettingsGroupRO& filterGroup);
// "Coarsening" of the group, true when missing (the panel's "Fast Processing").
bool readCoarsening(const SettingsGroupRO& filterGroup);

class RestoreContext
{
public:
    // kReportPartial (RetouchValues.h) with no data: the committed area of the work plane is to
    // be shown.
    using SignalToGUI = std::function<void(int code, void* data)>;

    RestoreContext() = default;
    RestoreContext(const RestoreContext&) = delete;
    RestoreContext& operator=(const RestoreContext&) = delete;

    // Fills coarsening and params from the group "Filter" of the store.
    void loadSettings(ISettings* store);

    // The filter's own progress record: the one of its job context when set, else one of its own.
    DataStorage::ProgressData& progress() { return m_jobProgress ? *m_jobProgress : m_ownProgress; }
    void setJobProgress(DataStorage::ProgressData* progress) { m_jobProgress = progress; }

    // Forwards (code, data) to the GUI thread and returns when it was handled; nothing happens
    // without a signal receiver (no work thread).
    void EmitSignalToGUI(int code, void* data = nullptr);

    DataStorage::PixelPlane* snapshot = nullptr; // the work plane the engines rebuild pixels in
    DataStorage::DataChannel* strokeMap = nullptr; // 8-bit, the plane's size
    RectRegion dirtyTiles;  // emptied at the start of a run, then what the run wrote
    QString errorText;      // set when a run fails; shown by the filter
    bool coarsening = true; // "Coarsening"
    // Set for region calls that write one plane side by side: none may put the plane back.
    bool planeShared = false;
    PentimoreCoreParams params;
    SignalToGUI signalToGUI;

private:
    DataStorage::ProgressData m_ownProgress;
    DataStorage::ProgressData* m_jobProgress = nullptr;
};

} // namespace Filters
} // namespace Document
} // namespace Orvex
