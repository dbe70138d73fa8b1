#include "restore/engines/core_v3/ImageRestorerImpl1.h"

#include "foundation/JobsPool.h"
#include "foundation/ProgressData.h"
#include "foundation/RectRegion.h"
#include "restore/engines/core/detail/AheadWorkers.h"
#include "restore/engines/core/detail/StripeLean.h"
#include "restore/engines/core_v3/detail/ColouredTiles.h"
#include "restore/engines/core_v3/detail/LitMargins.h"
#include "restore/engines/core_v3/detail/NeighbourhoodDistance.h"
#include "restore/engines/core_v3/detail/PassLanes.h"
#include "restore/engines/core_v3/detail/PeriodCopies.h"
#include "restore/engines/core_v3/detail/PriorityIndex.h"
#include "restore/engines/core_v3/detail/RowNodeSearch.h"
#include "restore/engines/core_v3/detail/SearchPoolMargin.h"
#include "restore/engines/core_v3/detail/StagesAhead.h"
#include "restore/engines/core_v3/detail/ToneGuide.h"
#include "restore/engines/core_v3/PixelPairApply.h"
#include "restore/shared/RestoreContext.h"
#include "restore/shared/ChamferDistance.h"
#include "restore/shared/PooledPathChooser.h"
#include "restore/shared/RestoreLog.h"
#include "restore/shared/RetouchValues.h"

#include <QElapsedTimer>
#include <QImage>
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>

namespace Orvex {
namespace ns_Pentimore_v3 {

constexpr int UnknownPixel::kNeighbourDx[8];
constexpr int UnknownPixel::kNeighbourDy[8];

void buildGaussKernel(GaussKernel& kernel, int radius)
{
    if (radius <= 0) {
        kernel.radius = 0;
        kernel.side = 0;
        kernel.weights.clear();
        kernel.centre = nullptr;
        return;
    }
    const int side = 2 * radius + 1;
    const double sigma = radius / 4.0;
    const double e = 1.0 / (2.0 * sigma * sigma);
    kernel.radius = radius;
    kernel.side = side;
    kernel.weights.assign(std::size_t(side) * side, 0.0);
    double sum = 0.0;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const double w = std::exp(-double(dx * dx + dy * dy) * e);
            kernel.weights[std::size_t(dy + radius) * side + std::size_t(dx + radius)] = w;
            sum += w;
        }
    for (double& w : kernel.weights)
        w /= sum;
    kernel.centre = kernel.weights.data() + std::size_t(radius) * side + radius;
}

namespace {

constexpr std::int64_t kSeed = 1450744508;
constexpr std::int64_t kDrawModulus = 35728211015908LL;
constexpr int kParallelAbove = 1024;
constexpr int kSearchBudget = 1500;
// A full search whose box holds no known pixel (its target lies deep inside a large hole) takes
// the nearest known pixels only up to kNearCandidates; the rest of its budget samples the known
// area farther out in bands of kBandCandidates: every known pixel, then every other one, every
// fourth, and so on. There the nearest known pixels are a thin strip along the rim: sources
// taken only from it lead copies that run into the hole at once, so each side is pushed inward
// along its radii and the fronts meet in wedges. A box that holds known pixels keeps the
// nearest ones only: beside the rim they continue what enters the hole.
constexpr int kNearCandidates = 750;
constexpr int kBandCandidates = 125;
// Where the rim nearest to a deep target holds no tone like the one the guide (ToneGuide) gives
// the target (the best source's tone lies more than kFarToneGap, squared RGB, from it), the
// search runs again with bands of kFarBandCandidates, which reach the whole known area around a
// large hole. Its source is taken where its tone lies within kFarToneShare of the first one's gap
// and its window's distance (without the tone) within kFarDistanceShare of the first one's;
// otherwise the generator goes on as if the second search had not run. A sky whose dark top
// lies nearest otherwise fills with a dark block (the photo held the right tone 200-450 px away,
// at the hole's sides): objects over six hole sets +0.2 dB (median and mean), one sky +2.5 dB.
// Taking the farther source on its tone alone breaks a stem across a deep hole where the guide
// blurs it; bands that reach that far for every deep target replace grain by flat copies from
// wherever the tone fits (gradient ratio 0.82 -> 0.74).
constexpr int kFarBandCandidates = 60;
// A full search whose box holds no known pixel, at a target whose block the guide gives a fine
// grain (under kSmoothRepeatGrain), adds kLitWeight times the square of how far a candidate's
// known 5 x 5 spreads more than e = kLitSpreadShare times the length of (that grain, the guide's
// relief there), where that box's brightest known pixel stands more than kLitStrokeShare x e
// above its mean luma: a lit stroke. The guide reads a lit petal edge beside grass as grass, and each seed taken from
// it started a run: rows of short bright dashes deep in the grass (Garden, set 0).
constexpr double kLitSpreadShare = 5.0;
constexpr double kLitStrokeShare = 1.25;
constexpr double kLitWeight = 4.0;
constexpr double kFarToneGap = 300.0;
constexpr double kFarToneShare = 0.25;
constexpr double kFarDistanceShare = 1.5;
// Targets in or beside a block of the tone guide's straight runs across the hole
// (ToneGuide::nearLine()) gain kLineBonus in priority once their own reaches kLineStart, so that
// a band the rim shows on both sides is laid along its run before the fronts beside it arrive:
// filled in the plain order, the fronts from either side of the band reach its edges first and
// each edge pixel, its window mostly their grain, continues them (the band narrowed and broke
// off where the fronts met). Such a target whose neighbour's continuation is no known pixel (a
// copy from the rim that runs into the hole) also tries the known pixels of the box of half side
// kLineBox around it, and a full search whose box holds no known pixel also judges, after its
// rings, those of the boxes of half side kLineSearchBox around the neighbours' continuations: the
// rings reach the nearest rim first, and near the middle of a hole that is seldom where the band
// enters it.
constexpr double kLineStart = 0.1;
constexpr double kLineBonus = 1.0;
constexpr int kLineBox = 2;
constexpr int kLineSearchBox = 3;
// Candidates of one full search judged in order before its parts (kPooledPart), and of one of
// its parts at the least (kCrewPart). A search judges some 1500 candidates in about 70 us:
// parts of 96 took a few microseconds each, and the search waits for its slowest part, often
// one whose loop a busy machine had put aside meanwhile (wood, 3 MP crop, 400 px disc, load
// 20-25: the searches 2.0 s in order, 1.3-1.6 s in parts of 96 or of 192 alike, the larger
// parts with fewer hand-overs).
constexpr std::size_t kPooledPart = 96;
constexpr std::size_t kCrewPart = 2 * kPooledPart;
// The crew builds the candidate lists of the unfilled nodes within kAheadReach px of each fill
// whose priority is at least kAheadPriorityShare of the filled one's (the next targets lie
// mostly there), into a ring of kStagesAhead slots, a batch for each fill. Queueing the lists
// took about a sixth of the fill's own thread on 15 threads (Dune, 0.35 MP hole: 2.3 s of
// 13.3 s). Asking every node within reach churned the ring (a node beside the front waits for
// it to come round) and kept a quarter of the lists in time; at this share two thirds are.
constexpr int kAheadReach = 3;
constexpr double kAheadPriorityShare = 0.97;
constexpr int kStagesAhead = 512;
constexpr int kAheadBatches = 64;
// Groups of four nodes whose initial priorities one chunk of the job pool sums (about 0.5 ms).
constexpr unsigned kPriorityGroupsPerChunk = 1024;
constexpr double kStartBest = 1e9;
// A copy a period away (PeriodCopies) is taken from a pixel whose square of this radius is known:
// the rim's own pixels often carry the defect's fringe.
constexpr int kPeriodReach = 2;
// Passes over the filled hole once every pixel is filled (see refine()), in three rounds: first
// over the fill's own window, then over a middle one of 7 x 7 pixels (Gaussian, sigma 3, nearly
// flat), last over a close one of 5 x 5 (sigma 1). The wide window cannot tell a mosaic of
// single pixels from many sources, each fitting the wide view, from a piece copied whole; the
// close one can, and in a thin hole most of it is the photo itself. But the close one weighs
// little beyond the next ring, so across a scratch of up to 6 px the two rims never judge a
// pixel together: the middle window spans them both evenly and lets a pixel take the source
// whose 7 x 7 surroundings fit (scratches: fewer patches that occur nowhere in the photo, a
// little closer to it). The close round comes last and mends the single pixels the middle one
// leaves out of step with their ring (closer still than in the other order). In each round,
// after its first pass, only the pixels whose own or a neighbour's source changed in the pass
// before are judged again; later passes change fewer and fewer pixels.
constexpr int kRefinePasses = 6;
// Beyond the middle round's reach (kMidReach) a pixel is judged in the first kDeepPasses passes of
// a round only (of the close round, kCloseDeepPasses). There the fill's window holds the fill's own
// pixels, and every further pass lets the smoother sources spread through them (objects over six
// hole sets: gradient ratio 0.80 -> 0.82, PSNR the same to 0.03 dB). Scratches lie within reach
// whole and keep every pass (three passes everywhere: scratches -0.3 dB, median of 12 photos); of
// strokes only the middle of the widest reaches beyond it.
constexpr int kDeepPasses = 3;
// A match's distance is raised by this many times the squared difference of the tone guide
// (ToneGuide) at the target and at the candidate, times the target's depth (toneDepth()). Beside
// the rim and in thin holes the window's own pixels decide; deep inside a large hole they are
// the fill's own, and the guide keeps the fronts to the tone the rim implies there. Heavier
// weights cut thin bands crossing the hole. The distance itself is judged under the room the
// tone leaves in the limit (limit - tone), so its rows stop as early as the sum demands.
constexpr double kToneWeight = 0.25;
// Where the guide takes a block's tone from a fade's level line (ToneGuide::fadeShare()), the
// tone term weighs up to 1 + kFadeToneGain times as much. There the guide's tone is the rim's
// own on both sides; at the plain weight a window of the fill's own copies still won over it
// (a window 13 levels off costs three times what its tone does) and the fronts from the flat
// grounds above and below a soft edge pushed their tones deep into it: 13-18 levels off at
// their tips where the hole's mean stayed within 2. With the fades in the guide, objects over
// hole sets 0-2: PSNR median +0.14 dB, mean +0.15 (Storm's bands +4.4 and +1.2 dB, YellowFlower
// -0.24 on one set); strokes within 0.01.
constexpr double kFadeToneGain = 2.0;
// Deep inside a hole in fur, leaves or grain whose strands turn across it, the fronts took their
// sources from the strip of rim nearest to them and carried its lean inwards: fronts of different
// lean met in seams and crossed in a hatching of short strokes. Beyond the guide's start a match
// also pays this much (squared RGB, times toneDepth()) per unit that its source's clean stripes
// (StripeLean over squares of radius kLeanRadius) lean off the direction the rim's turn gives the
// target; where the rim's directions disagree the target has no term. Drawn fur parting across a
// hole: 13-17 degrees off the strands' course and up to 28 seams -> 5.5-8.6 degrees, 2 seams at
// most. On the 12 mate-backgrounds photos (objects and strokes, hole sets 0-2) 71 of 72 fills
// keep their bytes; converging filaments (a dandelion's, one stroke hole) -0.19 dB. Weight 8000
// over squares of radius 4 followed the turn as well but lost 0.35 dB there.
constexpr double kLeanWeight = 12000.0;
constexpr int kLeanRadius = 3;
// Beyond the middle round's reach (kMidReach) the tone term also holds this many times the
// guide's grain shortfall (ToneGuide). A window of grain lies closer to a smooth source of its
// mean than to another piece of the same grain, so deep fronts took their sources from the
// smoothest part of the rim and carried flat blotches into a grained surface (wood under a
// blurred background). A source smoother than the grain the guide gives the target pays for
// it; a rougher one does not, as the window judges that. Nearer the rim the window still holds
// the photo's own pixels, and there the guide's spread, which also counts a rim block's edges
// as grain, drew edges into smooth strokes (strokes -0.16 dB mean with the term everywhere).
// Objects over six hole sets: gradient ratio 0.803 -> 0.816, PSNR median +0.03 dB, coherence
// 0.855 -> 0.850 (weight 8 without the guide's slack: 0.811, -0.04 dB).
constexpr double kGrainWeight = 32.0;
// The passes over the fill's window add this share of the same tone term. Where two fronts
// meet deep in a hole, each pixel's window holds both fronts, both filled: a front that has
// drifted off the tone its rim implies fits them as well as one that has not, and the passes
// alone let it spread across the meeting line (a dark block with a hard edge in a sky). The
// close window's round judges the grain only.
constexpr double kRefineTone = 0.5;
// After the wide round, kRepeatRounds passes over the fill in its order break its repeats. Deep
// inside a large hole each target's window holds the fill's own copies, and the sources those
// were copied from fit it best: the fronts laid the same strip of the rim again and again, a
// pixel or three off each time (a comb of short dashes at a regular spacing across fur, hatching
// across leaves; on the raccoon's object hole a pixel of the fur's sources was copied 18 times
// on average). A pixel deeper than the guide's start (toneDepth() above 0), off its runs, whose
// source's 3 x 3 box holds kRepeatAt copies a pixel or more besides its own, or whose source
// lies 1 to kSlipReach px off a neighbour's continuation, is judged again by the fill's window,
// each candidate's distance times min(1 + kRepeatWeight x (its box's copies a pixel - 1),
// kRepeatCap), plus the wide round's share of the tone term; the candidates are the neighbours'
// continuations and kRepeatDraws sources drawn in the box of half side kRepeatReach x halfS
// around the source. Capped and with the tone apart, a crowded source still wins over one that
// fits far worse (uncapped: blades of grass strewn over the fur; the tone raised too: a smooth
// tone field drifts). Nearer the rim and in thin holes the photo's own pixels in the window
// tell the copies apart; every pass over deep pixels also lets smoother sources spread
// (kDeepPasses), so the threshold is high (at 2: flat blotches in a grain below a smooth band).
// Raccoon object hole: targets on a source copied 10 times or more 35 % -> 13 %, the leaves'
// hatching gone, the fur's comb thinned; objects of 13 photos over two hole sets: PSNR median
// 19.21 -> 19.20 dB, coherence 0.892 -> 0.875, gradient ratio the same, a quarter more time.
constexpr int kRepeatRounds = 3;
constexpr double kRepeatAt = 4.0;
constexpr double kRepeatWeight = 0.6;
constexpr double kRepeatCap = 3.0;
constexpr int kSlipReach = 3;
constexpr int kRepeatDraws = 64;
constexpr int kRepeatReach = 3;
// After the repeat rounds, kJoinRounds passes over the deep targets (beyond kMidReach) that have
// a course of the rim's strands (StripeLean's expected direction) let each take the continuation
// of a neighbour along that course unless it fits worse than kJoinSlack times the target's own
// source (both weighed for their copies as the repeat passes weigh them). The repeat rounds
// re-choose every crowded target on its own, and most take the continuation of whichever
// neighbour moved first, often one beside them: where a parting's strands meet, the fill came
// out as a mosaic of pieces 4 px long on the strands' course, strands broken into dashes (drawn
// fur: one offset kept 1.6 px along the course before the rounds, 4.4 after; the strands ran
// 9-10 px against the drawn fur's 28). Slack 1.5 over four passes: the offset kept 9.6 px, runs
// of 13-14 px, dashes of 6 px or less 37-43 -> 25-27 % of the strand pixels, the copies of a
// source no more (2.6 -> 2.3 a target); over up to kJoinRounds passes, ending at one that moves
// nothing: runs of 15.5-16.5 px, dashes 16-22 % (24 passes gained no more, 8 half as much).
// Holding a target that already continues one of them to a strictly closer one: runs of 12-13 px
// in four passes. The 72 fills of the mate-backgrounds photos (objects and strokes, hole sets
// 0-2) keep their bytes.
constexpr int kJoinRounds = 16;
constexpr double kJoinSlack = 1.5;
// After the close round, kStrandCycles times: the joining passes again, then the close round's
// passes over those targets alone. The joining passes leave the strands' pixels out of step: an
// offset held 9.5 px along the course, and the close round's one deep pass broke it to 3.9 px, yet
// the runs read 16 px with that pass and 14.4 without: each mends what the other leaves, and
// neither goes on by itself (more joining passes, a wider slack or a longer hold gained nothing; 16 passes still
// moved 850-2300 targets each). Drawn fur parting across a hole: runs of 15.5-16.5 px with 16-22 %
// dashes -> 19-21 px with 10-12 % over three cycles (about 18.5-19.5 px over one, no more than
// 20-22 over six), the speckle where the fronts met in the tall hole's V gone. The 72 fills of the
// mate-backgrounds photos (objects and strokes, hole sets 0-2) have no such target.
constexpr int kStrandCycles = 3;
constexpr double kCourseCos = 0.92387953251128674; // cos 22.5 degrees
// Beyond kMidReach the repeat passes also add kRepeatGrainShare of the fill's grain term read
// with the lower of the candidate's block's spread and that of the known pixels around it
// (knownSpread()), and judge a target on the guide's runs too where its source's known pixels
// spread less than kRepeatLineGrain of what the guide's grain asks (after its slack). A block
// that reaches from a smooth band over an edge counts as grainy, so a smooth rim pixel in it
// passed free: deep fronts copied it hundreds of times into the grain, a flat patch of one tone
// (a groove across grain: the most copies of one source 134 -> 14, the deep grain 0.892 ->
// 0.922 of the picture's own; a meadow's object hole: the most copies deeper than 32 px 609 ->
// 59). Most of those targets lay beside the groove's run, which the passes otherwise leave
// alone. Objects over hole sets 0-2 (36 photos): PSNR 12 up, 13 down, median change 0, within
// 0.04 dB on each photo, gradient ratio +0.009 median (none down); strokes the same. The whole
// fill's share (1) lost 0.01 dB median (Wood -0.05 on every set) for little more.
constexpr double kRepeatGrainShare = 0.5;
constexpr double kRepeatLineGrain = 0.5;
// Beyond kMidReach, where the guide's grain at the target is under kSmoothRepeatGrain (sky,
// bokeh, petals, a blurred board), the repeat passes cap a crowded candidate's weight at
// kSmoothRepeatCap. There a deep window of the fill's own flat copies fits the flat rim pixels
// they came from nearly as well as any other: the fronts laid a few of them hundreds of times
// (flat patches; across a faint hatching, a comb of dashes). The higher cap thinned them (set
// 0's objects, deep targets on a source copied 10 times or more: a sky 30 -> 15 %, petals
// 21 -> 10 %), at a little tone (objects over hole sets 0-2: PSNR median -0.03 dB, 11 photos
// down, 6 up). Three times the tone term there won those back on the photos, but on broad
// swells of light and shade (a hole of 70 px radius in a field swinging 60 levels) it pulled the
// fill further off the field's tone (RMS 10.86 levels, 10.5 at most), so the tone term keeps the
// refine pass's share. Where the guide counts grain the higher cap lost: a dune's
// guide reads its blades' grain over the sky above them, and the moves strewed blades into it
// (-0.10 dB).
constexpr double kSmoothRepeatGrain = 12.0;
constexpr double kSmoothRepeatCap = 4.5;
// Where the guide counts grain (kSmoothRepeatGrain or more) beyond kMidReach, the repeat passes
// also multiply a candidate's weight by 1 + kCombWeight x the targets within kCombReach px
// (chessboard) of the judged one that copy a pixel within 1 px of the candidate without
// continuing it. kCombReach stays far below a tile's side, so the count reads no target of
// another tile of its colour (ColouredTiles). Over grass, fur and leaves the fronts laid one
// short strip of the rim again a few pixels on, a regular comb of dashes that the count of copies
// over the whole hole hardly sees. Set 0-2's objects, deep targets on a source copied 10 times or
// more: dune grass 13, 17, 12 -> 9, 2, 3 %, elephant skin 3 -> 1 %, a meadow 6 -> 4 %; 21 photos:
// PSNR median -0.03 dB (grass -0.06 to -0.14, where flat patches gave way to blades), gradient
// ratio +0.012, coherence +0.002; strokes the same. Half the weight thinned them a little less for
// the same PSNR; judging every target beside a twin too lost 0.05 dB median.
constexpr double kCombWeight = 1.0;
constexpr int kCombReach = 4;
// Where the guide reads the grain as smooth, the repeat passes weigh the comb too at targets
// deeper than kFarCombDepth px (chamfer), but cap a candidate's whole weight at kFarCombCap.
// Under a faint swell the guide's grain (about 3 to 6 for wood, a ladybird's leaf, blurred
// petals) lies among that of smooth fields, and the fronts lay one strip of the rim again a few
// pixels on there too. But a flat field's fronts copy near the same few pixels, so the count of
// twins runs high: uncapped, the source a pixel leaves weighed 22 times its distance (median;
// 144 at the 90th percentile, a flat yellow petal in a garden), any drawn source beat it however
// badly its window fit (28 % of the moves took one more than twice as far), and the tone terms,
// which the weight does not scale, chose among them: grey-green patches from the petal's rim
// against the leaves. Object holes of sets 0-2, deep targets on a source copied 10 times or
// more: Wood 8/15/17 -> 7/10/13 %, LadyBird 26/30/33 -> 20/29/30 %, Garden 19/26/15 ->
// 16/21/11 %; 36 photos: PSNR median -0.01 dB (-0.09 at most), gradient ratio +0.01; strokes
// the same. From kMidReach on, a smooth field's broad swells drifted off their tone (a hole of
// 70 px radius: RMS 10.53 levels, 10.5 at most).
constexpr int kFarCombDepth = 64;
constexpr double kFarCombCap = 6.0;
// The depth the guide reads from a pixel's chamfer (3-4) distance to the nearest known pixel:
// 0 up to one window half side (halfW) from the rim, rising to 1 at two. A hole no deeper than
// that keeps what its windows say, however wholly they lie in it: the rim is still within reach
// of the fill's own windows there, and the guide's 8 px blocks add little but blur.
constexpr double kToneDepthStart = 1.0;
constexpr double kToneDepthSpan = 1.0;

double toneDepth(std::uint32_t chamfer, int halfW)
{
    const double start = kToneDepthStart * halfW, span = std::max(kToneDepthSpan * halfW, 1.0);
    return std::clamp((chamfer / 3.0 - start) / span, 0.0, 1.0);
}
constexpr int kCloseHalf = 2;
constexpr int kCloseRadius = 4;
constexpr int kMidHalf = 3;
constexpr int kMidRadius = 12;
// The middle round judges only the pixels up to kMidReach px (chamfer) from the photo. Deeper
// inside a large hole its window holds the fill's own pixels only, and there it merely smoothed
// the grain (objects: gradient ratio 0.82 -> 0.80 and a fifth more time, PSNR as before);
// strokes up to 60 px wide lie within reach whole.
constexpr int kMidReach = 32;
// The close round judges the pixels beyond kMidReach in its first kCloseDeepPasses passes only.
// There its window holds only the fill's own pixels, and a 5 x 5 window of grain lies closer to
// a smoother one than to another piece of the same grain: each pass traded grain for smoother
// sources (a hole across sharp wood grain: gradient ratio of the fill to its rim 0.65 in three
// passes, 0.71 in one; objects over two hole sets: 0.84 -> 0.87, coherence 0.875 -> 0.905, PSNR
// as before). Not judged there at all, the deep pixels keep the wide round's mosaics of single
// pixels (0.96, coherence 1.00: speckles over dune grass and sky).
constexpr int kCloseDeepPasses = 1;
// Beyond kMidReach the close round also passes over every candidate whose known pixels of the
// box of half side kCloseSpreadHalf around it spread less than kCloseGrainShare of the lower of
// two: the grain the tone guide gives the target and the spread around its source so far. Its
// one pass there still traded grain for smoother sources, most where the rim held a smooth
// stretch beside the grain (flat mottled patches over grass: a 260 px disc in a meadow, flat
// 8 x 8 blocks 5.4 -> 3.8 %, the photo's own 1.2 %; the deep gradient 0.63 -> 0.66 of the
// photo's). A target whose source the repeat passes count as crowded (kRepeatAt) keeps every
// candidate: there the round's moves also thin a comb of copies (a groove across grain: the
// most copies of one source 109 -> 134, 187 with the floor there too). Judged by the guide's
// block of the candidate instead, a smooth rim pixel in a block that reaches over an edge
// counted as grainy and kept its copies (190). Objects over hole sets 0-2 (36 photos):
// gradient ratio +0.018 (every photo up, median 0.91 -> 0.93), PSNR within 0.01 dB on each
// photo, coherence 0.911 -> 0.917, targets on a source copied 10 times or more 23.1 -> 22.3 %
// (set 0); strokes the same.
constexpr int kCloseSpreadHalf = kCloseHalf;
constexpr double kCloseGrainShare = 0.75;
// In a thin hole (no pixel deeper than kThinDepth px, chamfer, from the photo: scratches and
// small spots) the middle round also judges every known pixel of the box of half side
// kThinBoxHalf around the target. Where a scratch runs along an edge, the fill's wide window
// cannot tell an edge a pixel or two off from the right one, and the 107 % draw and the
// continuations spread such sources along the scratch: the edge inside comes out as a ragged
// line of pixels from either side. The 7 x 7 window spans both rims and the neighbours, and the
// box holds the pixels beside the target where the edge lies at the same height (scratches:
// median 36.1 -> 37.3 dB on the 12 photos, nearly all of it along edges, about a fifth more
// CPU time; a box of half side 10 gained no more at twice the time, one of 3 less).
constexpr int kThinDepth = 6;
constexpr int kThinBoxHalf = 2 * kMidHalf;
// Shares of the reported progress: the fill, the wide, middle and close rounds (their measured
// parts of the run on strokes and spots). A pass takes of what is left of its round's share the
// part its judged pixels are of kRoundWork times the first pass's (a round judges two to three
// times as many as its first pass in all); the rest of a round's share is passed over when the
// next stage begins.
constexpr double kFillShare = 0.68;
constexpr double kWideShare = 0.22;
constexpr double kMidShare = 0.05;
constexpr double kCloseShare = 0.05;
constexpr double kRoundWork = 2.5;
// Where the strand cycles run (kStrandCycles) they take this part of the rounds' shares, a third
// each cycle: on the drawn partings their close passes are 38-40 % of the steps after the fill,
// and with no share the bar stood still through them.
constexpr double kMendPart = 0.4;
// Each stage of the passes after the fill draws from streams of its own (ColouredTiles::seed()).
enum PassStage { kWideStage, kRepeatStage, kMidStage, kCloseStage, kJoinStage, kMendStage };
enum PassWindowId { kWideWindow, kMidWindow, kCloseWindow };

int drawFrom(std::int64_t& generator, std::uint32_t n)
{
    // The product wraps as a signed 64-bit value; the remainder keeps its sign.
    generator = std::int64_t(std::uint64_t(generator) * 939458593ULL);
    generator = generator % kDrawModulus;
    const std::int32_t low = std::int32_t(std::uint32_t(std::uint64_t(generator)));
    return int(std::uint32_t(low >> 7) % n);
}

struct Candidate
{
    std::int32_t x;
    std::int32_t y;
    double score;
    std::uint32_t order = 0; // place in the full search's scan order
};

// The process-wide working state of the one prepared restorer.
struct RestorerState
{
    RestorerState()
    {
        buildGaussKernel(kernel, 16);
        buildGaussKernel(closeKernel, kCloseRadius);
        buildGaussKernel(midKernel, kMidRadius);
    }

