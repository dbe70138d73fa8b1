#pragma once
// The main window's batch command: the batch dialog, then a worker prepared from its choices, the
// window's post-corrections and its filter's restoration settings, run under the modal progress
// dialog; a run's error is shown at the end. GUI thread only.

#include "app/BatchRetouchThread.h"

#include <memory>

class QWidget;

namespace Orvex {

class PostCorrection;
class PtmBatchUI;

// The worker for the dialog's choices; null (after the read-error box) when the strokes file is
// not a palette PNG.
std::unique_ptr<BatchRetouchThread> prepareBatch(QWidget* window, const PtmBatchUI& dialog,
                                                 const PostCorrection& corrections,
                                                 Document::Filters::Pentimore& mainFilter);
// Runs the worker under the progress dialog until it has finished; shows its error, if any.
void runBatch(QWidget* window, BatchRetouchThread& worker);
void showBatch(QWidget* window, const PostCorrection& corrections, Document::Filters::Pentimore& mainFilter);

} // namespace Orvex
