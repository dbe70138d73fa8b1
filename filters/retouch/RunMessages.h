#pragma once
// The texts a failed retouching run leaves for the user. The engines answer in their own terms (an
// internal function name before the reason, a blocked patch search blamed on a forbidden stroke);
// these functions turn that into what the user can act on.

#include <QString>

namespace Orvex::DataStorage {
class DataChannel;
} // namespace Orvex::DataStorage

namespace Orvex::Document::Filters {

// "AI Content-Aware" cannot run in this installation: why, and what to choose instead.
QString aiUnavailableText();

// Whether the engine of the algorithm can run at all here; false with the reason in `error`.
bool engineAvailable(int algorithm, QString& error);

// The engine's text as the user should read it. `map` is the run's stroke map and `patchSize` the
// patch-based engine's half side: a failed patch search in a map without exclusion marks is
// explained by the image's thinness or the lack of intact pixels, not by a forbidden stroke.
QString explainedRunError(const QString& engineText, const DataStorage::DataChannel& map, int patchSize);

// Drops an internal name ("NN_RemoveSubject: ", "Class::function: ") before the reason.
QString withoutInternalName(const QString& text);

} // namespace Orvex::Document::Filters