    int width = 0;
    int height = 0;
    const std::uint8_t* mask = nullptr; // the caller's mask
    int maskStride = 0;
    int halfS = 0;
    int halfW = 0;
    std::vector<std::uint8_t> workMask;
    std::vector<UnknownPixel> nodes; // real nodes, then the sentinel
    std::vector<double> priority;    // of each real node
    std::vector<std::int32_t> nodeX; // x of each real node
    std::vector<std::int32_t> rowStart; // nodes of row y: [rowStart[y], rowStart[y + 1])
    int sentinel = 0;
    std::int32_t unknownCount = 0;
    std::uint8_t knownMarker = 0;
    std::atomic<std::int32_t> thresholdPercent{107};
    GaussKernel kernel;
    std::int64_t generator = kSeed;
    std::atomic<std::int32_t> activeRestorers{0};
    std::atomic<bool> poolScan{false};
    std::atomic<bool> headLast{false}; // see ImageRestorerImpl1::setSearchHeadLast()
    std::atomic<int> refinePasses{kRefinePasses};

    // Run-time helpers.
    std::uint32_t* pixels = nullptr; // the matching image
    int pixelStride = 0;            // in pixels
    PriorityIndex index;
    NeighbourhoodDistance distance; // of the chosen pixel to its candidates
    GaussKernel closeKernel; // the close window of the last round of passes
    GaussKernel midKernel;   // the middle window of the second round
    std::vector<std::uint8_t> withinMidReach; // of each node: judged by the middle round
    std::vector<std::uint8_t> beyondFarComb;  // of each node: deeper than kFarCombDepth
    std::vector<std::uint8_t> inThinHole;     // of each node: its hole is thin (kThinDepth)
    std::vector<std::uint8_t> inStroke;       // of each node: its hole is neither thin nor deeper than kMidReach
    // Marks inThinHole and inStroke from the nodes' chamfer distances, hole by hole (8-connected).
    void markThinHoles(const std::vector<std::uint32_t>& chamfer);
    std::vector<Candidate> candidates;
    using Position = NeighbourhoodDistance::Point;
    static constexpr int kScreenBatch = 8;
    std::uint8_t screened[kScreenBatch];
    double lowerBounds[kScreenBatch];
    double tones[kScreenBatch];
    // A full-search candidate whose exact distance is left until the search's end: it cannot be
    // a new best, so only the final limit says whether it counts.
    struct Deferred
    {
        std::uint32_t order;
        double room;       // the limit at its turn less its tone
        double lowerBound; // of its exact distance and tone, above the best at its turn
        double tone;
    };
    std::vector<Deferred> deferred;
    // Full-search candidates to judge, in order: storage sized once per run (reserve()), so
    // that queueing is plain stores.
    struct Stage
    {
        std::vector<Position> room;
        std::size_t count = 0;
        void reserve(std::size_t n) { room.resize(std::max(room.size(), n)); }
        void clear() { count = 0; }
        std::size_t size() const { return count; }
        Position* data() { return room.data(); }
        const Position& operator[](std::size_t i) const { return room[i]; }
    } stage;
    // A pooled judgement of one candidate: ruled out above `value` (exact false), or its exact
    // distance `value` with the highest running mean `peak` met on the way.
    struct Rated
    {
        double value;
        double peak;
        bool exact;
        double tone = 0.0; // what the tone guide adds
    };
    std::vector<Rated> rated;
    // Full searches of many candidates go to the job pool or stay in order, whichever has
    // been faster lately; the choice is the same either way.
    Document::Filters::PooledPathChooser searchPaths{kSearchPoolMargin};
    // The loops that take the parts of a judgement while a run lasts (null: none, the parts
    // run in order on this thread). Started once for the run: a batch of the pool's own for
    // every judgement woke its workers again and again, which cost more than the parts.
    DataStorage::AheadWorkers* crew = nullptr;
    void runParts(unsigned parts, const std::function<void(unsigned)>& part)
    {
        if (crew) {
            crew->runParts(parts, part);
            return;
        }
        for (unsigned k = 0; k < parts; ++k)
            part(k);
    }
    // The caller's known pixels as bits, by rows and by columns: the rings of a search deep
    // inside a large hole cross long unknown runs, skipped a word at a time.
    std::vector<std::uint64_t> knownRows, knownColumns;
    int rowWords = 0, columnWords = 0;
    // Of each node, how many rings around its search box hold no known pixel at all: a search
    // whose box is empty starts past them (nothing would be queued from them).
    std::vector<std::int32_t> emptyRings;
    void measureEmptyRings();
    std::vector<std::uint8_t> tileAdded; // update-list tiles already added
    int tilesAcross = 0;
    int tileOriginX = 0;
    int tileOriginY = 0;

