#pragma once

// A candidate is rated on the target's known pixels only, so a square whose matched part is plain
// ground may carry a line or edge in the part still to fill: deep in a stroke, beside a line that
// crosses it, such squares copied the line again along the stroke. Each channel of a candidate's
// pixels over the target's unknown part is held to the range the same channel shows over its
// matched part, widened by kToneSlack; what lies beyond counts as squared differences would. A
// line the target's known pixels already show (its continuation) is inside that range and costs
// nothing more.

namespace Orvex {
namespace DataStorage {

struct PatchField;

constexpr int kToneSlack = 24;

// The added cost of the source square around (sx, sy) for the target square around (tx, ty),
// radius P; 0 when the target has no known or no unknown pixel. The source part must lie inside
// the field (as a valid candidate's does).
long long unseenTonePenalty(int P, int tx, int ty, int sx, int sy, const PatchField& f);

} // namespace DataStorage
} // namespace Orvex
