#pragma once

// The full searches go to the crew while their time per candidate there is under this share of
// the time in order (restore/shared/PooledPathChooser.h). With the chooser's quarter a loaded
// machine kept them in order where the crew was still faster in wall time (15 threads, 3 MP wood
// crop with a 400 px disc, five paired rounds at load 11-14: median 5.42 s, at 0.9 5.02 s, always
// on the crew 4.84 s; at load 28-34 all three alike), for about 1.5 times the CPU time. At 0.9 the
// searches of a 0.35 MP hole in the dune photo (15 threads, load 34-47) measured 49-51 ns per
// candidate on the crew against 53-58 in order, right at the margin, so that a third of them
// went in order on noise; at 1.0 (a tie stays in order) it ran faster in 13 of 14 paired rounds
// at load 4-39 (median 10.2 s against 10.5 s at load 33-39, 7.5 s against 7.7 s at load 4-8),
// for no more CPU time, and in 7 of 10 at 4 threads; the small holes (wood, green meadow) came
// out alike, their medians within 3 % either way. On an idle machine (15 threads, 12 MP wood
// with its 1.47 MP hole, two paired rounds) 0.9 took 57.1 s, 0.75 63.1 s, 1.0 59.1 s, always on
// the crew 57.7 s.

namespace Orvex {
namespace ns_Pentimore_v3 {

constexpr double kSearchPoolMargin = 1.0;

} // namespace ns_Pentimore_v3
} // namespace Orvex