    bool knownInMask(int x, int y) const { return mask[std::size_t(y) * maskStride + x] == knownMarker; }
    // Calls f(x, y) with the continuation of each neighbour's source for t, in link order (the
    // passes after the fill: every neighbour is filled).
    template <typename F>
    void forContinuations(const UnknownPixel& t, F f) const
    {
        for (int i = 0; i < 8; ++i)
            if (t.nb[i] >= 0) {
                const UnknownPixel& n = nodes[std::size_t(t.nb[i])];
                f(n.srcX - UnknownPixel::kNeighbourDx[i], n.srcY - UnknownPixel::kNeighbourDy[i]);
            }
    }
    // A known pixel of the caller's mask other than the best so far (bx, by).
    bool otherSource(int cx, int cy, int bx, int by) const
    {
        return cx >= 0 && cy >= 0 && cx < width && cy < height && knownInMask(cx, cy) && (cx != bx || cy != by);
    }
    std::uint32_t& pixel(int x, int y) { return pixels[std::size_t(y) * pixelStride + x]; }

    void unlink(int i)
    {
        UnknownPixel& n = nodes[std::size_t(i)];
        nodes[std::size_t(n.prev)].next = n.next;
        nodes[std::size_t(n.next)].prev = n.prev;
        n.next = n.prev = -1;
    }

    void buildKnownBits();
    // The spacing of the sampled part of a search: keep one known pixel, pass over skip more.
    struct Sampling
    {
        bool rings = false; // the rings of a search whose box held no known pixel
        std::uint32_t spacing = 1;
        std::uint32_t skip = 0;
        int inBand = 0;
    };
    // One search's list of candidates as it is queued.
    struct Queueing
    {
        Position* begin;
        Position* out;
        int band; // of the sampled rings' bands
        Sampling sampling;
        std::size_t size() const { return std::size_t(out - begin); }
    };
    // Appends the caller-known pixels of row y in [x0, x1), or of column x in [y0, y1), in order;
    // when the rings are sampled, past the nearest kNearCandidates only those the sampling keeps.
    void queueRow(Queueing& q, int y, int x0, int x1) const;
    void queueColumn(Queueing& q, int x, int y0, int y1) const;
    template <typename F>
    void queueBits(Queueing& q, const std::uint64_t* bits, int begin, int end, F position) const;
    // Every known pixel a full search of node judges, in the order they are judged: the box row
    // by row, then ring after ring while the budget allows, sampled farther out where the box held
    // none (rings). Reads only what the fill never changes: the crew builds these ahead.
    std::size_t queueCandidates(int node, int band, Position* out, bool& rings) const;
    bool sampledRings = false; // the last full search's box held no known pixel
    int bandCandidates = kBandCandidates; // of the sampled rings' bands (kFarBandCandidates)
    // The full searches' lists (the first and the one farther out) of the nodes beside the last
    // fills, built ahead on the crew.
    StagesAhead ahead{kStagesAhead, kAheadBatches, 2};
    // Asks for the lists of the unfilled nodes within kAheadReach px of node (chessboard).
    void askAround(int nodeIndex);
    // Of each node: 0 off the guide's runs, 1 in or beside one (ToneGuide::nearLine()), 2 raised.
    std::vector<std::uint8_t> lineState;
    void raiseOnLine(int i)
    {
        if (lineState[std::size_t(i)] == 1 && priority[std::size_t(i)] >= kLineStart) {
            priority[std::size_t(i)] += kLineBonus;
            lineState[std::size_t(i)] = 2;
        }
    }
    bool nearLine(const UnknownPixel& t) const { return lineState[std::size_t(&t - nodes.data())] != 0; }
    // Appends the known pixels of the boxes around t's neighbours' continuations, each once.
    void queueLineBoxes(const UnknownPixel& t);
    std::vector<std::uint32_t> queuedStamp; // of each pixel: the search that queued it last
    std::uint32_t searchStamp = 0;
    void buildUnknownList();
    void initialPriorities();
    double initialPriority(const UnknownPixel& n) const;
    // What the tone guide adds to the distance of a match of t to c.
    double toneOf(const UnknownPixel& t, int cx, int cy) const
    {
        const std::size_t i = std::size_t(&t - nodes.data());
        const double depth = depths[i];
        if (!(depth > 0.0))
            return 0.0;
        const double grain = withinMidReach[i] ? 0.0 : kGrainWeight * tone.grainShortfall(t.x, t.y, cx, cy);
        const double gap = tone.penalty(t.x, t.y, cx, cy) * (1.0 + kFadeToneGain * tone.fadeShare(t.x, t.y));
        return kToneWeight * depth * (gap + grain) + leanOf(t.x, t.y, cx, cy, depth);
    }
    // What the stripes' term adds to a match of (tx, ty) to the known pixel (cx, cy).
    double leanOf(int tx, int ty, int cx, int cy, double depth) const;
    // The unit course the rim's strands are expected to run along at (tx, ty) (StripeLean); false
    // where there is none.
    bool strandCourse(int tx, int ty, double& sx, double& sy) const;
    // The stripes' direction about the known pixels and expected at the targets (kLeanWeight).
    DataStorage::StripeLean lean;
    void buildLean();
    void knownRgb(std::vector<std::uint8_t>& rgb, std::vector<std::uint8_t>& known) const;
    // What a full search adds to the distance of a match of t to c: the tone term and litOf().
    double searchCost(const UnknownPixel& t, int cx, int cy) const { return toneOf(t, cx, cy) + litOf(cx, cy); }
    // The search costs of the m (>= 1) candidates from stage[b] on into out; returns the least.
    double batchTones(const UnknownPixel& t, std::size_t b, int m, double* out) const
    {
        double least = out[0] = searchCost(t, stage[b].x, stage[b].y);
        for (int i = 1; i < m; ++i)
            least = std::min(least, out[i] = searchCost(t, stage[b + std::size_t(i)].x, stage[b + std::size_t(i)].y));
        return least;
    }
    // The lit term of the full search's target (kLitWeight): e, or below 0 where there is none.
    double litSpread = -1.0;
    void weighLit(const UnknownPixel& t);
    // Made at the first target that needs them.
    LitMargins litMargins;
    double litOf(int cx, int cy) const;
    ToneGuide tone;
    // Of each node: 1 when it was laid as a copy of the rim a period away (PeriodCopies), which
    // the passes after the fill leave alone.
    std::vector<std::uint8_t> pinned;
    // Of each node, its depth as kToneWeight reads it.
    std::vector<double> depths;
    void measureDepths();
    int chooseNext(int remaining);
    bool coherence(const UnknownPixel& t, int& sx, int& sy, double& score);
    void fullSearch(const UnknownPixel& t, int& sx, int& sy, double& score);
    void searchFarther(const UnknownPixel& t, int& sx, int& sy, double& score);
    void raisePriorities(int nodeIndex);
    // toneShare: the part of the fill's tone term (toneOf()) added to each distance; a box half
    // side above 0 also judges every known pixel of that box around a target of a thin hole.
    // keepGrain: the close round's floor on the candidates' spread (kCloseGrainShare).
    bool refine(int nodeIndex, PassLane& lane, double toneShare, int boxHalf, bool keepGrain);
    // Of each image pixel, how many targets copy it (the repeat pass, unrepeat()).
    std::vector<std::int32_t> copies;
    // The mean number of copies of the pixels of the 3 x 3 box around (x, y), less one copy of
    // (ox, oy) (the judged target's own).
    double crowding(int x, int y, int ox, int oy) const;
    // The spread (RMS RGB distance from their mean) of the caller's known pixels in the box of
    // half side kCloseSpreadHalf around (x, y); 0 without any. Known pixels never change.
    double knownSpread(int x, int y) const;
    // knownSpread() of every pixel of the hole's bounding box grown by the repeat passes' reach,
    // measured once before the passes: their candidates asked for it some 70 times a target.
    std::vector<double> spreads;
    int spreadsLeft = 0, spreadsTop = 0, spreadsWidth = 0, spreadsHeight = 0;
    void measureSpreads();
    // knownSpread(x, y), from spreads where they hold it.
    double spreadNear(int x, int y) const
    {
        const int u = x - spreadsLeft, v = y - spreadsTop;
        if (u >= 0 && v >= 0 && u < spreadsWidth && v < spreadsHeight)
            return spreads[std::size_t(v) * std::size_t(spreadsWidth) + std::size_t(u)];
        return knownSpread(x, y);
    }
    // The square of how far the lower of c's block's spread and knownSpread(c) falls short of
    // the grain the guide gives t, less the guide's slack (kRepeatGrainShare).
    double spreadShortfall(const UnknownPixel& t, int cx, int cy) const;
    // How many of t's neighbours' continuations lie 1 to kSlipReach px (chessboard) off c.
    int slipsOf(const UnknownPixel& t, int cx, int cy) const;
    // The filled targets within kCombReach px of t, t aside, and what they copy: twins.count(c)
    // is how many copy a pixel within 1 px of c without continuing t's copy of c.
    void gatherTwins(const UnknownPixel& t, NearbyTwins& twins) const;
    // Judges a filled pixel again over the fill's window when its source is crowded with copies
    // or slips off a neighbour's continuation (kRepeatAt); true when its source changed.
    // A judged target leaves the lane's mask and window while its candidates are weighed, and
    // comes back with the best of them (true when that is another source).
    void beginJudging(const UnknownPixel& t, PassLane& lane);
    bool endJudging(UnknownPixel& t, PassLane& lane, int bx, int by);
    bool unrepeat(int nodeIndex, PassLane& lane);
    // Lets a deep target with a strand course take a neighbour's continuation along it
    // (kJoinSlack); true when its source changed.
    bool joinStrands(int nodeIndex, PassLane& lane);
    // Of each node: whether joinStrands() judges it (deep, on a course of the rim's strands).
    std::vector<std::uint8_t> onCourse;
    // Fills onCourse; false when no node is on a course.
    bool markCourses();
    // The copies of each pixel over the pairs.
    void countCopies(const std::vector<PixelPair>& pairs);
    // The box's known pixels, each against the best so far (refine()).
    template <typename Consider>
    void considerBox(const UnknownPixel& t, int boxHalf, PassLane& lane, const double& best, Consider consider);
    // The next number of the generator, in 0..n-1.
    int draw(std::uint32_t n) { return drawFrom(generator, n); }
};

RestorerState& state()
{
    static RestorerState s;
    return s;
}

// The rows of products of the distances one thread judges in parts.
NeighbourhoodDistance::Scratch& threadScratch()
{
    thread_local NeighbourhoodDistance::Scratch scratch;
    return scratch;
}

void RestorerState::buildKnownBits()
{
    rowWords = (width + 63) / 64;
    columnWords = (height + 63) / 64;
    knownRows.assign(std::size_t(rowWords) * std::size_t(height), 0);
    knownColumns.assign(std::size_t(columnWords) * std::size_t(width), 0);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* m = mask + std::size_t(y) * maskStride;
        for (int x = 0; x < width; ++x)
            if (m[x] == knownMarker) {
                knownRows[std::size_t(y) * rowWords + std::size_t(x >> 6)] |= std::uint64_t(1) << (x & 63);
                knownColumns[std::size_t(x) * columnWords + std::size_t(y >> 6)] |= std::uint64_t(1) << (y & 63);
            }
    }
}

void RestorerState::measureEmptyRings()
{
    // The chessboard distance of every pixel to the nearest known one (two raster passes over
    // the 8 neighbours, exact for that metric); ring k of a box of half side halfS holds the
    // pixels at distance halfS + k from its centre.
    constexpr std::int32_t kFar = std::numeric_limits<std::int32_t>::max() / 2;
    std::vector<std::int32_t> d(std::size_t(width) * std::size_t(height));
    auto at = [&](int x, int y) -> std::int32_t& { return d[std::size_t(y) * std::size_t(width) + std::size_t(x)]; };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::int32_t v = knownInMask(x, y) ? 0 : kFar;
            if (v && x > 0)
                v = std::min(v, at(x - 1, y) + 1);
            if (v && y > 0)
                for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, width - 1); ++nx)
                    v = std::min(v, at(nx, y - 1) + 1);
            at(x, y) = v;
        }
    for (int y = height - 1; y >= 0; --y)
        for (int x = width - 1; x >= 0; --x) {
            std::int32_t v = at(x, y);
            if (v && x + 1 < width)
                v = std::min(v, at(x + 1, y) + 1);
            if (v && y + 1 < height)
                for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, width - 1); ++nx)
                    v = std::min(v, at(nx, y + 1) + 1);
            at(x, y) = v;
        }
    emptyRings.resize(std::size_t(sentinel));
    for (int i = 0; i < sentinel; ++i) {
        const UnknownPixel& n = nodes[std::size_t(i)];
        emptyRings[std::size_t(i)] = std::max(at(n.x, n.y) - halfS - 1, 0);
    }
}

namespace {

// Set bits of a word. Without the processor's instruction in the build, the compiler calls a
// library routine for __builtin_popcountll, a call per word of the sampled rings.
inline std::uint32_t bitCount(std::uint64_t v)
{
#if defined(__POPCNT__)
    return std::uint32_t(__builtin_popcountll(v));
#else
    v = v - ((v >> 1) & 0x5555555555555555ULL);
    v = (v & 0x3333333333333333ULL) + ((v >> 2) & 0x3333333333333333ULL);
    v = (v + (v >> 4)) & 0x0f0f0f0f0f0f0f0fULL;
    return std::uint32_t((v * 0x0101010101010101ULL) >> 56);
#endif
}

// Calls f(w, word) for every word of a bit row that holds bits of [begin, end), ascending, with
// the bits outside cleared.
template <typename F>
void forEachWord(const std::uint64_t* bits, int begin, int end, F f)
{
    if (begin >= end)
        return;
    for (int w = begin >> 6; w <= (end - 1) >> 6; ++w) {
        std::uint64_t word = bits[w];
        if (w == begin >> 6)
            word &= ~std::uint64_t(0) << (begin & 63);
        if (w == (end - 1) >> 6 && (end & 63))
            word &= ~(~std::uint64_t(0) << (end & 63));
        f(w, word);
    }
}

} // namespace

template <typename F>
void RestorerState::queueBits(Queueing& q, const std::uint64_t* bits, int begin, int end, F position) const
{
    Position* out = q.out;
    const Position* const nearEnd = q.begin + kNearCandidates;
    Sampling& k = q.sampling;
    forEachWord(bits, begin, end, [&](int w, std::uint64_t word) {
        while (word && (!k.rings || out < nearEnd)) {
            *out++ = position(w * 64 + __builtin_ctzll(word));
            word &= word - 1;
        }
        while (word) {
            const std::uint32_t count = bitCount(word);
            if (k.skip >= count) {
                k.skip -= count;
                return;
            }
            for (; k.skip; --k.skip)
                word &= word - 1;
            *out++ = position(w * 64 + __builtin_ctzll(word));
            word &= word - 1;
            if (++k.inBand == q.band) {
                k.inBand = 0;
                k.spacing = std::min<std::uint32_t>(k.spacing * 2, 1u << 30);
            }
            k.skip = k.spacing - 1;
        }
    });
    q.out = out;
}

void RestorerState::queueRow(Queueing& q, int y, int x0, int x1) const
{
    queueBits(q, knownRows.data() + std::size_t(y) * rowWords, x0, x1, [y](int x) { return Position{x, y}; });
}

void RestorerState::queueColumn(Queueing& q, int x, int y0, int y1) const
{
    queueBits(q, knownColumns.data() + std::size_t(x) * columnWords, y0, y1, [x](int y) { return Position{x, y}; });
}

