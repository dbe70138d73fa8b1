#pragma once
// Gives the NaN and infinite samples of a float channel finite values over a rectangle: NaN and
// -inf become low, +inf becomes high; every finite sample keeps its bits. A solve that starts from
// a NaN or an infinity spreads it over everything it reaches, so the values handed to a solver go
// through this first. Tiles without such a sample are not written (shared tiles stay shared).
// Another channel type is left alone. One thread.

#include "foundation/RectT.h"

namespace Orvex {
namespace DataStorage {

class DataChannel;

// True when some sample was replaced.
bool fillNonFinite(DataChannel& channel, const IRect& rect, float low, float high);

} // namespace DataStorage
} // namespace Orvex