std::size_t RestorerState::queueCandidates(int node, int band, Position* out, bool& rings) const
{
    const UnknownPixel& t = nodes[std::size_t(node)];
    int left = std::max(t.x - halfS, 0), top = std::max(t.y - halfS, 0);
    int right = std::min(t.x + halfS + 1, width), bottom = std::min(t.y + halfS + 1, height);
    Queueing q{out, out, band, Sampling()};
    for (int y = top; y < bottom; ++y)
        queueRow(q, y, left, right);
    q.sampling.rings = q.size() == 0;
    if (q.sampling.rings) {
        const int skip = emptyRings[std::size_t(node)];
        left = std::max(left - skip, 0), top = std::max(top - skip, 0);
        right = int(std::min<std::int64_t>(std::int64_t(right) + skip, width));
        bottom = int(std::min<std::int64_t>(std::int64_t(bottom) + skip, height));
    }
    while (q.size() < std::size_t(kSearchBudget)) {
        bool grew = false;
        if (left >= 1) {
            --left;
            queueColumn(q, left, top, bottom);
            grew = true;
        }
        if (top > 0) {
            --top;
            queueRow(q, top, left, right);
            grew = true;
        }
        if (right < width) {
            queueColumn(q, right, top, bottom);
            ++right;
            grew = true;
        }
        if (bottom < height) {
            queueRow(q, bottom, left, right);
            ++bottom;
            grew = true;
        }
        if (!grew)
            break;
    }
    rings = q.sampling.rings;
    return q.size();
}

void RestorerState::askAround(int nodeIndex)
{
    if (!ahead.active())
        return;
    const UnknownPixel& t = nodes[std::size_t(nodeIndex)];
    const double floor = kAheadPriorityShare * priority[std::size_t(nodeIndex)];
    for (int y = std::max(t.y - kAheadReach, 0); y <= std::min(t.y + kAheadReach, height - 1); ++y) {
        const int begin = rowStart[std::size_t(y)], end = rowStart[std::size_t(y) + 1];
        if (begin == end) // a row with no nodes: firstNodeFrom reads its first one
            continue;
        for (int i = firstNodeFrom(nodeX.data(), begin, end, t.x - kAheadReach);
             i < end && nodeX[std::size_t(i)] <= t.x + kAheadReach; ++i)
            if (index.remains(i) && priority[std::size_t(i)] >= floor)
                ahead.ask(i);
    }
    ahead.send();
}

void RestorerState::buildUnknownList()
{
    nodes.clear();
    // The entry's count is only a hint; it never asks for more than the image holds.
    nodes.reserve(std::size_t(std::clamp<std::int64_t>(unknownCount, 0, std::int64_t(width) * height)) + 1);
    rowStart.assign(std::size_t(height) + 1, 0);
    for (int y = 0; y < height; ++y) {
        rowStart[std::size_t(y)] = std::int32_t(nodes.size());
        const std::uint8_t* m = workMask.data() + std::size_t(y) * width;
        for (int x = 0; x < width; ++x) {
            // Protected pixels stay as they are; they are never known, so never matched.
            if (m[x] == knownMarker || m[x] == kMaskExcluded)
                continue;
            UnknownPixel n;
            n.x = x;
            n.y = y;
            n.next = n.prev = -1;
            n.srcX = n.srcY = -1;
            std::fill(std::begin(n.nb), std::end(n.nb), -1);
            n.distance = 0.0;
            nodes.push_back(n);
        }
    }
    rowStart[std::size_t(height)] = std::int32_t(nodes.size());
    const int count = int(nodes.size());
    priority.assign(std::size_t(count), 0.0);
    nodeX.resize(std::size_t(count));
    for (int i = 0; i < count; ++i)
        nodeX[std::size_t(i)] = nodes[std::size_t(i)].x;
    sentinel = count;
    UnknownPixel s{};
    s.x = s.y = -1;
    s.srcX = s.srcY = -1;
    std::fill(std::begin(s.nb), std::end(s.nb), -1);
    nodes.push_back(s);
    nodes[std::size_t(sentinel)].next = nodes[std::size_t(sentinel)].prev = sentinel;
    if (count == 0)
        return;
    qCWarning(lcRestore, "list populated, size = %d\n", count);

    for (int i = 0; i < count; ++i) {
        nodes[std::size_t(i)].prev = i == 0 ? sentinel : i - 1;
        nodes[std::size_t(i)].next = i + 1 == count ? sentinel : i + 1;
    }
    nodes[std::size_t(sentinel)].next = 0;
    nodes[std::size_t(sentinel)].prev = count - 1;

    // Horizontal links from the array order, then each row with the row below in one merge walk.
    for (int i = 0; i + 1 < count; ++i) {
        UnknownPixel& a = nodes[std::size_t(i)];
        UnknownPixel& b = nodes[std::size_t(i + 1)];
        if (b.y == a.y && b.x == a.x + 1) {
            a.nb[4] = i + 1;
            b.nb[3] = i;
        }
    }
    for (int y = 0; y + 1 < height; ++y) {
        int j = rowStart[std::size_t(y + 1)];
        const int jEnd = rowStart[std::size_t(y + 2)];
        for (int i = rowStart[std::size_t(y)]; i < rowStart[std::size_t(y + 1)]; ++i) {
            UnknownPixel& a = nodes[std::size_t(i)];
            while (j < jEnd && nodes[std::size_t(j)].x < a.x - 1)
                ++j;
            for (int k = j; k < jEnd && nodes[std::size_t(k)].x <= a.x + 1; ++k) {
                UnknownPixel& b = nodes[std::size_t(k)];
                const int dx = b.x - a.x; // b is at (dx, +1) from a
                a.nb[6 + dx] = k;         // 5, 6, 7
                b.nb[1 - dx] = i;         // a is at (-dx, -1) from b: 2, 1, 0
            }
        }
    }
    qCWarning(lcRestore, "Links established\n");
}

void RestorerState::initialPriorities()
{
    const int count = sentinel;
    // Four nodes whose windows lie inside the image at a time: the same sums in the same order
    // (an unknown pixel adds +0, which leaves a sum of weights as it is), as four chains that
    // do not wait for each other.
    auto inside = [&](const UnknownPixel& n) {
        return n.x >= halfW && n.x + halfW < width && n.y >= halfW && n.y + halfW < height;
    };
    auto group = [&](int i) {
        const UnknownPixel* n[4] = {&nodes[std::size_t(i)], &nodes[std::size_t(i) + 1], &nodes[std::size_t(i) + 2],
                                    &nodes[std::size_t(i) + 3]};
        if (!inside(*n[0]) || !inside(*n[1]) || !inside(*n[2]) || !inside(*n[3])) {
            for (int j = 0; j < 4; ++j)
                priority[std::size_t(i + j)] = initialPriority(*n[j]);
            return;
        }
        double p[4] = {0.0, 0.0, 0.0, 0.0};
        for (int dy = -halfW; dy <= halfW; ++dy) {
            const double* k = kernel.centre + dy * kernel.side;
            const std::uint8_t* m[4];
            for (int j = 0; j < 4; ++j)
                m[j] = workMask.data() + std::size_t(n[j]->y + dy) * width + n[j]->x;
            for (int dx = -halfW; dx <= halfW; ++dx) {
                const double w = k[dx];
                p[0] += m[0][dx] == knownMarker ? w : 0.0;
                p[1] += m[1][dx] == knownMarker ? w : 0.0;
                p[2] += m[2][dx] == knownMarker ? w : 0.0;
                p[3] += m[3][dx] == knownMarker ? w : 0.0;
            }
        }
        for (int j = 0; j < 4; ++j)
            priority[std::size_t(i + j)] = p[j];
    };
    // Each node's sum is its own, so the groups can be summed side by side (1.47 MP of hole:
    // 0.19 s on one core, of the 0.47 s before the fill).
    const unsigned groups = unsigned(count / 4);
    auto groupsFrom = [&](unsigned from, unsigned to) {
        for (unsigned g = from; g < to; ++g)
            group(int(g) * 4);
    };
    try {
        JobsPool::parallelFor(0, groups, groupsFrom, kPriorityGroupsPerChunk);
    } catch (const std::system_error&) {
        groupsFrom(0, groups); // no pool
    }
    for (int i = int(groups) * 4; i < count; ++i)
        priority[std::size_t(i)] = initialPriority(nodes[std::size_t(i)]);
}

bool RestorerState::strandCourse(int tx, int ty, double& sx, double& sy) const
{
    const DataStorage::LeanTerm* l = lean.term();
    if (!l || tx < l->x0 || ty < l->y0 || tx >= l->x0 + l->w || ty >= l->y0 + l->h)
        return false;
    const float* e = l->expected + (std::size_t(ty - l->y0) * std::size_t(l->w) + std::size_t(tx - l->x0)) * 2;
    if (e[0] == 0.0f && e[1] == 0.0f)
        return false;
    // The double angle is the gradient's; the strands run across it.
    const double g = 0.5 * std::atan2(double(e[1]), double(e[0]));
    sx = -std::sin(g);
    sy = std::cos(g);
    return true;
}

double RestorerState::leanOf(int tx, int ty, int cx, int cy, double depth) const
{
    const DataStorage::LeanTerm* l = lean.term();
    if (!l || tx < l->x0 || ty < l->y0 || tx >= l->x0 + l->w || ty >= l->y0 + l->h)
        return 0.0;
    const float* e = l->expected + (std::size_t(ty - l->y0) * std::size_t(l->w) + std::size_t(tx - l->x0)) * 2;
    if (e[0] == 0.0f && e[1] == 0.0f)
        return 0.0;
    const float* c = l->source + (std::size_t(cy) * std::size_t(width) + std::size_t(cx)) * 2;
    const double along = double(e[0]) * c[0] + double(e[1]) * c[1];
    const double off = std::sqrt(double(c[0]) * c[0] + double(c[1]) * c[1]) - along;
    return off > 0.0 ? double(l->weight) * depth * off : 0.0;
}

// The matching image as three bytes a pixel, and which of its pixels the caller's mask keeps.
void RestorerState::knownRgb(std::vector<std::uint8_t>& rgb, std::vector<std::uint8_t>& known) const
{
    rgb.resize(std::size_t(width) * std::size_t(height) * 3);
    known.resize(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(width) + std::size_t(x);
            const std::uint32_t v = pixels[std::size_t(y) * std::size_t(pixelStride) + std::size_t(x)];
            rgb[i * 3] = std::uint8_t(v >> 16);
            rgb[i * 3 + 1] = std::uint8_t(v >> 8);
            rgb[i * 3 + 2] = std::uint8_t(v);
            known[i] = mask[i] == knownMarker ? 1 : 0;
        }
}

void RestorerState::buildLean()
{
    lean.clear();
    if (sentinel <= 0)
        return;
    int x0 = width, x1 = -1, y0 = height, y1 = -1;
    for (int i = 0; i < sentinel; ++i) {
        const UnknownPixel& n = nodes[std::size_t(i)];
        x0 = std::min(x0, n.x);
        x1 = std::max(x1, n.x);
        y0 = std::min(y0, n.y);
        y1 = std::max(y1, n.y);
    }
    // A hole too large for the directions' buffers is filled without the term.
    try {
        std::vector<std::uint8_t> rgb, known;
        knownRgb(rgb, known);
        lean.build(rgb.data(), false, known.data(), width, height, kLeanRadius, x0, x1, y0, y1, float(kLeanWeight),
                   [this](int x, int y) { return mask[std::size_t(y) * std::size_t(width) + std::size_t(x)] != knownMarker; });
    } catch (const std::bad_alloc&) {
        lean.clear();
    }
}

void RestorerState::measureDepths()
{
    depths.resize(std::size_t(sentinel));
    withinMidReach.resize(std::size_t(sentinel));
    beyondFarComb.resize(std::size_t(sentinel));
    if (sentinel == 0)
        return;
    // Chamfer (3-4) distance of every pixel from the nearest known one, over the nodes' box
    // widened by the depth where the weight reaches 1 or the middle round's reach, whichever is
    // more: within it the distances up to that depth are exact (a shortest path keeps to the box
    // of its ends), and deeper ones are at least as deep.
    const int reach =
        std::max(int(std::ceil((kToneDepthStart + kToneDepthSpan) * halfW)), kMidReach) + 1;
    int x0 = width, y0 = height, x1 = -1, y1 = -1;
    for (int i = 0; i < sentinel; ++i) {
        const UnknownPixel& n = nodes[std::size_t(i)];
        x0 = std::min(x0, n.x), x1 = std::max(x1, n.x), y0 = std::min(y0, n.y), y1 = std::max(y1, n.y);
    }
    x0 = std::max(x0 - reach, 0), y0 = std::max(y0 - reach, 0);
    x1 = std::min(x1 + reach, width - 1), y1 = std::min(y1 + reach, height - 1);
    const int bw = x1 - x0 + 1, bh = y1 - y0 + 1;
    std::vector<std::uint8_t> known(std::size_t(bw) * std::size_t(bh));
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x)
            known[std::size_t(y) * bw + x] = knownInMask(x0 + x, y0 + y);
    const std::vector<std::uint32_t> d = DataStorage::chamferDistances(known, bw, bh, false);
    std::vector<std::uint32_t> chamfers(static_cast<std::size_t>(sentinel));
    for (int i = 0; i < sentinel; ++i) {
        const UnknownPixel& n = nodes[std::size_t(i)];
        const std::uint32_t chamfer = d[std::size_t(n.y - y0) * bw + (n.x - x0)];
        chamfers[std::size_t(i)] = chamfer;
        depths[std::size_t(i)] = toneDepth(chamfer, halfW);
        withinMidReach[std::size_t(i)] = chamfer <= std::uint32_t(3 * kMidReach);
        beyondFarComb[std::size_t(i)] = chamfer > std::uint32_t(3 * kFarCombDepth);
    }
    markThinHoles(chamfers);
}

void RestorerState::markThinHoles(const std::vector<std::uint32_t>& chamfer)
{
    // The distances are exact up to the reach of measureDepths()'s box, beyond kThinDepth.
    // The holes are the components of the nodes' links, joined in row order through the links
    // to the neighbours before each node (above it and on its left): a walk of the whole hole
    // from each node took 0.1 s on a 1.47 MP hole, in the order of the links, far apart in memory.
    inThinHole.assign(std::size_t(sentinel), 0);
    inStroke.assign(std::size_t(sentinel), 0);
    std::vector<std::int32_t> root(static_cast<std::size_t>(sentinel));
    auto find = [&](std::int32_t i) {
        while (root[std::size_t(i)] != i) {
            root[std::size_t(i)] = root[std::size_t(root[std::size_t(i)])];
            i = root[std::size_t(i)];
        }
        return i;
    };
    std::vector<std::uint32_t> deepest(chamfer.begin(), chamfer.begin() + sentinel);
    for (std::int32_t i = 0; i < sentinel; ++i) {
        root[std::size_t(i)] = i;
        for (int l = 0; l < 4; ++l) { // (-1, -1), (0, -1), (+1, -1), (-1, 0)
            const std::int32_t link = nodes[std::size_t(i)].nb[l];
            if (link < 0)
                continue;
            const std::int32_t a = find(link), b = find(i);
            if (a == b)
                continue;
            root[std::size_t(b)] = a;
            deepest[std::size_t(a)] = std::max(deepest[std::size_t(a)], deepest[std::size_t(b)]);
        }
    }
    for (std::int32_t i = 0; i < sentinel; ++i) {
        const std::uint32_t depth = deepest[std::size_t(find(i))];
        inThinHole[std::size_t(i)] = depth <= std::uint32_t(3 * kThinDepth);
        inStroke[std::size_t(i)] = !inThinHole[std::size_t(i)] && depth <= std::uint32_t(3 * kMidReach);
    }
}

double RestorerState::initialPriority(const UnknownPixel& n) const
{
    const int y0 = std::max(n.y - halfW, 0), y1 = std::min(n.y + halfW, height - 1);
    const int x0 = std::max(n.x - halfW, 0), x1 = std::min(n.x + halfW, width - 1);
    double p = 0.0;
    for (int y = y0; y <= y1; ++y) {
        const std::uint8_t* m = workMask.data() + std::size_t(y) * width;
        const double* k = kernel.centre + (y - n.y) * kernel.side - n.x;
        for (int x = x0; x <= x1; ++x)
            if (m[x] == knownMarker)
                p += k[x];
    }
    return p;
}

void RestorerState::raisePriorities(int nodeIndex)
{
    const UnknownPixel& t = nodes[std::size_t(nodeIndex)];
    const int y0 = std::max(t.y - halfW, 0), y1 = std::min(t.y + halfW, height - 1);
    for (int y = y0; y <= y1; ++y) {
        const int begin = rowStart[std::size_t(y)], end = rowStart[std::size_t(y) + 1];
        if (begin == end)
            continue;
        // First node of the row at x >= t.x - halfW.
        const std::int32_t* const xs = nodeX.data();
        const int lo = firstNodeFrom(xs, begin, end, t.x - halfW);
        const double* k = kernel.centre + (y - t.y) * kernel.side - t.x;
        // The summary of each block's run is kept on the way (as raisedRange() would find it).
        int runBlock = -1, runFirst = -1, runLast = -1;
        double runMax = 0.0;
        for (int i = lo; i < end; ++i) {
            const int x = xs[i];
            if (x > t.x + halfW)
                break;
            if (!index.remains(i))
                continue;
            priority[std::size_t(i)] += k[x];
            raiseOnLine(i);
            const double p = priority[std::size_t(i)];
            if (i >> PriorityIndex::kBlockShift != runBlock) {
                if (runFirst >= 0)
                    index.raisedRun(runMax, runFirst, runLast);
                runBlock = i >> PriorityIndex::kBlockShift;
                runFirst = -1;
            }
            if (runFirst < 0 || p > runMax) {
                runMax = p;
                runFirst = runLast = i;
            } else if (p == runMax) {
                runLast = i;
            }
        }
        if (runFirst >= 0)
            index.raisedRun(runMax, runFirst, runLast);
    }
}

bool RestorerState::coherence(const UnknownPixel& t, int& sx, int& sy, double& score)
{
    const double tp = double(thresholdPercent.load(std::memory_order_relaxed));
    double limit = tp * 1e9 * 0.01;
    double best = kStartBest;
    candidates.clear();
    const bool onLine = nearLine(t);
    // Neighbours that copied from one piece propose the same candidate: a distance that ran to
    // its end gives the same result under a later limit that its peak does not pass.
    struct Judged
    {
        int x, y;
        double tone, result, peak;
    };
    Judged judged[8];
    int judgedCount = 0;
    for (int i = 0; i < 8; ++i) {
        const int link = t.nb[i];
        if (link < 0)
            continue;
        const UnknownPixel& n = nodes[std::size_t(link)];
        if (!n.isFilled() || n.distance > limit)
            continue;
        const int cx = n.srcX - UnknownPixel::kNeighbourDx[i];
        const int cy = n.srcY - UnknownPixel::kNeighbourDy[i];
        auto accept = [&](int x, int y, double tone, double o) {
            if (o <= tp * n.distance * 0.01 - tone) {
                const double s = std::min(o + tone, n.distance);
                candidates.push_back({x, y, s});
                if (s < best) {
                    best = s;
                    limit = tp * s * 0.01;
                }
            }
        };
        auto consider = [&](int x, int y) {
            const double tone = toneOf(t, x, y);
            accept(x, y, tone, distance.distance(x, y, limit - tone));
        };
        if (cx >= 0 && cy >= 0 && cx < width && cy < height && knownInMask(cx, cy)) {
            const Judged* same = nullptr;
            for (int j = 0; j < judgedCount && !same; ++j)
                if (judged[j].x == cx && judged[j].y == cy)
                    same = &judged[j];
            if (same && same->peak <= limit - same->tone) {
                accept(cx, cy, same->tone, same->result);
            } else {
                const double tone = same ? same->tone : toneOf(t, cx, cy);
                double peak = 0.0;
                const double o = distance.distance(cx, cy, limit - tone, peak);
                if (!same && o <= limit - tone)
                    judged[judgedCount++] = {cx, cy, tone, o, peak};
                accept(cx, cy, tone, o);
            }
        } else if (onLine) {
            for (int y = std::max(cy - kLineBox, 0); y <= std::min(cy + kLineBox, height - 1); ++y)
                for (int x = std::max(cx - kLineBox, 0); x <= std::min(cx + kLineBox, width - 1); ++x)
                    if (knownInMask(x, y))
                        consider(x, y);
        }
    }
    if (candidates.empty())
        return false;
    const Candidate* chosen = &candidates.front();
    for (const Candidate& c : candidates)
        if (c.score < chosen->score)
            chosen = &c;
    sx = chosen->x;
    sy = chosen->y;
    score = chosen->score;
    return true;
}

void RestorerState::fullSearch(const UnknownPixel& t, int& sx, int& sy, double& score)
{
    candidates.clear();
    const double tp = double(thresholdPercent.load(std::memory_order_relaxed));
    double limit = tp * 1e9 * 0.01;
    double best = kStartBest;

    // Which rings come depends on how many known pixels they hold only, not on how they are
    // judged; the first search of a node beside the last fills finds its list built ahead.
    const int node = int(&t - nodes.data());
    stage.clear();
    const int list = bandCandidates == kBandCandidates ? 0 : 1;
    if (!ahead.take(node, list, stage.data(), stage.count, sampledRings))
        stage.count = queueCandidates(node, bandCandidates, stage.data(), sampledRings);
    if (sampledRings && nearLine(t))
        queueLineBoxes(t);
    weighLit(t);

    auto accept = [&](std::size_t order, int cx, int cy, double d) {
        candidates.push_back({cx, cy, d, std::uint32_t(order)});
        if (d < best) {
            best = d;
            limit = tp * d * 0.01;
        }
    };
    const std::size_t n = stage.size();
    // Judged in scan order. The quick test rules most of them out a batch at a time under the
    // limit the batch starts with; as the limit only falls, a candidate ruled out then is ruled
    // out at its turn too. A candidate the quick test proves worse than the best so far changes
    // nothing at its turn but its own entry, which the end keeps only within the final limit:
    // its exact distance is formed then, under the limit of its turn, where the final limit
    // does not rule it out already. Most of them it does.
    deferred.clear();
    // published (when not null) follows the limit as it falls, for parts judged meanwhile.
    auto judgeInOrder = [&](std::size_t from, std::size_t to, std::atomic<double>* published) {
        for (std::size_t b = from; b < to; b += kScreenBatch) {
            const int m = int(std::min<std::size_t>(kScreenBatch, to - b));
            const double batchRoom = limit - batchTones(t, b, m, tones);
            distance.exceedsMany(stage.data() + b, m, batchRoom, screened, lowerBounds);
            for (int i = 0; i < m; ++i) {
                const std::size_t order = b + std::size_t(i);
                const Position c = stage[order];
                const double room = limit - tones[i];
                if (screened[i] || (room < batchRoom && distance.exceeds(c.x, c.y, room)))
                    continue;
                if (lowerBounds[i] >= 0.0 && lowerBounds[i] + tones[i] > best) {
                    deferred.push_back({std::uint32_t(order), room, lowerBounds[i] + tones[i], tones[i]});
                    continue;
                }
                const double d = distance.distance(c.x, c.y, room);
                if (d <= room) {
                    accept(order, c.x, c.y, d + tones[i]);
                    if (published)
                        published->store(limit, std::memory_order_relaxed);
                }
            }
        }
        const std::size_t immediate = candidates.size();
        for (const Deferred& q : deferred) {
            if (q.lowerBound > limit)
                continue;
            const Position c = stage[q.order];
            const double d = distance.distance(c.x, c.y, q.room);
            if (d <= q.room) // above the best at its turn: no new limit
                candidates.push_back({c.x, c.y, d + q.tone, q.order});
        }
        std::inplace_merge(candidates.begin(), candidates.begin() + std::ptrdiff_t(immediate), candidates.end(),
                           [](const Candidate& a, const Candidate& b) { return a.order < b.order; });
    };
    const bool poolable = n >= 2 * kPooledPart && parallelChunkLimit > 1;
    const bool pooled = poolable && searchPaths.pooledNext(Document::Filters::pooledSearchMode());
    const auto started = std::chrono::steady_clock::now();
    if (!pooled) {
        judgeInOrder(0, n, nullptr);
    } else {
        // The list is judged in parts on the job pool, each part in order as if it began the
        // search, under the limit of its own finds and of those the parts before it have
        // published so far (the first part's limit is that of the search in order). A part's
        // verdict keeps what it proves: ruled out above the limit it was judged under, or the
        // exact distance with the highest running mean on the way (`peak`, the result
        // included; distance() under any limit stops early exactly when peak is above it). The
        // walk in scan order then makes the choices of the search in order: an exact distance
        // is taken when its peak is within the limit in force, a candidate ruled out above a
        // limit at or over the one in force stays out, and one ruled out under a lower limit
        // (its part had gone by a find the search in order leaves out) is judged again. The
        // outcome does not depend on the timing of the parts.
        // The nearest candidates come first and are judged in order (the head), by one thread
        // while the crew takes the parts: the head's limit falls fastest, so every part reads it
        // as it goes instead of starting from scratch, where nearly every candidate needs its
        // exact distance. Judged before the parts, the head kept the crew waiting for it on
        // every search of a grainy photo, whose candidates mostly pass the quick test.
        const std::size_t head = kPooledPart;
        struct alignas(64) HeadLimit
        {
            std::atomic<double> limit;
        } headLimit;
        headLimit.limit.store(limit, std::memory_order_relaxed);
        const ChunkPlan plan = JobsPool::planChunks(0, unsigned(n - head), unsigned(kCrewPart), 0, 0);
        rated.resize(n);
        struct alignas(64) Published
        {
            std::atomic<double> limit;
        };
        std::array<Published, JobsPool::kMaxThreads> published;
        for (Published& p : published)
            p.limit.store(limit, std::memory_order_relaxed);
        const double startLimit = limit;
        auto judgePart = [&](unsigned part, NeighbourhoodDistance::Scratch& scratch) {
            const std::size_t from = head + std::size_t(part) * plan.size;
            const std::size_t to = std::min(n, from + plan.size);
            std::uint8_t out[kScreenBatch];
            double partLimit = startLimit;
            for (std::size_t b = from; b < to; b += kScreenBatch) {
                partLimit = std::min(partLimit, headLimit.limit.load(std::memory_order_relaxed));
                for (unsigned j = 0; j < part && j < published.size(); ++j)
                    partLimit = std::min(partLimit, published[j].limit.load(std::memory_order_relaxed));
                const int m = int(std::min<std::size_t>(kScreenBatch, to - b));
                double tone[kScreenBatch];
                const double batchRoom = partLimit - batchTones(t, b, m, tone);
                distance.exceedsMany(stage.data() + b, m, batchRoom, out);
                for (int i = 0; i < m; ++i) {
                    const Position c = stage[b + std::size_t(i)];
                    Rated& r = rated[b + std::size_t(i)];
                    if (out[i]) {
                        r = {batchRoom, 0.0, false, tone[i]};
                        continue;
                    }
                    const double room = partLimit - tone[i];
                    if (room < batchRoom && distance.exceeds(c.x, c.y, room)) {
                        r = {room, 0.0, false, tone[i]};
                        continue;
                    }
                    double peak = 0.0;
                    const double d = distance.distance(c.x, c.y, room, scratch, peak);
                    if (d > room) {
                        r = {room, 0.0, false, tone[i]};
                        continue;
                    }
                    r = {d, peak, true, tone[i]};
                    if (tp * (d + tone[i]) * 0.01 < partLimit) {
                        partLimit = tp * (d + tone[i]) * 0.01;
                        if (part < published.size())
                            published[part].limit.store(partLimit, std::memory_order_relaxed);
                    }
                }
            }
        };
        // Parts are claimed in scan order, so that each starts with the limits of as many
        // parts before it as possible: on few cores the parts run nearly one after the other
        // and judge under the limit of the search in order instead of from scratch.
        // The head is claimed first (mostly by this thread), or last when a test asks.
        const unsigned headPart = headLast.load(std::memory_order_relaxed) ? plan.count : 0;
        runParts(plan.count + 1, [&](unsigned part) {
            if (part == headPart)
                judgeInOrder(0, head, &headLimit.limit);
            else
                judgePart(part < headPart ? part : part - 1, threadScratch());
        });
        // Nearly all the candidates judged again are ruled out again, and the quick test proves
        // it for most: the next ones to judge again are screened together under the limit at
        // that point, which only falls from there on.
        std::size_t screenAt[kScreenBatch];
        int screenNext = 0, screenCount = 0;
        auto screenFrom = [&](std::size_t from) {
            Position batch[kScreenBatch];
            double leastTone = 0.0;
            screenNext = screenCount = 0;
            for (std::size_t j = from; j < n && screenCount < kScreenBatch; ++j) {
                const Rated& q = rated[j];
                if (q.exact || !(q.value < limit - q.tone))
                    continue;
                leastTone = screenCount == 0 ? q.tone : std::min(leastTone, q.tone);
                batch[screenCount] = stage[j];
                screenAt[screenCount++] = j;
            }
            distance.exceedsMany(batch, screenCount, limit - leastTone, screened);
        };
        auto screenedOut = [&](std::size_t i) {
            while (screenNext < screenCount && screenAt[screenNext] < i)
                ++screenNext;
            if (screenNext == screenCount)
                screenFrom(i);
            return screened[screenNext] != 0; // screenAt[screenNext] == i
        };
        for (std::size_t i = head; i < n; ++i) {
            const Rated& r = rated[i];
            const Position c = stage[i];
            if (r.exact) {
                if (r.peak <= limit - r.tone)
                    accept(i, c.x, c.y, r.value + r.tone);
            } else if (r.value < limit - r.tone) {
                if (screenedOut(i))
                    continue;
                const double d = distance.distance(c.x, c.y, limit - r.tone);
                if (d <= limit - r.tone)
                    accept(i, c.x, c.y, d + r.tone);
            }
        }
    }
    if (poolable)
        searchPaths.record(pooled, std::chrono::steady_clock::now() - started, n);
    if (candidates.empty())
        throw std::runtime_error("Too few known pixels");

    // Keep the entries within the final limit, in order. At a margin of 0 percent the limit
    // (100 * best * 0.01) can round below the best score itself; the best entries always stay,
    // so the draw below never divides by an empty list.
    std::size_t kept = 0;
    for (const Candidate& c : candidates)
        if (c.score <= limit || c.score == best)
            candidates[kept++] = c;
    candidates.resize(kept);

    const Candidate& c = candidates[std::size_t(draw(std::uint32_t(candidates.size())))];
    sx = c.x;
    sy = c.y;
    score = c.score;
}

void RestorerState::queueLineBoxes(const UnknownPixel& t)
{
    if (++searchStamp == 0) {
        std::fill(queuedStamp.begin(), queuedStamp.end(), 0u);
        searchStamp = 1;
    }
    Position* out = stage.data() + stage.count;
    for (int i = 0; i < 8; ++i) {
        const int link = t.nb[i];
        if (link < 0 || !nodes[std::size_t(link)].isFilled())
            continue;
        const UnknownPixel& n = nodes[std::size_t(link)];
        const int cx = n.srcX - UnknownPixel::kNeighbourDx[i], cy = n.srcY - UnknownPixel::kNeighbourDy[i];
        for (int y = std::max(cy - kLineSearchBox, 0); y <= std::min(cy + kLineSearchBox, height - 1); ++y)
            for (int x = std::max(cx - kLineSearchBox, 0); x <= std::min(cx + kLineSearchBox, width - 1); ++x) {
                std::uint32_t& stamp = queuedStamp[std::size_t(y) * std::size_t(width) + std::size_t(x)];
                if (stamp == searchStamp || !knownInMask(x, y))
                    continue;
                stamp = searchStamp;
                *out++ = Position{x, y};
            }
    }
    stage.count = std::size_t(out - stage.data());
}

// The full search, and again farther past the rim where the first one's source has a tone far
// from the guide's (kFarToneGap).
void RestorerState::searchFarther(const UnknownPixel& t, int& sx, int& sy, double& score)
{
    fullSearch(t, sx, sy, score);
    if (!sampledRings || !(depths[std::size_t(&t - nodes.data())] > 0.0))
        return;
    const double gap = tone.penalty(t.x, t.y, sx, sy);
    if (gap <= kFarToneGap)
        return;
    int fx = sx, fy = sy;
    double fs = score;
    const std::int64_t drawn = generator;
    bandCandidates = kFarBandCandidates;
    fullSearch(t, fx, fy, fs);
    bandCandidates = kBandCandidates;
    // The windows' distances without what the search adds to them.
    const bool closer = fs - searchCost(t, fx, fy) <= kFarDistanceShare * (score - searchCost(t, sx, sy));
    if (closer && tone.penalty(t.x, t.y, fx, fy) < kFarToneShare * gap) {
        sx = fx;
        sy = fy;
        score = fs;
    } else {
        generator = drawn;
    }
}

// Judges a filled pixel again now that its whole window is known: its own source against the
// continuation of each neighbour's and a few drawn nearby, over the window without the pixel
// itself. Pixels filled early saw only one side of their window; two fronts that meet leave
// seams between sources that each fit one side only, and a neighbour's continuation often
// fits both sides better. The first strictly closer one in that order replaces the source;
// true when it changed. A distance judged under the room its tone leaves (best - tone) stops as
// early as the sum demands.

void RestorerState::beginJudging(const UnknownPixel& t, PassLane& lane)
{
    lane.mask[std::size_t(t.y) * width + t.x] = mask[std::size_t(t.y) * maskStride + t.x];
    lane.by->markUnknown(t.x, t.y);
    lane.by->setTarget(t.x, t.y);
}

bool RestorerState::endJudging(UnknownPixel& t, PassLane& lane, int bx, int by)
{
    lane.mask[std::size_t(t.y) * width + t.x] = knownMarker;
    lane.by->markKnown(t.x, t.y);
    if (bx == t.srcX && by == t.srcY)
        return false;
    t.srcX = bx;
    t.srcY = by;
    pixel(t.x, t.y) = pixel(bx, by);
    return true;
}

bool RestorerState::refine(int nodeIndex, PassLane& lane, double toneShare, int boxHalf, bool keepGrain)
{
    NeighbourhoodDistance& distance = *lane.by;
    auto draw = [&](std::uint32_t n) { return drawFrom(lane.generator, n); };
    UnknownPixel& t = nodes[std::size_t(nodeIndex)];
    beginJudging(t, lane);
    auto toneAt = [&](int cx, int cy) { return toneShare > 0.0 ? toneShare * toneOf(t, cx, cy) : 0.0; };
    double best = distance.distance(t.srcX, t.srcY, std::numeric_limits<double>::infinity()) + toneAt(t.srcX, t.srcY);
    int bx = t.srcX, by = t.srcY;
    const bool floored = keepGrain && !withinMidReach[std::size_t(nodeIndex)] &&
                         (copies.empty() || crowding(t.srcX, t.srcY, t.srcX, t.srcY) < kRepeatAt);
    const double floor =
        floored ? kCloseGrainShare * std::min(tone.grain(t.x, t.y), spreadNear(t.srcX, t.srcY)) : 0.0;
    // In a stroke, judged by running means from the top, an edge along it crept across it pass
    // after pass (NeighbourhoodDistance::wholeDistance()). By the whole window, strokes over hole
    // sets 0-2: PSNR median +0.13 dB, mean +0.20 (25 up, 10 down), gradient ratio 0.95 -> 0.90,
    // a half more CPU time in them. Thin holes and large ones keep the running means: there both
    // rims, or the guide, hold what the passes may move (objects by the whole window lost grain,
    // gradient ratio 0.98 -> 0.85).
    const bool whole = inStroke[std::size_t(nodeIndex)] != 0;
    // The first strictly closer candidate wins.
    auto consider = [&](int cx, int cy) {
        if (!otherSource(cx, cy, bx, by))
            return;
        if (floored && spreadNear(cx, cy) < floor)
            return;
        const double tc = toneAt(cx, cy);
        const double room = best - tc;
        const double o = (whole ? distance.wholeDistance(cx, cy, room) : distance.distance(cx, cy, room)) + tc;
        if (o < best) {
            best = o;
            bx = cx;
            by = cy;
        }
    };
    forContinuations(t, consider);
    if (boxHalf > 0 && inThinHole[std::size_t(nodeIndex)])
        considerBox(t, boxHalf, lane, best, consider);
    // Then a few sources around the best so far, drawn with the run's generator in boxes that
    // halve from the search half size down to 2 px: the continuations can only pass on the
    // sources the fill found, which leaves a front's seam where no neighbour has a better one.
    for (int radius = std::max(halfS, 2); radius >= 2; radius /= 2) {
        const int cx = bx + draw(2 * radius + 1) - radius;
        const int cy = by + draw(2 * radius + 1) - radius;
        consider(cx, cy);
    }
    return endJudging(t, lane, bx, by);
}

void RestorerState::weighLit(const UnknownPixel& t)
{
    const double grain = tone.grain(t.x, t.y);
    const bool deep = sampledRings && depths[std::size_t(&t - nodes.data())] > 0.0;
    litSpread =
        deep && grain < kSmoothRepeatGrain ? kLitSpreadShare * std::hypot(grain, tone.relief(t.x, t.y)) : -1.0;
    if (litSpread >= 0.0 && !litMargins.built())
        litMargins.build(pixels, pixelStride, mask, maskStride, knownMarker, width, height, kCloseSpreadHalf);
}

double RestorerState::litOf(int cx, int cy) const
{
    if (litSpread < 0.0)
        return 0.0;
    const double strokeMargin = kLitStrokeShare * litSpread;
    if (!litMargins.mayExceed(cx, cy, strokeMargin))
        return 0.0;
    double brightest = 0.0, sum = 0.0;
    int n = 0;
    for (int v = std::max(cy - kCloseSpreadHalf, 0); v <= std::min(cy + kCloseSpreadHalf, height - 1); ++v)
        for (int u = std::max(cx - kCloseSpreadHalf, 0); u <= std::min(cx + kCloseSpreadHalf, width - 1); ++u) {
            if (!knownInMask(u, v))
                continue;
            const double luma = LitMargins::lumaOf(pixels[std::size_t(v) * std::size_t(pixelStride) + std::size_t(u)]);
            brightest = std::max(brightest, luma);
            sum += luma;
            ++n;
        }
    if (n == 0 || brightest - sum / n <= strokeMargin)
        return 0.0;
    const double excess = knownSpread(cx, cy) - litSpread;
    return excess > 0.0 ? kLitWeight * excess * excess : 0.0;
}

double RestorerState::knownSpread(int x, int y) const
{
    double sum[3] = {0, 0, 0}, squares = 0;
    int n = 0;
    for (int v = std::max(y - kCloseSpreadHalf, 0); v <= std::min(y + kCloseSpreadHalf, height - 1); ++v)
        for (int u = std::max(x - kCloseSpreadHalf, 0); u <= std::min(x + kCloseSpreadHalf, width - 1); ++u) {
            if (!knownInMask(u, v))
                continue;
            ++n;
            const std::uint32_t p = pixels[std::size_t(v) * std::size_t(pixelStride) + std::size_t(u)];
            for (int ch = 0; ch < 3; ++ch) {
                const double c = double((p >> (8 * ch)) & 0xff);
                sum[ch] += c;
                squares += c * c;
            }
        }
    if (n == 0)
        return 0.0;
    const double mean2 = (sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]) / double(n);
    return std::sqrt(std::max(squares - mean2, 0.0) / double(n));
}

void RestorerState::measureSpreads()
{
    int left = width, top = height, right = 0, bottom = 0;
    for (int i = 0; i < sentinel; ++i) {
        const UnknownPixel& n = nodes[std::size_t(i)];
        left = std::min(left, n.x);
        top = std::min(top, n.y);
        right = std::max(right, n.x + 1);
        bottom = std::max(bottom, n.y + 1);
    }
    // The draws reach kRepeatReach x halfS from a source, the continuations a pixel past it.
    const int margin = std::max(kRepeatReach * halfS, 2) + 1;
    spreadsLeft = std::max(left - margin, 0);
    spreadsTop = std::max(top - margin, 0);
    spreadsWidth = std::max(std::min(right + margin, width) - spreadsLeft, 0);
    spreadsHeight = std::max(std::min(bottom + margin, height) - spreadsTop, 0);
    spreads.assign(std::size_t(spreadsWidth) * std::size_t(spreadsHeight), 0.0);
    runParts(unsigned(spreadsHeight), [&](unsigned v) {
        double* row = spreads.data() + std::size_t(v) * std::size_t(spreadsWidth);
        for (int u = 0; u < spreadsWidth; ++u)
            if (knownInMask(spreadsLeft + u, spreadsTop + int(v)))
                row[u] = knownSpread(spreadsLeft + u, spreadsTop + int(v));
    });
}

double RestorerState::crowding(int x, int y, int ox, int oy) const
{
    std::int64_t sum = 0;
    int cells = 0;
    for (int v = std::max(y - 1, 0); v <= std::min(y + 1, height - 1); ++v)
        for (int u = std::max(x - 1, 0); u <= std::min(x + 1, width - 1); ++u, ++cells)
            sum += copies[std::size_t(v) * std::size_t(width) + std::size_t(u)];
    sum -= std::abs(x - ox) <= 1 && std::abs(y - oy) <= 1;
    return double(sum) / double(cells);
}

double RestorerState::spreadShortfall(const UnknownPixel& t, int cx, int cy) const
{
    const double d =
        (1.0 - ToneGuide::kGrainSlack) * tone.grain(t.x, t.y) - std::min(tone.grain(cx, cy), spreadNear(cx, cy));
    return d > 0.0 ? d * d : 0.0;
}

int RestorerState::slipsOf(const UnknownPixel& t, int cx, int cy) const
{
    int n = 0;
    for (int i = 0; i < 8; ++i) {
        const int link = t.nb[i];
        if (link < 0)
            continue;
        const UnknownPixel& nb = nodes[std::size_t(link)];
        const int d = std::max(std::abs(nb.srcX - UnknownPixel::kNeighbourDx[i] - cx),
                               std::abs(nb.srcY - UnknownPixel::kNeighbourDy[i] - cy));
        n += d >= 1 && d <= kSlipReach;
    }
    return n;
}

void RestorerState::gatherTwins(const UnknownPixel& t, NearbyTwins& twins) const
{
    twins.clear();
    const std::int32_t* xs = nodeX.data();
    for (int y = std::max(t.y - kCombReach, 0); y <= std::min(t.y + kCombReach, height - 1); ++y) {
        const std::int32_t* end = xs + rowStart[std::size_t(y) + 1];
        for (const std::int32_t* i = std::lower_bound(xs + rowStart[std::size_t(y)], end, t.x - kCombReach);
             i != end && *i <= t.x + kCombReach; ++i) {
            const UnknownPixel& o = nodes[std::size_t(i - xs)];
            if ((o.x != t.x || o.y != t.y) && o.isFilled())
                twins.add(o.srcX, o.srcY, o.x - t.x, o.y - t.y);
        }
    }
}

bool RestorerState::unrepeat(int nodeIndex, PassLane& lane)
{
    UnknownPixel& t = nodes[std::size_t(nodeIndex)];
    const double depth = depths[std::size_t(nodeIndex)];
    const bool deep = !withinMidReach[std::size_t(nodeIndex)];
    if (!(depth > 0.0))
        return false;
    if (nearLine(t) && !(deep && spreadNear(t.srcX, t.srcY) <
                                     kRepeatLineGrain * (1.0 - ToneGuide::kGrainSlack) * tone.grain(t.x, t.y)))
        return false;
    const int ox = t.srcX, oy = t.srcY;
    // The copies as they stood at the colour's start, less the target's own.
    auto crowding = [&](int x, int y) { return this->crowding(x, y, ox, oy); };
    if (crowding(ox, oy) < kRepeatAt && slipsOf(t, ox, oy) == 0)
        return false;
    NeighbourhoodDistance& distance = *lane.by;
    auto draw = [&](std::uint32_t n) { return drawFrom(lane.generator, n); };
    beginJudging(t, lane);
    const bool smooth = deep && tone.grain(t.x, t.y) < kSmoothRepeatGrain;
    const double cap = smooth ? kSmoothRepeatCap : kRepeatCap;
    const bool combed = deep && (!smooth || beyondFarComb[std::size_t(nodeIndex)]);
    // The targets near t keep their sources while t is judged: the tile's own are judged one by
    // one, and kCombReach reaches no other tile of the colour.
    if (combed)
        gatherTwins(t, lane.twins);
    auto weight = [&](int cx, int cy) {
        const double crowd = std::min(1.0 + kRepeatWeight * std::max(crowding(cx, cy) - 1.0, 0.0), cap);
        if (!combed)
            return crowd;
        const double combWeight = crowd * (1.0 + kCombWeight * lane.twins.count(cx, cy));
        return smooth ? std::min(combWeight, kFarCombCap) : combWeight;
    };
    const double spreadWeight = deep ? kRepeatGrainShare * kToneWeight * depth * kGrainWeight : 0.0;
    auto toneAt = [&](int cx, int cy) {
        return kRefineTone * toneOf(t, cx, cy) + (deep ? spreadWeight * spreadShortfall(t, cx, cy) : 0.0);
    };
    double best = distance.distance(ox, oy, std::numeric_limits<double>::infinity()) * weight(ox, oy) + toneAt(ox, oy);
    int bx = ox, by = oy;
    // The first strictly lower weighted distance wins.
    auto consider = [&](int cx, int cy) {
        if (!otherSource(cx, cy, bx, by))
            return;
        // The weight is 1 or more: no room without best - tc above 0.
        const double tc = toneAt(cx, cy);
        if (!(best - tc > 0.0))
            return;
        const double r = weight(cx, cy);
        const double room = (best - tc) / r;
        if (!(room > 0.0))
            return;
        const double o = distance.distance(cx, cy, room) * r + tc;
        if (o < best) {
            best = o;
            bx = cx;
            by = cy;
        }
    };
    forContinuations(t, consider);
    const int reach = std::max(kRepeatReach * halfS, 2);
    for (int k = 0; k < kRepeatDraws; ++k) {
        const int cx = ox + draw(std::uint32_t(2 * reach + 1)) - reach;
        const int cy = oy + draw(std::uint32_t(2 * reach + 1)) - reach;
        consider(cx, cy);
    }
    return endJudging(t, lane, bx, by);
}

bool RestorerState::markCourses()
{
    onCourse.assign(std::size_t(sentinel), 0);
    bool any = false;
    for (int i = 0; i < sentinel; ++i) {
        const UnknownPixel& t = nodes[std::size_t(i)];
        double sx = 0.0, sy = 0.0;
        const bool on =
            !withinMidReach[std::size_t(i)] && depths[std::size_t(i)] > 0.0 && strandCourse(t.x, t.y, sx, sy);
        onCourse[std::size_t(i)] = on;
        any |= on;
    }
    return any;
}

void RestorerState::countCopies(const std::vector<PixelPair>& pairs)
{
    copies.assign(std::size_t(width) * std::size_t(height), 0);
    for (const PixelPair& pair : pairs)
        ++copies[std::size_t(pair.sy) * std::size_t(width) + std::size_t(pair.sx)];
}

bool RestorerState::joinStrands(int nodeIndex, PassLane& lane)
{
    UnknownPixel& t = nodes[std::size_t(nodeIndex)];
    double sx = 0.0, sy = 0.0;
    if (withinMidReach[std::size_t(nodeIndex)] || !(depths[std::size_t(nodeIndex)] > 0.0) ||
        !strandCourse(t.x, t.y, sx, sy))
        return false;
    // The neighbours along the course: their offset within 22.5 degrees of it.
    const auto along = [&](int i) {
        const int dx = UnknownPixel::kNeighbourDx[i], dy = UnknownPixel::kNeighbourDy[i];
        return t.nb[i] >= 0 && std::fabs(dx * sx + dy * sy) >= kCourseCos * std::hypot(dx, dy);
    };
    const auto continuation = [&](int i, int& cx, int& cy) {
        const UnknownPixel& n = nodes[std::size_t(t.nb[i])];
        cx = n.srcX - UnknownPixel::kNeighbourDx[i];
        cy = n.srcY - UnknownPixel::kNeighbourDy[i];
    };
    const int ox = t.srcX, oy = t.srcY;
    auto weight = [&](int cx, int cy) {
        return std::min(1.0 + kRepeatWeight * std::max(crowding(cx, cy, ox, oy) - 1.0, 0.0), kRepeatCap);
    };
    auto toneAt = [&](int cx, int cy) { return kRefineTone * toneOf(t, cx, cy); };
    NeighbourhoodDistance& distance = *lane.by;
    beginJudging(t, lane);
    const double own =
        distance.distance(ox, oy, std::numeric_limits<double>::infinity()) * weight(ox, oy) + toneAt(ox, oy);
    // A target that continues one such neighbour may still take the other's: where runs laid from
    // either end meet, the slack lets one of them carry on.
    double best = own * kJoinSlack;
    int bx = ox, by = oy;
    for (int i = 0; i < 8; ++i) {
        int cx = 0, cy = 0;
        if (!along(i))
            continue;
        continuation(i, cx, cy);
        if (!otherSource(cx, cy, bx, by) || (cx == ox && cy == oy))
            continue;
        const double tc = toneAt(cx, cy), r = weight(cx, cy);
        if (!(best - tc > 0.0))
            continue;
        const double o = distance.distance(cx, cy, (best - tc) / r) * r + tc;
        if (o < best) {
            best = o;
            bx = cx;
            by = cy;
        }
    }
    return endJudging(t, lane, bx, by);
}

template <typename Consider>
void RestorerState::considerBox(const UnknownPixel& t, int boxHalf, PassLane& lane, const double& best,
                                Consider consider)
{
    NeighbourhoodDistance& by = *lane.by;
    std::vector<Position>& boxPoints = lane.boxPoints;
    boxPoints.clear();
    for (int y = std::max(t.y - boxHalf, 0); y <= std::min(t.y + boxHalf, height - 1); ++y)
        for (int x = std::max(t.x - boxHalf, 0); x <= std::min(t.x + boxHalf, width - 1); ++x)
            if (knownInMask(x, y))
                boxPoints.push_back({x, y});
    // The quick test rules a batch out under the best it starts with; the best only falls, so
    // those could not have won at their turn either.
    std::uint8_t out[kScreenBatch];
    for (std::size_t b = 0; b < boxPoints.size(); b += kScreenBatch) {
        const int m = int(std::min<std::size_t>(kScreenBatch, boxPoints.size() - b));
        by.exceedsMany(boxPoints.data() + b, m, best, out);
        for (int i = 0; i < m; ++i)
            if (!out[i])
                consider(boxPoints[b + std::size_t(i)].x, boxPoints[b + std::size_t(i)].y);
    }
}

// The literal walk of a scan task along the links.
void walkTask(s_scanTask& task)
{
    RestorerState& s = state();
    int best = task.node;
    double bestP = s.priority[std::size_t(best)];
    int n = best;
    for (int i = 0; i < task.count; ++i) {
        n = task.forward ? s.nodes[std::size_t(n)].next : s.nodes[std::size_t(n)].prev;
        if (n == s.sentinel)
            break;
        const double p = s.priority[std::size_t(n)];
        if (p > bestP) {
            bestP = p;
            best = n;
        }
    }
    task.node = best;
}

int RestorerState::chooseNext(int remaining)
{
    const int head = nodes[std::size_t(sentinel)].next;
    const int tail = nodes[std::size_t(sentinel)].prev;
    if (remaining <= kParallelAbove) {
        s_scanTask all;
        all.forward = true;
        all.node = head;
        all.count = remaining - 1;
        walkTask(all);
        return all.node;
    }
    std::array<s_scanTask, 2> tasks;
    tasks[0].forward = true;
    tasks[0].node = head;
    tasks[0].count = remaining / 2;
    tasks[1].forward = false;
    tasks[1].node = tail;
    tasks[1].count = (remaining + 1) / 2;
    if (poolScan.load(std::memory_order_relaxed)) {
        // On the job pool, whose hand-over ThreadSanitizer sees (Qt's blocking map synchronises
        // inside the uninstrumented library, so every scan would read as a race there).
        JobsPool::parallelFor(
            0, unsigned(tasks.size()),
            [&tasks](unsigned from, unsigned to) {
                for (unsigned t = from; t < to; ++t)
                    scanForBestPriority(tasks[t]);
            },
            1, unsigned(tasks.size()));
    } else {
        // Each half reads a few hundred summaries: handing them to pool threads costs more
        // than the scans themselves.
        for (s_scanTask& task : tasks)
            scanForBestPriority(task);
    }
    const double p0 = priority[std::size_t(tasks[0].node)];
    const double p1 = priority[std::size_t(tasks[1].node)];
    return p0 > p1 ? tasks[0].node : tasks[1].node;
}

} // namespace

void scanForBestPriority(s_scanTask& task)
{
    RestorerState& s = state();
    if (task.node < 0 || task.node >= s.sentinel)
        return;
    // Walks that start at an end of the list read the block summaries instead of every node.
    const UnknownPixel& sentinel = s.nodes[std::size_t(s.sentinel)];
    if (task.forward && task.node == sentinel.next) {
        const int best = s.index.bestOfFirst(task.count + 1);
        if (best >= 0)
            task.node = best;
        return;
    }
    if (!task.forward && task.node == sentinel.prev) {
        const int best = s.index.bestOfLast(task.count + 1);
        if (best >= 0)
            task.node = best;
        return;
    }
    walkTask(task);
}

namespace {

// The crew's loops, at most one per worker of the pool: null without a pool of two workers or
// more (one worker beside this thread adds little, and where both share a core its wait for the
// next part takes turns with this thread), and in a run beside others (an inline scope), whose
// loops keep to their own threads.
DataStorage::AheadWorkers* startCrew(DataStorage::AheadWorkers& crew, int helpers)
{
    if (JobsPool::runsInline())
        return nullptr;
    int workers = 0;
    try {
        workers = JobsPool::instance().threadCount();
    } catch (const std::system_error&) {
        return nullptr;
    }
    if (workers < 2)
        return nullptr;
    // The crew only ever runs parts; it is never given a search of its own.
    if (!crew.start(std::min(helpers, workers), [](DataStorage::AheadSearch&) {}))
        return nullptr;
    return &crew;
}

} // namespace

ImageRestorerImpl::~ImageRestorerImpl() = default;

ImageRestorerImpl1::ImageRestorerImpl1(RestoreParams* params) : m_params(params) {}

ImageRestorerImpl1::~ImageRestorerImpl1()
{
    if (m_owner) {
        RestorerState& s = state();
        s.nodes.clear();
        s.workMask.clear();
        s.rowStart.clear();
        s.priority.clear();
        s.nodeX.clear();
        s.index.clear();
        s.distance.clear();
        s.tileAdded.clear();
        s.knownRows.clear();
        s.knownColumns.clear();
        s.stage.room.clear();
        s.tone.clear();
        s.litMargins.clear();
        s.lean.clear();
        s.lineState.clear();
        s.queuedStamp.clear();
        s.depths.clear();
        s.withinMidReach.clear();
        s.beyondFarComb.clear();
        s.inThinHole.clear();
        s.inStroke.clear();
        s.copies.clear();
        s.pixels = nullptr;
        s.mask = nullptr;
        s.activeRestorers.fetch_sub(1);
    }
    qCWarning(lcRestore, "*IR D*\n");
}

void ImageRestorerImpl1::setThresholdPercent(std::int32_t percent) { state().thresholdPercent.store(percent); }
std::int32_t ImageRestorerImpl1::thresholdPercent() { return state().thresholdPercent.load(); }
void ImageRestorerImpl1::setKnownMarker(std::uint8_t marker) { state().knownMarker = marker; }
void ImageRestorerImpl1::setUnknownCount(std::int32_t count) { state().unknownCount = count; }
std::int32_t ImageRestorerImpl1::activeRestorers() { return state().activeRestorers.load(); }
void ImageRestorerImpl1::setPoolScan(bool on) { state().poolScan.store(on); }
bool ImageRestorerImpl1::poolScan() { return state().poolScan.load(); }
void ImageRestorerImpl1::setSearchHeadLast(bool on) { state().headLast.store(on); }
void ImageRestorerImpl1::setRefinePasses(int passes) { state().refinePasses.store(std::max(passes, 0)); }
int ImageRestorerImpl1::refinePasses() { return state().refinePasses.load(); }

void ImageRestorerImpl1::prepare()
{
    qCWarning(lcRestore, "*IR C0*\n");
    RestorerState& s = state();
    RestoreParams* p = m_params;
    if (m_owner || !p || !p->image || !p->mask || p->image->isNull())
        return;
    std::int32_t expected = 0;
    if (!s.activeRestorers.compare_exchange_strong(expected, 1))
        return;
    m_owner = true;
    p->status.exchange(StatusPrepared);
    if (p->progress)
        p->progress->setCanceled(false);
    p->total = 1;
    p->filled = 0;
    s.width = p->image->width();
    s.height = p->image->height();
    s.mask = p->mask;
    s.maskStride = s.width;
    s.halfS = p->searchSide / 2;
    s.halfW = p->windowSide / 2;
    const int radius = (p->windowSide + 1) / 2 + 2;
    buildGaussKernel(s.kernel, radius);
    qCWarning(lcRestore, "Gauss: set radius to %d, halfW_ = %d, halfS_ = %d\n", radius, s.halfW, s.halfS);
    s.workMask.resize(std::size_t(s.width) * std::size_t(s.height));
    qCWarning(lcRestore, "Mask allocated\n");
    qCWarning(lcRestore, "*IR CC\n");
    for (int y = 0; y < s.height; ++y)
        std::memcpy(s.workMask.data() + std::size_t(y) * s.width, s.mask + std::size_t(y) * s.maskStride,
                    std::size_t(s.width));
    qCWarning(lcRestore, "Mask copied\n");
    qCWarning(lcRestore, "*IR C*\n");
}

std::int32_t ImageRestorerImpl1::run()
{
    RestoreParams* p = m_params;
    RestorerState& s = state();
    m_pairs.clear();
    m_batch.clear();
    m_filledNodes.clear();
    // A restorer that did not take the state (missing input, another one prepared) or that has
    // an image the distance cannot read refuses to run.
    const bool usable = m_owner && p && p->image->depth() == 32 && p->image->width() == s.width
                        && p->image->height() == s.height && s.kernel.radius > s.halfW && s.halfW >= 0
                        && s.halfS >= 0;
    if (!usable) {
        if (p)
            p->status.exchange(StatusStopped);
        return StatusStopped;
    }
    auto cancelled = [&] { return p->progress && p->progress->IsCanceled(); };

    qCWarning(lcRestore, "*IR P 1*\n");
    s.buildUnknownList();
    const int count = s.sentinel;
    m_pairs.reserve(std::size_t(count));
    m_filledNodes.reserve(std::size_t(count));
    p->total = count;
    qCWarning(lcRestore, "*IR P 2*\n");
    if (cancelled()) {
        p->status.exchange(StatusStopped);
        return StatusStopped;
    }

    s.initialPriorities();
    s.measureDepths();
    qCWarning(lcRestore, "*IR P 3*\n");
    if (cancelled()) {
        p->status.exchange(StatusStopped);
        return StatusStopped;
    }
    p->status.exchange(StatusRunning);
    if (p->progress) {
        p->progress->NextStage(kFillShare); // nothing on a flat record
        p->progress->SetStepCount(count);
    }
    s.candidates.reserve(10240);
    s.generator = kSeed;
    s.searchPaths.reset();
    QElapsedTimer timer;
    if (p->live)
        timer.start();
    qCWarning(lcRestore, "*IR P 4*\n");

    if (count > 0) {
        s.pixels = reinterpret_cast<std::uint32_t*>(p->image->bits());
        s.pixelStride = int(p->image->bytesPerLine() / 4);
        const int l = p->loc_rc[0], t = p->loc_rc[1];
        s.tileOriginX = l & ~63;
        s.tileOriginY = t & ~63;
        s.tilesAcross = ((l + s.width - 1) >> 6) - (s.tileOriginX >> 6) + 1;
        const int tilesDown = ((t + s.height - 1) >> 6) - (s.tileOriginY >> 6) + 1;
        s.tileAdded.assign(std::size_t(s.tilesAcross) * std::size_t(tilesDown), 0);
        s.distance.reset(s.width, s.height, s.halfW, &s.kernel, s.workMask.data(), s.knownMarker, s.pixels,
                         s.pixelStride);
        s.buildKnownBits();
        s.measureEmptyRings();
        s.tone.build(s.pixels, s.pixelStride, s.mask, s.knownMarker, s.width, s.height);
        s.litMargins.clear();
        s.buildLean();
        // The largest box, or the budget and one more ring around the box.
        const std::size_t side = std::size_t(2) * std::size_t(s.halfS) + 1;
        s.stage.reserve(std::min(side, std::size_t(s.width)) * std::min(side, std::size_t(s.height))
                        + std::size_t(kSearchBudget) + 2 * (std::size_t(s.width) + std::size_t(s.height)) + 8
                        + 8 * std::size_t(2 * kLineSearchBox + 1) * std::size_t(2 * kLineSearchBox + 1));
        s.queuedStamp.assign(std::size_t(s.width) * std::size_t(s.height), 0u);
        s.searchStamp = 0;
    }

    // The guide's runs raise the priorities the index starts from.
    s.lineState.assign(std::size_t(count), 0);
    for (int i = 0; i < count; ++i) {
        const UnknownPixel& n = s.nodes[std::size_t(i)];
        s.lineState[std::size_t(i)] = s.tone.nearLine(n.x, n.y) ? 1 : 0;
        s.raiseOnLine(i);
    }
    s.index.reset(s.priority.data(), count);
    // The crew helps this thread with the full searches' parts while the fill lasts, and takes
    // tiles of the passes after it; it stops when the passes end, however they end.
    DataStorage::AheadWorkers crew;
    struct CrewOff
    {
        RestorerState& s;
        ~CrewOff() { s.crew = nullptr; }
    } crewOff{s};
    if (count > 0 && parallelChunkLimit > 1)
        s.crew = startCrew(crew, parallelChunkLimit - 1);
    // Before the crew stops, however the fill ends.
    struct AheadOff
    {
        StagesAhead& ahead;
        ~AheadOff() { ahead.finish(); }
    } aheadOff{s.ahead};
    if (s.crew)
        s.ahead.start(s.crew, count, s.stage.room.size(),
                      [&s](int node, int list, StagesAhead::Point* out, bool& rings) {
            // The second is the list of the search farther past the rim (searchFarther()), which
            // only a box without known pixels deep in the guide may need.
            if (list == 1 && !(rings && s.depths[std::size_t(node)] > 0.0))
                return StagesAhead::kNone;
            return s.queueCandidates(node, list == 0 ? kBandCandidates : kFarBandCandidates, out, rings);
        });
    if (!layPeriodCopies(timer, cancelled)) {
        p->status.exchange(StatusStopped);
        return StatusStopped;
    }
    while (s.nodes[std::size_t(s.sentinel)].next != s.sentinel) {
        if (cancelled()) {
            p->status.exchange(StatusStopped);
            return StatusStopped;
        }
        const int chosen = s.chooseNext(p->total - p->filled);
        const UnknownPixel& t = s.nodes[std::size_t(chosen)];
        s.distance.setTarget(t.x, t.y);
        int sx = -1, sy = -1;
        double score = 0.0;
        if (!s.coherence(t, sx, sy, score))
            s.searchFarther(t, sx, sy, score);
        fill(chosen, sx, sy, score);
        if (p->live && timer.elapsed() >= 200) {
            flushBatch();
            emitLiveUpdate();
            timer.restart();
        }
    }
    s.ahead.finish();
    const bool refined = refineFill(timer, cancelled);
    s.crew = nullptr;
    crew.stop();
    if (!refined) {
        p->status.exchange(StatusStopped);
        return StatusStopped;
    }

    qCWarning(lcRestore, "*IR P 5*\n");
    if (p->live && !m_batch.empty()) {
        flushBatch();
        emitLiveUpdate();
    }
    qCWarning(lcRestore, "*IR P 14*\n");
    // Whatever the passes left of the share ends here.
    beginProgressStage(1.0, 1);
    if (p->progress && !p->progress->isFlat())
        p->progress->step();
    p->status.exchange(StatusDone);
    return StatusDone;
}

// What the passes after the fill share: the hole's tiles with their targets in fill order and
// the lanes of the threads that judge.
struct ImageRestorerImpl1::Passes
{
    ColouredTiles tiles;
    std::unique_ptr<PassLanes> lanes;
};

bool ImageRestorerImpl1::refineFill(QElapsedTimer& timer, const std::function<bool()>& cancelled)
{
    RestorerState& s = state();
    const int passes = s.refinePasses.load(std::memory_order_relaxed);
    if (passes == 0 || m_pairs.empty())
        return true;
    s.measureSpreads();
    Passes run;
    std::vector<std::int32_t> xs(m_pairs.size()), ys(m_pairs.size());
    for (std::size_t k = 0; k < m_pairs.size(); ++k) {
        xs[k] = m_pairs[k].tx;
        ys[k] = m_pairs[k].ty;
    }
    run.tiles.build(ColouredTiles::sideFor(s.halfW), xs, ys);
    run.lanes = std::make_unique<PassLanes>(s.width, s.height, s.workMask.data(), s.knownMarker, s.pixels,
                                            s.pixelStride);
    // The courses come of the rim alone: known before the rounds, which leave the cycles their share.
    const bool mend = s.markCourses();
    const double rounds = mend ? 1.0 - kMendPart : 1.0;
    const PassWindow wide{kWideWindow, s.halfW, &s.kernel};
    if (!refineRound(run, wide, kWideStage, kRefineTone, 0, nullptr, passes, rounds * kWideShare, timer, cancelled,
                     kDeepPasses))
        return false;
    if (!breakRepeats(run, timer, cancelled))
        return false;
    // Every hole pixel is known now.
    const PassWindow mid{kMidWindow, kMidHalf, &s.midKernel};
    if (!refineRound(run, mid, kMidStage, 0.0, kThinBoxHalf, &s.withinMidReach, passes, rounds * kMidShare, timer,
                     cancelled, kDeepPasses))
        return false;
    const PassWindow close{kCloseWindow, kCloseHalf, &s.closeKernel};
    if (!refineRound(run, close, kCloseStage, 0.0, 0, nullptr, passes, rounds * kCloseShare, timer, cancelled,
                     kCloseDeepPasses))
        return false;
    return !mend || mendStrands(run, close, passes, timer, cancelled);
}

bool ImageRestorerImpl1::mendStrands(Passes& run, const PassWindow& close, int passes, QElapsedTimer& timer,
                                     const std::function<bool()>& cancelled)
{
    RestorerState& s = state();
    const double share = kMendPart * (kWideShare + kMidShare + kCloseShare) / kStrandCycles;
    for (int cycle = 0; cycle < kStrandCycles; ++cycle) {
        // The close round moved sources without counting them.
        s.countCopies(m_pairs);
        if (!joinStrandRuns(run, timer, cancelled) ||
            !refineRound(run, close, kMendStage, 0.0, 0, &s.onCourse, passes, share, timer, cancelled, passes))
            return false;
    }
    return true;
}

bool ImageRestorerImpl1::refineRound(Passes& run, const PassWindow& window, int stage, double toneShare,
                                     int boxHalf, const std::vector<std::uint8_t>* only,
                                     int passes, double share, QElapsedTimer& timer,
                                     const std::function<bool()>& cancelled, int deepPasses)
{
    RestorerState& s = state();
    std::vector<std::uint8_t> judge(std::size_t(s.sentinel), 1), again(std::size_t(s.sentinel), 0);
    if (only)
        judge = *only;
    double firstJudged = 0.0, left = share;
    for (int pass = 0; pass < passes; ++pass) {
        const double judged = double(std::count(judge.begin(), judge.end(), std::uint8_t(1)));
        if (pass == 0)
            firstJudged = std::max(judged, 1.0);
        const double weight = left * judged / (kRoundWork * firstJudged);
        left -= weight;
        beginProgressStage(weight, int(judged));
        bool changed = false;
        const auto verdict = [&](PassLane& lane, int node) {
            if (!judge[std::size_t(node)])
                return kNotJudged;
            return s.refine(node, lane, toneShare, boxHalf, window.id == kCloseWindow) ? kMoved : kKept;
        };
        const auto moved = [&](std::size_t k, int, int) {
            changed = true;
            const int node = m_filledNodes[k];
            const UnknownPixel& n = s.nodes[std::size_t(node)];
            again[std::size_t(node)] = 1;
            for (int link : n.nb)
                if (link >= 0 && (!only || (*only)[std::size_t(link)]))
                    again[std::size_t(link)] = 1;
            takeSource(k, timer);
        };
        if (!judgeTiles(run, window, stage, pass, verdict, moved, cancelled, true))
            return false;
        if (!changed)
            break;
        judge.swap(again);
        std::fill(again.begin(), again.end(), 0);
        if (pass + 1 >= deepPasses)
            for (std::size_t i = 0; i < judge.size(); ++i)
                judge[i] &= s.withinMidReach[i];
    }
    return true;
}

bool ImageRestorerImpl1::judgeTiles(Passes& run, const PassWindow& window, int stage, int pass,
                                    const Verdict& verdict, const Moved& moved,
                                    const std::function<bool()>& cancelled, bool steps)
{
    RestorerState& s = state();
    struct Move
    {
        std::size_t k;
        int ox, oy; // the source before
    };
    struct Outcome
    {
        std::vector<Move> moves;
        int judged = 0;
        bool stopped = false;
    };
    std::vector<Outcome> outcomes;
    for (int c = 0; c < ColouredTiles::kColours; ++c) {
        const std::vector<int>& tiles = run.tiles.colour(c);
        outcomes.assign(tiles.size(), Outcome{});
        s.runParts(unsigned(tiles.size()), [&](unsigned i) {
            const int tile = tiles[i];
            PassLane& lane = run.lanes->take(window);
            lane.generator = ColouredTiles::seed(kSeed, stage, pass, run.tiles.key(tile), kDrawModulus);
            Outcome& out = outcomes[i];
            for (const std::size_t* k = run.tiles.begin(tile); k != run.tiles.end(tile); ++k) {
                if (cancelled()) {
                    out.stopped = true;
                    break;
                }
                const int node = m_filledNodes[*k];
                const int ox = s.nodes[std::size_t(node)].srcX, oy = s.nodes[std::size_t(node)].srcY;
                const int v = s.pinned[std::size_t(node)] ? kNotJudged : verdict(lane, node);
                out.judged += v != kNotJudged;
                if (v == kMoved)
                    out.moves.push_back({*k, ox, oy});
            }
            run.lanes->give(lane);
        });
        // The next colour sees what this one wrote, in every window.
        bool stopped = false;
        for (const Outcome& out : outcomes) {
            stopped |= out.stopped;
            for (const Move& m : out.moves) {
                const PixelPair& pair = m_pairs[m.k];
                const std::size_t at = std::size_t(pair.ty) * std::size_t(s.pixelStride) + std::size_t(pair.tx);
                run.lanes->record(at, s.pixels[at]);
                moved(m.k, m.ox, m.oy);
            }
            // The steps the colour took, up to a cancel they bring about.
            if (steps && m_params->progress && !m_params->progress->isFlat())
                for (int j = 0; j < out.judged && !stopped; ++j) {
                    stopped = cancelled();
                    if (!stopped)
                        m_params->progress->step();
                }
        }
        if (stopped)
            return false;
    }
    return true;
}

void ImageRestorerImpl1::takeSource(std::size_t k, QElapsedTimer& timer)
{
    const UnknownPixel& n = state().nodes[std::size_t(m_filledNodes[k])];
    m_pairs[k].sx = n.srcX;
    m_pairs[k].sy = n.srcY;
    listTile(n.x, n.y);
    if (!m_params->live)
        return;
    m_batch.push_back(m_pairs[k]);
    if (timer.elapsed() >= 200) {
        flushBatch();
        emitLiveUpdate();
        timer.restart();
    }
}

bool ImageRestorerImpl1::breakRepeats(Passes& run, QElapsedTimer& timer, const std::function<bool()>& cancelled)
{
    RestorerState& s = state();
    s.countCopies(m_pairs);
    const PassWindow wide{kWideWindow, s.halfW, &s.kernel};
    const auto verdict = [&](PassLane& lane, int node) { return s.unrepeat(node, lane) ? kMoved : kNotJudged; };
    for (int round = 0; round < kRepeatRounds; ++round)
        if (!judgeTiles(run, wide, kRepeatStage, round, verdict, movedCounted(timer), cancelled,
                        false)) // no steps of its own
            return false;
    return joinStrandRuns(run, timer, cancelled);
}

ImageRestorerImpl1::Moved ImageRestorerImpl1::movedCounted(QElapsedTimer& timer)
{
    // The copies change between colours only: a colour judges by the counts at its start.
    return [this, &timer](std::size_t k, int ox, int oy) {
        RestorerState& s = state();
        const UnknownPixel& n = s.nodes[std::size_t(m_filledNodes[k])];
        --s.copies[std::size_t(oy) * std::size_t(s.width) + std::size_t(ox)];
        ++s.copies[std::size_t(n.srcY) * std::size_t(s.width) + std::size_t(n.srcX)];
        takeSource(k, timer);
    };
}

bool ImageRestorerImpl1::joinStrandRuns(Passes& run, QElapsedTimer& timer, const std::function<bool()>& cancelled)
{
    RestorerState& s = state();
    const PassWindow wide{kWideWindow, s.halfW, &s.kernel};
    const Moved moved = movedCounted(timer);
    bool joined = true;
    const auto join = [&](PassLane& lane, int node) { return s.joinStrands(node, lane) ? kMoved : kNotJudged; };
    const auto movedOn = [&](std::size_t k, int ox, int oy) {
        joined = true;
        moved(k, ox, oy);
    };
    for (int round = 0; round < kJoinRounds && joined; ++round) {
        joined = false;
        if (!judgeTiles(run, wide, kJoinStage, round, join, movedOn, cancelled, false))
            return false;
    }
    return true;
}

void ImageRestorerImpl1::beginProgressStage(double weight, int steps)
{
    // A flat record would restart from 0 at each stage: it sees the fill's steps only.
    DataStorage::ProgressData* progress = m_params->progress;
    if (!progress || progress->isFlat())
        return;
    progress->NextStage(weight);
    progress->SetStepCount(steps);
}

void ImageRestorerImpl1::fill(int nodeIndex, int sx, int sy, double score)
{
    RestoreParams* p = m_params;
    RestorerState& s = state();
    UnknownPixel& t = s.nodes[std::size_t(nodeIndex)];
    const int x = t.x, y = t.y;
    s.pixel(x, y) = s.pixel(sx, sy);
    m_pairs.push_back({sx, sy, x, y});
    m_filledNodes.push_back(nodeIndex);
    if (p->live)
        m_batch.push_back({sx, sy, x, y});
    s.workMask[std::size_t(y) * s.width + x] = s.knownMarker;
    s.distance.markKnown(x, y);
    t.srcX = sx;
    t.srcY = sy;
    t.distance = score;
    s.unlink(nodeIndex);
    s.index.remove(nodeIndex);
    s.raisePriorities(nodeIndex);
    s.askAround(nodeIndex);
    ++p->filled;
    if (p->progress)
        p->progress->step();

    listTile(x, y);
}

// The copies a period away go first, in row order; each keeps the distance of its window as it is
// laid, so that the neighbours' continuations of it are judged as of any other fill. Like the
// fill, it shows its batches while it lasts and stops when cancelled.
bool ImageRestorerImpl1::layPeriodCopies(QElapsedTimer& timer, const std::function<bool()>& cancelled)
{
    RestorerState& s = state();
    s.pinned.assign(std::size_t(s.sentinel), 0);
    if (s.sentinel == 0)
        return true;
    const PeriodCopies copies =
        findPeriodCopies(s.pixels, s.pixelStride, s.mask, s.knownMarker, s.width, s.height, kPeriodReach);
    qCDebug(lcRestore, "ImageRestorerImpl1: rim period %d x %d", copies.periodX, copies.periodY);
    if (copies.empty())
        return true;
    for (int i = 0; i < s.sentinel; ++i) {
        const UnknownPixel& t = s.nodes[std::size_t(i)];
        const std::int32_t from = copies.source[std::size_t(t.y) * std::size_t(s.width) + std::size_t(t.x)];
        if (from < 0)
            continue;
        const int sx = from % s.width, sy = from / s.width;
        s.distance.setTarget(t.x, t.y);
        const double d = s.distance.distance(sx, sy, std::numeric_limits<double>::max());
        if (cancelled())
            return false;
        fill(i, sx, sy, std::min(d, kStartBest));
        s.pinned[std::size_t(i)] = 1;
        if (m_params->live && timer.elapsed() >= 200) {
            flushBatch();
            emitLiveUpdate();
            timer.restart();
        }
    }
    return true;
}

void ImageRestorerImpl1::listTile(int x, int y)
{
    RestoreParams* p = m_params;
    if (!p->updateList)
        return;
    RestorerState& s = state();
    const int px = p->loc_rc[0] + x, py = p->loc_rc[1] + y;
    const int tx = (px & ~63), ty = (py & ~63);
    std::uint8_t& added =
        s.tileAdded[std::size_t((ty - s.tileOriginY) >> 6) * s.tilesAcross + std::size_t((tx - s.tileOriginX) >> 6)];
    if (!added) {
        added = 1;
        IRect tile(tx, ty, tx + 64, ty + 64);
        tile.intersect(IRect(p->loc_rc[0], p->loc_rc[1], p->loc_rc[2], p->loc_rc[3]));
        p->updateList->add(tile);
    }
}

void ImageRestorerImpl1::flushBatch()
{
    RestoreParams* p = m_params;
    if (p->plane)
        DataStorage::applyPixelPairs(*p->plane, p->strokeMap, m_batch, IPoint(p->loc_rc[0], p->loc_rc[1]));
    m_batch.clear();
}

void ImageRestorerImpl1::emitLiveUpdate()
{
    if (m_params->filter)
        m_params->filter->EmitSignalToGUI(Document::Filters::kReportPartial, nullptr);
    // The handler shows the tiles of the update list and empties it: a tile filled further after
    // that must be listed again, or its later pixels never reach the layer.
    if (m_params->updateList && m_params->updateList->isEmpty()) {
        RestorerState& s = state();
        std::fill(s.tileAdded.begin(), s.tileAdded.end(), std::uint8_t(0));
    }
}

} // namespace ns_Pentimore_v3
} // namespace Orvex
