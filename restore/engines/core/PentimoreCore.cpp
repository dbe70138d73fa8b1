#include "restore/engines/core/PentimoreCore.h"

#include "foundation/JobsPool.h"
#include "foundation/MatrixDynamic.h"
#include "foundation/ProgressData.h"
#include "restore/engines/core/detail/AheadWorkers.h"
#include "restore/engines/core/detail/CoreShare.h"
#include "restore/engines/core/detail/CoresAtHand.h"
#include "restore/engines/core/detail/ChangeLog.h"
#include "restore/engines/core/detail/ChainLimit.h"
#include "restore/engines/core/detail/CoarseBuffers.h"
#include "restore/engines/core/detail/CoarseGuide.h"
#include "restore/engines/core/detail/RimLine.h"
#include "restore/engines/core/detail/RimObjects.h"
#include "restore/engines/core/detail/RimPeriod.h"
#include "restore/engines/core/detail/ThinLine.h"
#include "restore/engines/core/detail/FillOrder.h"
#include "restore/engines/core/detail/FlatPaint.h"
#include "restore/engines/core/detail/FloatingPieces.h"
#include "restore/engines/core/detail/GuideFilters.h"
#include "restore/engines/core/detail/GrainStrength.h"
#include "restore/engines/core/detail/HoleDepth.h"
#include "restore/engines/core/detail/LineSides.h"
#include "restore/engines/core/detail/NearbySearch.h"
#include "restore/engines/core/detail/StraightSeams.h"
#include "restore/engines/core/detail/StripeLean.h"
#include "restore/engines/core/detail/PasteSources.h"
#include "restore/engines/core/detail/PatchSearch.h"
#include "restore/engines/core/detail/RepeatGuard.h"
#include "restore/engines/core/detail/SearchProbe.h"
#include "restore/engines/core/detail/SearchSnapshot.h"
#include "restore/engines/core/detail/ShiftAlong.h"
#include "restore/shared/ChamferDistance.h"
#include "restore/shared/ClaimedPieces.h"
#include "restore/shared/GridGraphCut.h"
#include "restore/shared/NoMemoryRollback.h"
#include "restore/shared/RestoreContext.h"
#include "restore/shared/RestoreLog.h"
#include "restore/shared/RestoreTexts.h"
#include "restore/shared/RetouchValues.h"
#include "restore/shared/RunBufferPool.h"
#include "restore/shared/StageClock.h"
#include "restore/shared/ValueBoundsScanner.h"
#include "restore/shared/WorkBuffers.h"
#include "restore/shared/WorkPlaneTransfer.h"
#include "restore/solver/SeamBlend.h"
#include "restore/solver/MembraneFill.h"
#include "storage/DataChannel.h"
#include "storage/PlaneTransfer.h"
#include "storage/PixelPlane.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QtGlobal>

#include <algorithm>
#include <optional>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <future>
#include <limits>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace Orvex {
namespace Document {
namespace Filters {

using namespace DataStorage;

namespace {

// The fill order, two lines per patch (its target; its source, radius and the search that chose
// it), for the measuring tools; off unless a rule enables it
// (QT_LOGGING_RULES="lib.restore.order.debug=true").
Q_LOGGING_CATEGORY(lcFillOrder, "lib.restore.order", QtWarningMsg)
// The same for a deep hole's reduced fill, one line per patch in its cells (cell (u, v) stands for
// the K x K pixels from (K u, K v) of the work area, loc_rc), to tell what its targets and sources
// were, which the full-resolution targets follow (QT_LOGGING_RULES="lib.restore.reduced.debug=true").
Q_LOGGING_CATEGORY(lcReducedOrder, "lib.restore.reduced", QtWarningMsg)
// The wall time of each stage of a run, for finding where it goes; off unless a rule enables it
// (QT_LOGGING_RULES="lib.restore.stages.debug=true").
Q_LOGGING_CATEGORY(lcStages, "lib.restore.stages", QtWarningMsg)

constexpr int kLiveUpdateMs = 200;
// Rows of the per-pixel loops over the work area (set-up, blend) a thread takes at a time.
constexpr int kSetUpPixelsPerPiece = 65536;
constexpr int kPriorityRadius = 3;
constexpr int kWindowMargin = 4;
constexpr int kActiveMargin = 8;
// At least the priority window and the energy taps' reach (4), so that the energy beyond it never
// changes during a run.
constexpr int kEnergyMargin = 8;
// How far beside a target every square of the photo's own pixels is rated, at full resolution
// (never further than the search window reaches). 6 px continues stems less well; 12 px and
// more cost a fifth more time on scratches for about the same fill.
constexpr int kNearbyRadius = 10;
// Thin holes (searched at full resolution) rate the photo's own squares further out, the deeper
// the target lies: kThinNearbyRadius plus its distance to the hole's edge, at most kThinNearbyMost.
// Far inside a stroke or a spot the squares within kNearbyRadius all hold the hole, so the fronts
// that meet there were joined by the random ratings alone, a mosaic of slivers from scattered
// sources; reaching past the edge brings the squares that carry the picture on. On the 12
// mate-backgrounds photos that lowers the patch coherence by about 2 % on spots and strokes
// (scratches about as before) and gains 0.1-0.2 dB, for 1.2-1.7 times the fill time. A fixed
// 24 or 32 px radius gains about as much for more time; starting from 20 px breaks thin bands
// crossing a round hole. A hole no deeper than kThinNearbyFrom (a scratch) keeps kNearbyRadius:
// its squares there already reach the picture on both sides, and the wider reach only costs time
// (and moved the scratches' median by -0.2 dB on those photos).
constexpr int kThinNearbyRadius = 16;
constexpr int kThinNearbyMost = 50;
constexpr int kThinNearbyFrom = 5;

// Holes no deeper than this (the distance of their pixels to the nearest one outside)
// are searched at full resolution on planes of any size. On 2560-pixel photos that gains 0.6 dB
// on scratches and strokes; deeper holes (objects) need the reduced search's reach.
constexpr int kFullResolutionDepth = 32;

// Deep holes (more than kFullResolutionDepth) are first filled whole on a copy reduced by at
// least kGuideFactor, settled by kGuideRounds rounds of matching and averaging (CoarseGuide).
// A target further inside than its patch radius also rates the square that fill's source points
// to, and takes it while it costs less than kGuideSlack times the search's best: the search's best
// there is mostly a copy of the fill just made beside it, which matches it all too well. On the 12
// mate-backgrounds photos over three hole sets (objects): +0.4 dB on average (median as before),
// patch coherence 0.87 -> 0.76; straight bands across deep holes run through whole and stems keep
// their width (0.4-0.6 -> 0.9 of it), though a bent stem comes out a few pixels off its course.
// Taking the guide's square always instead loses up to 11 dB where a smooth hole has no match in
// the picture; 2 or 8 rounds, a reduction by 4, random tries only 64 cells around, or 1.0, 1.3 or
// 2.0 in place of kGuideSlack gain less. Holes that deep take about 3 times as long (the
// reduced fill and its rounds). Neither a reduced fill guided in turn by one reduced further, nor
// rating both squares also over the target's unknown pixels against the settled reduced fill
// (weights 0.25-2, with or without box-filtered sources) gains on objects: the LadyBird stem
// joins, but where the reduced fill copied the wrong structure (a rail into Storm's dark band)
// following it more firmly loses up to 8 dB (mean over three hole sets -0.1 to -0.8 dB).
// Following it firmly (slack 4 to unbounded) only where the settle found it sound does not gain
// either: the rounds' own cost of a cell (alone, or the worst within the square's radius over the
// photo's own match cost beside the hole), a source the last round kept, eight neighbours at the
// same offset, two settles from other random tries agreeing, or the full-resolution pixels about
// the target agreeing with the reduced fill. Its wrong structure is as self-consistent as its
// right one: unbounded, these lost Storm's hole set 1 by 8-10 dB; all of them together (the pixels
// within 12 levels) or slack 4-8 keep the medians within 0.3 dB but lose Aqua's set 2 by 2.5 dB;
// trusting only holes whose cells are nearly all sound spares Aqua and loses Blinds' set 1 by 1 dB.
// The LadyBird stem then runs on to where the reduced fill itself leaves a gap; the bent stems
// of the structure tests stay as they are.
constexpr int kGuideFactor = 2;
constexpr int kGuideRounds = 4;
constexpr double kGuideSlack = 1.6;
// A square strays from the reduced fill's layout by what its pixels differ from their cells
// beyond this many levels: the grain, the cells' averaged tone and a texture's own shading do
// not count, an edge between two tones laid elsewhere does.
constexpr int kLayoutTolerance = 100;
// The known pixels of a target's square lie about it from opposite sides when their directions
// from it add up to less than kMeetLean of their count (one front along a straight rim leaves
// about 0.64); the two sides' pieces come from sources more than kMeetSpread radii apart.
// Elsewhere a front goes on with its own picks: a wall's front keeps its courses.
constexpr double kMeetLean = 0.4;
constexpr int kMeetSpread = 3;
// A flat guided square (contrast under kFlatGuide levels) of less than kSoftGuide of the grain
// a target expects takes no slack (guideSlack). Half the grain, or soft squares with some grain
// of their own as well, moved more photos' object fills, by up to -0.5 dB.
constexpr float kSoftGuide = 0.25f;
constexpr float kFlatGuide = 0.5f;
// The square steps where a deep fill's pieces of different tone meet (StraightSeams): the side
// map is smoothed over kStepSigma patch radii (three quarters of a square's side, about a step's
// length), where the pieces' tones differ by kStepTone levels or more. On the 12 mate-backgrounds
// photos (objects, three hole sets) the median goes 20.00 -> 20.02 dB, the mean 20.90 -> 20.91,
// no picture loses 0.3 dB (TwoWings gains 0.3 on one set); strokes as before. Sharp straight runs
// the fill laid along the grid fall (Garden 6 -> 0, Storm 8 -> 3). Half the smoothing only rounds
// the steps' corners.
constexpr float kStepSigma = 1.5f;
constexpr float kStepTone = 20.0f;
// Cells a thin structure's strip stops short of a structure line's own edges where it crosses it.
constexpr double kThinClear = 4.0;
// Cells beside a structure line's strip (off its sides) filled again once the strip is laid into a
// fill made without it (fillBesideStrip): about three of the reduced fill's squares, room for its
// seams to leave the strip's sides.
constexpr int kBesideStrip = 16;
// Cells along a thin structure's path either side its full-resolution tone is read over.
constexpr float kThinToneReach = 6.0f;
// Targets deeper than this (px) also rate the squares that continue their rebuilt neighbours'
// sources (continueSources); nearer the rim the nearby search rates the photo's own squares
// beside the target already. Over every depth: the same gradient, 0.07 dB less on objects.
constexpr int kContinuedDepth = 12;
// A continuation matches the pixels laid at its own shift exactly, so where a target's known
// pixels are mostly its run's, only the reduced fill's layout tells that the run has gone where
// it does not belong (a field's bands carried up into the sky). It gives way to the search's pick
// when, over the target's unknown pixels, it strays from the layout by more than kContinuedStray
// levels (root mean square over the channels) and more than kContinuedStrayRatio times as far as
// the pick. Ratios 2 and 4, or a floor of 25, lost more photos on the objects.
constexpr int kContinuedStray = 20;
constexpr int kContinuedStrayRatio = 3;
// A run along a structure is not held to the layout: the layout's cells place a sharp edge only
// roughly, and a run that gave way there broke a rail into steps. Along: the shift within
// kAlongDegrees of the isophotes of the target square's known pixels, where the structure tensor
// shows one direction (coherence at least kAlongCoherence). 5 degrees missed the rail's. Or within
// kSourceAlongDegrees of the isophotes about the source, kSourceAlongReach radii wide: the inside
// of a stem wider than the square is flat, and its target's known pixels were laid by the run
// itself, while the photo's square about the source sees the stem's edges. A stem's own run
// lies within 5 degrees of them there; Storm's field run, which lifts its bands into the sky,
// 9-12 degrees off.
constexpr double kAlongDegrees = 8.0;
constexpr double kAlongCoherence = 0.5;
constexpr double kSourceAlongDegrees = 6.0;
constexpr int kSourceAlongReach = 2;
// Targets deeper than kRepeatDepth of the full-resolution search rate a square that shows again
// a photo pixel the pixels within kRepeatReach radii already show at several other shifts
// (RepeatGuard) the higher, every kRepeatStep-th pixel noted. Where the squares that carry a
// grain are few, the fill laid one mark of it every 15-20 px over a petal (FreshFlower); with
// the guard the marks thin out. A guard at the first repeat, or a cost factor in place of the
// contrast's, lost up to 2.7 dB on Storm's sky; one from the rim on moved RainDrops' drops by
// up to 1.2 dB; a structure line's copies repeat along it by design.
constexpr int kRepeatDepth = 24;
// The reduced search takes a square holding copies of copies (ChainLimit) only when no other is
// valid; a refined pick that still holds them is searched again at full resolution. Copying the
// last copy again at the same shift laid bars and stacks of strands 5-15 copies deep over large
// photos' holes (Aqua, TwoWings: a fifth of the hole five or more deep). Allowing 3 copies left
// half the bars. Only copies of photo pixels the fill already shows kChainShown times or more
// count: ruling out every copy of a copy made blocky, jagged piece edges over busy ground and
// lost 0.3 dB of the objects' median; so it gains 0.06. A count of 6 left Aqua's bars.
constexpr int kCoarseChainDepth = 1;
// The full-resolution search, where the target expects a grain the eye sees, leaves copies more
// than kFullChainDepth deep of pixels shown kChainShown times the same way. Depth 1 there broke
// Blinds' veins into jagged bits (-0.6 dB on one set); copies 3 deep keep the bands whole.
constexpr int kFullChainDepth = 3;
constexpr int kChainShown = 3;
constexpr int kRepeatReach = 4;
constexpr int kRepeatStep = 2;
// The ground's side is the majority of the sources' sides within this many pixels.
constexpr int kGroundSideRadius = 8;
// The ground fades only within this many pixels of where the two ends' grounds meet: farther
// off, the other end's copy would lie over its own texture as a ghost.
constexpr float kGroundSeam = 40.f;
// The grain term's weight (GrainTerm): a square half as sharp as a deep target expects costs
// about two and a half times its squared differences. Over a band across a change of focus the
// upper front took squares of 0.72 of its ground's grain and kept 0.45 of the detail, meeting the
// lower in a straight seam; with it 0.78-0.9, the two fronts meeting along a wavy line. On the 12
// mate-backgrounds photos (objects, three hole sets) the gradient ratio rises on every set (0.84,
// 0.76, 0.92 -> 0.90, 0.82, 0.96), the PSNR mean over the sets stays (20.74 dB) and the median
// over them rises (19.20 -> 19.59), for about 5 % more time on deep holes. Weights 1-2 gain
// less; rating sharper squares as well, or expecting the plain deviation (edges spread into the
// hole as grain), or the rims' contrast kept whole (an object's on the rim, spread), copied rails
// and corners into grounds (up to -5 dB); the expected contrast solved on 4 x 4 cells, or a cap
// on the factor, laid rows of droplet rims over RainDrops' leaf (-2.2 dB).
// A second term of the same weight rates the fine grain (the Laplacian's deviation) where a band
// finer than the rest of the rim runs across the hole (GrainStrength's fine kind): a band in focus
// over soft ground of the same contrast kept 0.07 of its detail and keeps 0.57. On the same
// photos the object median over the three sets goes 19.59 -> 19.68 dB (mean 20.74 -> 20.73, no
// picture moves by 0.2 dB or more), strokes as before. The fine measure in place of the contrast
// everywhere loses 0.16 dB of that median and up to 1.5 dB on a picture (Storm, RainDrops);
// both terms in the reduced search as well keep 0.84 of the band but lose 0.5 dB of the median
// and up to 1.7 dB on a picture (LadyBird, Aqua, TwoWings, Wood).
constexpr float kGrainWeight = 4.0f;
// The stripes term's weight (LeanTerm): a candidate whose clean stripes lean 30 degrees off those
// expected costs three times its squared differences. Over rings of a grating bending through a
// hole the share of the fill where stripes break off fell 0.5-1.5 % -> under 0.2 % where the
// rings' centre lies 45 px or more off the rim, and stayed or fell a little where it lies closer
// (there the fronts still meet out of phase). On the 12 mate-backgrounds photos (objects, three
// hole sets) the median stays (19.63 dB), the mean 20.76 -> 20.75, no picture moves by 0.5 dB;
// strokes as before. Weight 4 with coherence from 0.6 acted on more pictures but broke more
// where the rings' centre lies close; 12-16 broke more there too.
constexpr float kLeanWeight = 8.0f;

// Below this share of a core (CoreShare) the fill's thread waits for one between other programs'
// turns, and every search ahead running beside it takes from the share its own thread gets: the
// fill then keeps kFewGuesses searches ahead, for the next targets, which serve most often. On
// the 12 MP Wood object hole on 15 threads (load 60-105) 41-54 % of the full fill's first four
// guesses served and 11-24 % of the tenth to fourteenth; with four, the fill's thread got 0.82-0.9
// of a core in place of 0.69-0.75, half as many searches ran ahead and as many or more served,
// and the full fill took 0.88 s in place of 1.13 s. The reduced fill's searches on snapshots
// serve more often (two in three), yet four of them took it 0.61-0.71 s in place of 0.66-0.84 s
// at load 100-115 as well; two, three or six did less well than four.
constexpr double kOnCore = 0.95;
constexpr int kFewGuesses = 4;

// The reduction of the search buffers: one per 1300 pixels of the plane's longer side.
int coarseFactor(bool coarsening, const PixelPlane& plane)
{
    return coarsening ? std::max(1, (std::max(plane.width(), plane.height()) + 650) / 1300) : 1;
}

// Work buffers come from the thread's pool: an area run calls the engine once per region.
template <typename T>
using Buffer = std::vector<T, RunBufferAllocator<T>>;

// One run of the engine: every buffer lives here and goes with it.
class PentimoreCoreRun
{
public:
    // record, when given, is told every cell the run rebuilds and its source (the run fills
    // the reduced copy of a CoarseGuide, whose plane covers record's cells).
    PentimoreCoreRun(RestoreContext& filter, std::uint8_t holeValue, const IRect& workRect, ProgressData* progress,
                     CoarseGuide* record = nullptr)
        : m_filter(filter), m_hole(holeValue), m_workRect(workRect), m_external(progress),
          m_progress(progress ? progress : &filter.progress()), m_record(record), m_blend(!record),
          m_clock(lcStages(), "PentimoreCore()", !record)
    {
    }

    bool run();
    // Whether the reduced fill laid whole copies of a rim that repeats: shapes it lays apart
    // from the rim are the rim's own.
    bool laidRimPeriod() const { return m_rimPeriodLaid; }

private:
    enum class Outcome { Done, Failed, NeedWholeArea };

    Outcome attempt(bool bounded);
    void chooseActiveArea(bool bounded);
    void fitToDepth(int depth);
    bool activeAreaNeedsDepth(bool bounded) const;
    std::future<std::vector<int>> depthAhead(int bw, int bh) const;
    bool prepare();
    void keepRimObjectsOut();
    std::vector<std::uint8_t> deepRim() const;
    void readActiveArea();
    bool prepareOrder();
    bool ordersBesideGuide() const;
    Outcome fillLoop();
    // A square a part of the search found: its centre (x < 0: none), ratio and cost.
    struct Found
    {
        Outcome outcome = Outcome::Failed;
        int x = -1, y = -1;
        float ratio = 1.0f;
        int cost = kInvalidCost;
        bool refused = false; // a continuation was passed over as a repeat
    };
    Outcome chooseSource(int x, int y, int& sx, int& sy, float& ratio, SearchProbe& probe) const;
    Outcome chooseSourceInTurn(int x, int y, int& sx, int& sy, float& ratio);
    Outcome findSource(int x, int y, int& sx, int& sy, float& ratio, SearchProbe& probe, Found* guide) const;
    long long strayFromLayout(int x, int y, int sx, int sy, long long bound, int tolerance = kLayoutTolerance) const;
    bool leavesLayout(int x, int y, int cx, int cy, int sx, int sy) const;
    bool continuesStructure(int x, int y, int cx, int cy) const;
    bool frontsMeet(int x, int y) const;
    void keepLayout(int x, int y, const Found& g, int& sx, int& sy, float& ratio, SearchProbe& probe) const;
    bool guideStart(int x, int y, int& gx, int& gy) const;
    Found guidedSquare(int x, int y, int gx, int gy, SearchProbe& probe) const;
    double guideSlack(int x, int y, int gx, int gy, int sx, int sy) const;
    void takeGuided(int x, int y, const Found& g, int& sx, int& sy, float& ratio, SearchProbe& probe) const;
    bool continues(int x, int y) const;
    void continueSources(int x, int y, int& sx, int& sy, float& ratio, SearchProbe& probe) const;
    int continuedBound(int x, int y, int sx, int sy, float ratio) const;
    Found continuedSquare(int x, int y, int bound, SearchProbe& probe) const;
    void takeContinued(int x, int y, const Found& c, int bound, int& sx, int& sy, float& ratio,
                       SearchProbe& probe) const;
    bool photoSquare(int cx, int cy) const;
    bool laysRepeat(const RepeatGuard* guard, int x, int y, int cx, int cy) const;
    void searchAfresh(int x, int y, int& sx, int& sy, float& ratio, SearchProbe& probe) const;
    Outcome searchSource(int x, int y, int& sx, int& sy, float& ratio, SearchProbe& probe) const;
    Outcome leavesChain(int x, int y, int& sx, int& sy, float& ratio, SearchProbe& probe) const;
    Outcome refineAround(int x, int y, long long cx, long long cy, long long r, int& sx, int& sy, float& ratio,
                         SearchProbe& probe, long long most = -1) const;
    bool fillGuide();
    void layRimPeriod(const RimPeriodFill& period, int G);
    // What the reduced fill beside a structure line's strip works with: the line, the marks, the
    // cells a thin structure holds, and the cells and marks with the strip laid.
    struct StripSides
    {
        const RimLineFill& line;
        const CoarseGuide::Marks& marks;
        const std::vector<std::uint8_t>& thinHeld;
        const std::vector<std::uint8_t>& cells;
        const std::vector<std::uint8_t>& cellMarks;
    };
    bool fillBesideStrip(const StripSides& s, PixelPlane& plane, DataChannel& strokes, RestoreContext& reduced,
                         ProgressData& progress);
    bool fillSides(const LineSides& sides, const std::vector<std::uint8_t>& marks, std::uint8_t other,
                   const CoarseGuide::Marks& m, DataChannel& strokes, RestoreContext& reduced, ProgressData& progress,
                   std::vector<int>& sources);
    std::vector<std::uint8_t> besideStrip(const StripSides& s, const std::vector<std::uint8_t>& bare,
                                          const LineSides& sides, const std::vector<int>& sources) const;
    void recordCopies(const IRect& square, int x, int y, int sx, int sy);
    void searchBeside(int x, int y, int& sx, int& sy, float& ratio, SearchProbe& probe) const;
    bool speculating() const;
    IRect pasteWrites(int x, int y) const;
    IRect searchWindow(int x, int y, long long a = 0) const;
    static bool allowGrowth(const void* context, int a);
    void foresee(int x, int y, const IRect& writes, TargetPicker& picker);
    bool takeForeseen(int x, int y, int& sx, int& sy, float& ratio, const char*& step);
    void harvest();
    void fenceOff(const IRect& writes);
    void drainAhead();
    void runAhead(AheadSearch& search);
    std::size_t guessesAhead(std::size_t loops) const;
    bool planAhead(ForeseenSource& f) const;
    bool searchesOnSnapshots() const;
    bool searchOnSnapshot(AheadSearch& search) const;
    const SearchSnapshot* currentSnapshot();
    bool readBy(const SearchSnapshot& snapshot) const;
    bool stillHolds(ForeseenSource& f) const;
    HoleBox priorityWindow(int x, int y) const;
    int windowMargin() const;
    void paste(int x, int y, int sx, int sy, float ratio);
    bool fits(long long x0, long long x1, long long y0, long long y1) const;
    void commitResult();
    // The seam blend, its pieces and levels made beside the fades that change the fill's pixels
    // (they depend on which pixels were rebuilt alone). Its fields go in reverse order: the
    // making is over before the blend and the buffer it reads go.
    struct PendingBlend
    {
        Buffer<std::uint8_t> usable;
        std::unique_ptr<SeamBlend> blend;
        std::future<void> made;
    };
    void straightenSteps(PendingBlend& pending);
    void makeBlend(PendingBlend& pending) const;
    void markUsable(std::uint8_t* usable) const;
    void startBlend(PendingBlend& pending) const;
    bool blendSeams(PendingBlend& pending);
    static std::future<void> releaseBlend(PendingBlend& pending);
    bool isHole(int x, int y) const;
    int depthAt(int x, int y) const;
    int thinNearbyRadius(int x, int y) const;
    void pastedMaskRow(int y, int x0, int n, const std::uint8_t* stored, std::uint8_t* mask) const;
    void keepSquareLabels(const IRect& square);
    void handOnConfidence(const IRect& square, float confidence);
    struct Grains
    {
        GrainStrength contrast, fine{GrainStrength::Kind::Fine};
    };
    Grains makeGrain(bool beside) const;
    // Set once the full fill waits for the grain: its solves then take the idle pool.
    std::atomic<bool> m_grainPooled{false};
    void takeGrain(std::future<Grains>& made);
    void carryGrain(const IRect& square, int x, int y, int sx, int sy);
    bool cancelled() const { return m_progress->IsCanceled(); }
    PatchField fullField() const;
    FillField fillField();
    bool fail(const char* text)
    {
        m_filter.errorText = restoreText(text);
        return false;
    }

    RestoreContext& m_filter;
    const std::uint8_t m_hole;
    const IRect m_workRect;
    ProgressData* const m_external;
    ProgressData* const m_progress;
    CoarseGuide* const m_record;
    std::unique_ptr<CoarseGuide> m_wholeFill; // deep holes: the reduced fill the targets follow

    PentimoreCoreParams m_params;
    // m_Q: the square's radius and the ring a cut may take back (m_S = 2 m_Q + 1, the placement).
    int m_K = 1, m_R = 0, m_Q = 0, m_S = 1;
    IRect m_area; // the work area in plane coordinates
    int m_areaW = 0, m_areaH = 0;
    // The buffers cover the active area, a part of the work area at (m_ox, m_oy) that holds the
    // hole and everything a search can reach before its window has to grow: a small hole then
    // costs what its surroundings cost, not what the whole work area does. A search that would
    // leave it makes the run start over on the whole work area, which gives the same result.
    IRect m_act;
    int m_ox = 0, m_oy = 0;
    int m_w = 0, m_h = 0;
    bool m_bounded = false;
    Buffer<std::uint8_t> m_areaHole; // the stroke map over the hole box (m_areaBox), as read
    HoleBox m_areaBox;                       // the hole box in work-area coordinates
    std::vector<int> m_areaDepth;            // each hole pixel's distance to the rim, over m_areaBox
    bool m_thin = false;                     // no deeper than kFullResolutionDepth
    bool m_reachPastEdge = false;            // thin, but deeper than a scratch (thinNearbyRadius)
    int m_longestRow = 0, m_longestColumn = 0; // longest runs of hole pixels along rows, columns
    bool m_readAhead = false;                // the active area was read while the depth was found
    Buffer<std::uint8_t> m_firstImage;  // the first attempt's image as read (its commits may
    IRect m_firstRect;                       // have changed the plane since)

    WorkPlaneTransfer m_transfer;
    // Known pixels are those whose graph-cut label is not 0 (1 pasted, 2 not in the hole).
    Buffer<std::uint8_t> m_image, m_forbidden;
    // The stroke values over the hole box of the set-up (m_guide), where every rebuilt pixel lies;
    // hole marks are cleared here as pixels get committed.
    Buffer<std::uint8_t> m_holeStrokes;
    // Known pixels whose colour counts: not the hole, nor areas marked for another run (both hold
    // defects in real use). Matching, the reduced copies, the energy and the seams look at these.
    Buffer<std::uint8_t> m_content;
    std::vector<std::uint8_t> m_patch;
    // Weight and priority are read at unknown pixels only: they cover the hole box of the set-up
    // (m_guide). The luminance is held only for levelling; otherwise it lives while the energy
    // is made.
    Buffer<float> m_weight, m_priority, m_luminance, m_energy;
    HoleBox m_guide;
    // The weight (the confidence of known pixels) is read in the windows of unknown pixels: it
    // covers the hole box grown by the window (m_weightRect, in active-area coordinates).
    IRect m_weightRect;
    std::vector<std::uint8_t> m_squareLabels; // a target square's labels before its paste
    SourceSquares m_ownSquares; // centres near the hole whose square is of the photo's own pixels
    GrainStrength m_grain;      // the contrast of sources and the contrast expected at targets
    StripeLean m_lean;          // the stripes' direction about sources and expected at targets
    std::vector<std::uint8_t> m_rebuilt; // while the stripes term acts: the pixels pastes filled
    GrainStrength m_fineGrain;  // the same of the fine grain, where a finer band runs across
    int m_nearby = 0;
    // The energy is held over the hole box grown by kEnergyMargin (m_energyRect, in active-area
    // coordinates): it changes only at pasted pixels, and priorities read it only near unknown
    // ones. Further out it is what the known pixels around make of it, and asked when a paste
    // copies it from there.
    IRect m_energyRect;
    bool m_grey = false;
    static float energyOutside(const void* run, int x, int y);
    static void energyOutsideRect(const void* run, int rx, int ry, int rw, int rh, float* out);
    static bool mayRecut(const void* run, int x, int y);
    static bool sourceUsable(const void* run, int x, int y);
    Recut recut() const;
    EnergyPart energyPart();
    std::unique_ptr<CoarseBuffers> m_coarse;
    GridGraphCut m_cut;
    HoleBox m_box;
    long long m_holeCount = 0;
    long long m_reported = 0;
    long long m_patches = 0;
    // The fill's seams are blended before the last commit (not on a reduced guide's run, whose
    // copies are what the targets follow). On the 12 mate-backgrounds photos every photo gains on
    // every kind: median +1.9 dB on scratches, +0.8 on spots, +1.0 on strokes, +0.4 on objects
    // (three hole sets); the gradient ratio falls by about 0.07 and the patch coherence rises on
    // objects (0.76 -> 0.87: blended squares are shifted in tone, so they occur nowhere in the
    // photo as they stand). Thin holes take 1.1-1.2 times as long, deep ones about 1.25 times (1.45
    // while the blend ran on MembraneFill's V-cycles, which settle it 2.6 times slower: Wood's
    // object hole 2.63 -> 2.29 s). Blending by the photo pixels the copies of copies go back to,
    // not by the fill's pixels they were copied from, takes out the hard staircase edges where
    // pieces of two tones meet: objects +0.4 dB (three hole sets), strokes +0.5, the gradient
    // ratio on objects 0.84 -> 0.75 (the edges were most of what it lost).
    bool m_blend = false;
    StageClock m_clock;
    PasteSources m_sources; // with m_blend: each rebuilt pixel's source
    double m_lineAngle = 0.0; // normal angle of the reduced fill's structure line
    bool m_guideAtRim = false; // the line's strip takes the guide up to the rim
    bool m_lineBent = false;   // the strip's copies bend to meet the far rim
    bool m_lineFound = false;  // the reduced fill laid a structure line or a thin one
    bool m_rimPeriodLaid = false;
    // Reduced cells of a thin structure's strip (empty: none): its pixels keep the guide's square,
    // the ground's continued sources would cut the structure off.
    std::vector<std::uint8_t> m_thinCells;
    // With m_thinCells: the strip's cells held to their tone, each with its colour and place.
    struct ThinTone
    {
        int cell;
        ThinCopyPlace place;
        float colour[3];
    };
    std::vector<ThinTone> m_thinTones;
    // A held cell's strip colour over its pixels' mean and its shift.
    struct ThinDiff
    {
        int line, offset;
        float along;
        std::size_t tone;
        float value[3];
    };
    std::vector<ThinDiff> thinDiffs() const;
    std::vector<float> thinShifts() const;
    bool onThinLine(int x, int y) const;
    bool guardsRepeats() const;
    const RepeatGuard* guardRepeats(int x, int y, RepeatGuard& repeat, SearchProbe& probe) const;
    PatchField chained(const PatchField& coarse, ChainLimit& chain, SearchProbe& probe) const;
    ChainLimit chainLimit(int scale, SearchProbe* probe = nullptr) const;
    bool chainHolds(const ForeseenSource& f) const;
    Outcome leaveDeepPick(int x, int y, int& sx, int& sy, float& ratio, SearchProbe& probe,
                          bool refuseRepeats = false) const;
    static bool allowFullGrowth(const void* context, int a);
    int knownAbout(int x, int y) const;
    void shiftThinTone();
    std::vector<std::int8_t> groundSides() const;
    // Rows of the work area a thread takes at a time in the per-pixel loops over it.
    unsigned rowsPerPiece() const { return unsigned(std::max(1, kSetUpPixelsPerPiece / std::max(1, m_w))); }
    std::vector<float> groundShares(const std::vector<std::int8_t>& sides) const;
    HoleBox sidedBounds(const std::vector<std::int8_t>& sides) const;
    // Searches run ahead for the targets likely to come next, beside the pastes before them,
    // each kept while no later paste writes what it read.
    std::vector<ForeseenSource> m_foreseen;
    // The searches ahead queued, running or over and not yet looked at, and the loops on the
    // pool that run them (started at the first search ahead of a fill loop).
    std::vector<std::unique_ptr<AheadSearch>> m_ahead;
    AheadWorkers m_aheadWorkers;
    CoreShare m_fillShare; // the share of a core the fill's thread got lately
    const PartRunner m_partRunner{&AheadWorkers::runPartsOn, &m_aheadWorkers};
    std::vector<HoleBox> m_excluded; // foresee(): the priority windows of the pastes foreseen
    SearchProbe m_probe;             // the search for the target in turn
    // The cut of the target in turn, when its search ran ahead and planned it.
    bool m_planned = false;
    GridGraphCut::PlannedCut m_plannedCut;
    // Searches run on snapshots (searchesOnSnapshots): what the pastes changed since the oldest
    // change a snapshot or such a search has not seen; the snapshots, each brought up to date
    // while no search reads it, with the change count it holds.
    ChangeLog m_changes;
    static constexpr int kSnapshots = 3;
    SearchSnapshot m_snapshots[kSnapshots];
    std::size_t m_snapshotSeen[kSnapshots] = {};
    RectRegion m_written; // every tile the run pasted into; the GUI empties dirtyTiles as it shows them
};

PatchField PentimoreCoreRun::fullField() const
{
    PatchField f;
    f.width = m_w;
    f.height = m_h;
    // Marked areas of other runs are forbidden as sources anyway; as targets they count for nothing.
    f.known = m_content.data();
    f.forbidden = m_forbidden.data();
    f.image = m_image.data();
    f.luminance = m_luminance.empty() ? nullptr : m_luminance.data();
    f.grain = m_grain.term();
    f.lean = m_lean.term();
    // Strokes only: deep holes' squares came out flatter with it (objects -0.3 dB on 12 photos).
    f.unseenTones = m_thin;
    return f;
}

FillField PentimoreCoreRun::fillField()
{
    FillField f;
    f.width = m_w;
    f.height = m_h;
    f.known = m_cut.labels().data();
    f.weight = m_weight.data();
    f.energy = m_energy.data();
    f.energyX = m_energyRect.left;
    f.energyY = m_energyRect.top;
    f.energyW = m_energyRect.width();
    f.priority = m_priority.data();
    f.weightX = m_weightRect.left;
    f.weightY = m_weightRect.top;
    f.weightW = m_weightRect.width();
    f.weightH = m_weightRect.height();
    f.guideX = m_guide.xMin;
    f.guideY = m_guide.yMin;
    f.guideW = m_guide.isEmpty() ? 0 : m_guide.xMax - m_guide.xMin + 1;
    f.guideH = m_guide.isEmpty() ? 0 : m_guide.yMax - m_guide.yMin + 1;
    const LeanTerm* lean = m_lean.term();
    if (lean && !m_rebuilt.empty()) {
        f.along = lean->expected;
        f.alongX = lean->x0;
        f.alongY = lean->y0;
        f.alongW = lean->w;
        f.alongH = lean->h;
        f.rebuilt = m_rebuilt.data();
    }
    return f;
}

float PentimoreCoreRun::energyOutside(const void* run, int x, int y)
{
    const PentimoreCoreRun* r = static_cast<const PentimoreCoreRun*>(run);
    return gradientEnergyOfKnownAt(r->m_image.data(), r->m_grey, r->m_content.data(), r->m_w, r->m_h, x, y);
}

void PentimoreCoreRun::energyOutsideRect(const void* run, int rx, int ry, int rw, int rh, float* out)
{
    const PentimoreCoreRun* r = static_cast<const PentimoreCoreRun*>(run);
    gradientEnergyOfKnownRgb8Part(r->m_image.data(), r->m_grey, r->m_content.data(), r->m_w, r->m_h, rx, ry, rw, rh,
                                  out);
}

// A hole pixel an earlier paste filled.
bool PentimoreCoreRun::mayRecut(const void* run, int x, int y)
{
    const PentimoreCoreRun* r = static_cast<const PentimoreCoreRun*>(run);
    return r->m_cut.labels().at(x, y) == GridGraphCut::Labels::kKnown && r->isHole(x, y);
}

// A pixel a search could copy from.
bool PentimoreCoreRun::sourceUsable(const void* run, int x, int y)
{
    const PentimoreCoreRun* r = static_cast<const PentimoreCoreRun*>(run);
    const std::size_t i = std::size_t(y) * r->m_w + x;
    return r->m_content[i] && r->m_forbidden[i] != 1;
}

Recut PentimoreCoreRun::recut() const
{
    Recut c;
    c.reach = m_Q - m_R;
    c.mayRecut = &mayRecut;
    c.sourceUsable = &sourceUsable;
    c.context = this;
    return c;
}

EnergyPart PentimoreCoreRun::energyPart()
{
    EnergyPart e;
    e.data = m_energy.data();
    e.x0 = m_energyRect.left;
    e.y0 = m_energyRect.top;
    e.w = m_energyRect.width();
    e.h = m_energyRect.height();
    e.outside = &PentimoreCoreRun::energyOutside;
    e.outsideRect = &PentimoreCoreRun::energyOutsideRect;
    e.context = this;
    return e;
}

bool PentimoreCoreRun::run()
{
    if (!m_record)
        qCWarning(lcRestore, "PentimoreCore(): workRc = (%d, %d, %d, %d)\n", m_workRect.left, m_workRect.top,
                  m_workRect.right, m_workRect.bottom);
    ProgressData::SubStageGuard stage(m_progress);
    m_filter.dirtyTiles.clear();

    PixelPlane* plane = m_filter.snapshot;
    DataChannel* strokes = m_filter.strokeMap;
    if (!plane || !strokes || strokes->elementSize() != 1 || plane->width() <= 0 || plane->height() <= 0) {
        // Nothing that could hold a hole.
        qCWarning(lcRestore, "PentimoreCore(): no work plane or stroke map\n");
        return true;
    }
    if (strokes->size() != plane->size()) {
        // Marks that do not line up with the pixels cannot say what to rebuild: refuse rather
        // than report a success that changed nothing.
        qCWarning(lcRestore, "PentimoreCore(): stroke map size differs from the plane\n");
        return false;
    }

    m_params = m_filter.params.sanitized();
    m_K = coarseFactor(m_filter.coarsening, *plane);
    m_R = m_params.patchSize * m_K;
    m_Q = m_R;
    m_S = 2 * m_Q + 1;

    ValueBoundsScanner scanner(*strokes, strokes->rect(), m_hole, nullptr);
    scanner.scan(m_workRect);
    const IRect holeRect = scanner.result();
    if (holeRect.isEmpty())
        return true;
    if (cancelled())
        return false;

    const int grow = PentimoreCoreReach(m_filter);
    m_area = IRect(holeRect.left - grow, holeRect.top - grow, holeRect.right + grow, holeRect.bottom + grow)
                 .intersected(plane->rect());
    m_areaW = m_area.width();
    m_areaH = m_area.height();
    if (!m_record)
        qCWarning(lcRestore, "PentimoreCore(): loc_rc = (%d, %d, %d, %d)\n", m_area.left, m_area.top, m_area.right,
                  m_area.bottom);

    if (!m_transfer.open(*plane)) {
        qCWarning(lcRestore, "PentimoreCore(): unsupported channel set\n");
        return fail(kUnsupportedText);
    }
    // However the run ends, the blend's memory is handed back before it returns.
    std::future<void> released;
    try {
        // The hole as the whole work area holds it (it may reach past workRect's hole).
        // A band of rows at a time: only the part over the hole box is kept.
        m_areaBox = HoleBox{m_areaW, -1, m_areaH, -1};
        m_holeCount = 0;
        {
            // Bands on the job pool, each with its own count and box: sums and bounds do not
            // depend on the order they are joined in.
            constexpr int kBand = 64;
            const unsigned bands = unsigned((m_areaH + kBand - 1) / kBand);
            std::vector<HoleBox> boxes(bands, m_areaBox);
            std::vector<long long> counts(bands, 0);
            forClaimedPieces(0, bands, 1, [&](unsigned from, unsigned to) {
                Buffer<std::uint8_t> band(std::size_t(m_areaW) * std::size_t(std::min(kBand, m_areaH)));
                for (unsigned k = from; k < to; ++k) {
                    const int y0 = int(k) * kBand, y1 = std::min(m_areaH, y0 + kBand);
                    getData(*strokes, IRect(m_area.left, m_area.top + y0, m_area.right, m_area.top + y1), band.data(),
                            unsigned(m_areaW));
                    HoleBox& box = boxes[k];
                    for (int y = y0; y < y1; ++y) {
                        const std::uint8_t* row = band.data() + std::size_t(y - y0) * m_areaW;
                        if (!std::memchr(row, m_hole, std::size_t(m_areaW)))
                            continue;
                        for (int x = 0; x < m_areaW; ++x)
                            if (row[x] == m_hole) {
                                ++counts[k];
                                box.xMin = std::min(box.xMin, x);
                                box.xMax = std::max(box.xMax, x);
                                box.yMin = std::min(box.yMin, y);
                                box.yMax = std::max(box.yMax, y);
                            }
                    }
                }
            });
            for (unsigned k = 0; k < bands; ++k) {
                m_holeCount += counts[k];
                m_areaBox.xMin = std::min(m_areaBox.xMin, boxes[k].xMin);
                m_areaBox.xMax = std::max(m_areaBox.xMax, boxes[k].xMax);
                m_areaBox.yMin = std::min(m_areaBox.yMin, boxes[k].yMin);
                m_areaBox.yMax = std::max(m_areaBox.yMax, boxes[k].yMax);
            }
        }
        if (!m_areaBox.isEmpty()) {
            const int bw = m_areaBox.xMax - m_areaBox.xMin + 1;
            const int bh = m_areaBox.yMax - m_areaBox.yMin + 1;
            m_areaHole.resize(std::size_t(bw) * std::size_t(bh));
            getData(*strokes,
                    IRect(m_area.left + m_areaBox.xMin, m_area.top + m_areaBox.yMin, m_area.left + m_areaBox.xMax + 1,
                          m_area.top + m_areaBox.yMax + 1),
                    m_areaHole.data(), unsigned(bw));
            // The depth sizes the patch and the ring of kept seams, little else of the set-up: it is
            // found on a thread of its own while the longest runs are counted and, where the active
            // area does not depend on it, the area is read.
            std::future<std::vector<int>> depth = depthAhead(bw, bh);
            std::vector<int> columnRun(std::size_t(bw), 0);
            for (int y = m_areaBox.yMin; y <= m_areaBox.yMax; ++y) {
                const std::uint8_t* row = m_areaHole.data() + std::size_t(y - m_areaBox.yMin) * bw;
                int run = 0;
                for (int i = 0; i < bw; ++i) {
                    const bool hole = row[i] == m_hole;
                    run = hole ? run + 1 : 0;
                    columnRun[std::size_t(i)] = hole ? columnRun[std::size_t(i)] + 1 : 0;
                    m_longestRow = std::max(m_longestRow, run);
                    m_longestColumn = std::max(m_longestColumn, columnRun[std::size_t(i)]);
                }
            }
            if (depth.valid() && !activeAreaNeedsDepth(!m_params.levinten)) {
                chooseActiveArea(!m_params.levinten);
                readActiveArea();
                m_readAhead = true;
            }
            m_areaDepth = depth.valid() ? depth.get() : holeDistances(m_areaHole.data(), bw, bh, m_hole);
            fitToDepth(*std::max_element(m_areaDepth.begin(), m_areaDepth.end()));
        }
        m_progress->SetStepCount(int(std::min<long long>(m_holeCount, 0x7fffffff)));

        // Levelling fills the luminance over the whole work area, so it always works on all of it.
        Outcome outcome = attempt(!m_params.levinten);
        if (outcome == Outcome::NeedWholeArea)
            outcome = attempt(false);
        if (outcome != Outcome::Done)
            return false;
        m_clock.lap("full fill");
        PendingBlend blend;
        straightenSteps(blend);
        startBlend(blend);
        // A structure line's two ends meet gradually: its strip fades towards the farther end.
        if (m_wholeFill)
            m_wholeFill->crossFade(
                m_image.data(), [this](int x, int y) { return isHole(x, y); },
                [this](int x, int y) { return sourceUsable(this, x, y); });
        if (m_wholeFill && m_wholeFill->fadesGround()) {
            const std::vector<std::int8_t> sides = groundSides();
            const std::vector<float> share = groundShares(sides);
            m_wholeFill->crossFadeGround(
                m_image.data(), [this](int x, int y) { return isHole(x, y); },
                [this](int x, int y) { return sourceUsable(this, x, y); },
                [&](int x, int y) { return int(sides[std::size_t(y) * m_w + x]); },
                [&](int x, int y) { return share[std::size_t(y) * m_w + x]; });
        }
        m_clock.lap("fades");
        if (!blendSeams(blend))
            return false;
        m_clock.lap("seam blend");
        shiftThinTone();
        released = releaseBlend(blend);
        // The blend changed pixels of tiles that live updates have shown and taken off the
        // dirty tiles already: the end writes and reports every tile the run pasted into.
        m_filter.dirtyTiles.unite(m_written);
    } catch (const std::bad_alloc&) {
        qCWarning(lcRestore, "PentimoreCore(): out of memory for (%d x %d)\n", m_areaW, m_areaH);
        return fail(kMemoryText);
    }
    if (cancelled())
        return false;
    commitResult();
    m_clock.lap("write-back");
    return true;
}

// Scratches, spots and strokes: the reduced copy blurs such a hole's edges into cells that count
// as known when half their block is, and its patches, K times the size, reach far past the hole,
// so matches are found on what lies beside the hole rather than at it. Searched and pasted at
// full resolution they follow the rim closely. A deep hole keeps the reduced search and takes
// larger squares. The work area keeps the setting's reach either way (a source square must fit
// inside it all the same).
void PentimoreCoreRun::fitToDepth(int depth)
{
    m_thin = depth <= kFullResolutionDepth;
    m_reachPastEdge = m_thin && depth > kThinNearbyFrom;
    if (m_thin)
        m_K = 1;
    else
        m_params.patchSize = patchSizeForDepth(m_params.patchSize, m_K, depth);
    m_R = m_params.patchSize * m_K;
    // Where the fronts of a stroke meet, the pastes before leave a mosaic of small pieces; a ring
    // of three quarters of a radius lets a later square's cut take those back (with the kept
    // seams, strokes' coherence 1.04 -> 1.00 and PSNR 30.9 -> 31.1 dB on 12 photos; half a
    // radius 1.01 and 30.9, a whole one 1.005 and 31.1). Scratches fill in one or two pastes
    // across, and on deep holes the ring lost as much as it gained (objects -0.1 to -0.8 dB on 3
    // hole sets).
    m_Q = m_R + (m_reachPastEdge ? m_R * 3 / 4 : 0);
    m_S = 2 * m_Q + 1;
}

// Only a hole whose rows and columns all stay within the search window may get an active area
// smaller than the work area, and its size depends on the patch radius.
bool PentimoreCoreRun::activeAreaNeedsDepth(bool bounded) const
{
    return bounded && !m_areaBox.isEmpty() && std::min(m_longestRow, m_longestColumn) <= m_params.sRegion;
}

// The hole's distances on a thread of their own; none (to be found in place) on one thread, or
// for a hole box whose distances take less than starting a thread.
std::future<std::vector<int>> PentimoreCoreRun::depthAhead(int bw, int bh) const
{
    constexpr long long kDepthAheadPixels = 1 << 16;
    if (parallelChunkLimit < 2 || JobsPool::runsInline() || static_cast<long long>(bw) * bh < kDepthAheadPixels)
        return {};
    try {
        return std::async(std::launch::async,
                          [this, bw, bh] { return holeDistances(m_areaHole.data(), bw, bh, m_hole); });
    } catch (const std::system_error&) {
        return {};
    }
}

void PentimoreCoreRun::chooseActiveArea(bool bounded)
{
    m_act = m_area;
    m_bounded = false;
    // Sources come from around the hole only, so a target deeper in the hole than the search
    // window reaches makes the window grow: such holes go to the whole work area at once.
    if (bounded && !m_areaBox.isEmpty() && std::min(m_longestRow, m_longestColumn) <= m_params.sRegion) {
        // How far from a target a search reads before its window grows: the window and the source
        // square, the coarse cells' blocks, and the refinement (allowed two doublings here).
        const int K = m_K, P = m_params.patchSize, a = m_params.sRegion;
        long long reach = a + m_R;
        if (K > 1) {
            const long long ac = (a + K / 2) / K, o = (K + 1) / 2;
            reach = std::max(K * (ac + P) + o, K * ac + 4LL * o + m_R) + K / 2;
        }
        // Energy reads 4 pixels around, and the left and top edges go down to a multiple of K.
        const long long g = reach + kActiveMargin + 2LL * K + K;
        const long long x0 = std::max(0LL, m_areaBox.xMin - g) / K * K;
        const long long y0 = std::max(0LL, m_areaBox.yMin - g) / K * K;
        const long long x1 = std::min<long long>(m_areaW, m_areaBox.xMax + 1 + g);
        const long long y1 = std::min<long long>(m_areaH, m_areaBox.yMax + 1 + g);
        const double part = double(x1 - x0) * double(y1 - y0) / (double(m_areaW) * m_areaH);
        if (part < 0.75) {
            m_act = IRect(m_area.left + int(x0), m_area.top + int(y0), m_area.left + int(x1), m_area.top + int(y1));
            m_bounded = true;
        }
    }
    m_ox = m_act.left - m_area.left;
    m_oy = m_act.top - m_area.top;
    m_w = m_act.width();
    m_h = m_act.height();
}

bool PentimoreCoreRun::fits(long long x0, long long x1, long long y0, long long y1) const
{
    if (!m_bounded)
        return true;
    // Edges shared with the work area clip a window the same way in both; others must not be met.
    const bool left = m_ox == 0 || x0 >= kActiveMargin;
    const bool top = m_oy == 0 || y0 >= kActiveMargin;
    const bool right = m_ox + m_w == m_areaW || x1 <= m_w - 1 - kActiveMargin;
    const bool bottom = m_oy + m_h == m_areaH || y1 <= m_h - 1 - kActiveMargin;
    return left && top && right && bottom;
}

PentimoreCoreRun::Outcome PentimoreCoreRun::attempt(bool bounded)
{
    const bool restart = !m_image.empty() && !m_readAhead;
    if (restart) {
        // Start over on the whole work area, as if the first attempt had not been made.
        m_filter.dirtyTiles.clear();
        m_patches = 0;
        m_coarse.reset();
        // The reduced fill's findings are of the first active area: its thin strip's cells are
        // indexed by the first reduced plane, and fillGuide keeps them only where it finds a strip.
        m_wholeFill.reset();
        m_lineAngle = 0.0;
        m_guideAtRim = false;
        m_lineBent = false;
        m_lineFound = false;
        m_rimPeriodLaid = false;
        m_thinCells.clear();
        m_thinTones.clear();
    }
    chooseActiveArea(bounded);
    if (!prepare())
        return Outcome::Failed;
    if (cancelled())
        return Outcome::Failed;
    return fillLoop();
}

bool PentimoreCoreRun::prepare()
{
    m_patch.assign(std::size_t(m_S) * m_S * 3, 0);
    if (!m_readAhead)
        readActiveArea();
    m_readAhead = false;
    keepRimObjectsOut();
    // With the ring, the seams between filled pixels are kept, so that a later cut may lift those
    // that show (with a ring of half a radius, strokes' coherence 1.03 -> 1.01). Keeping the seams
    // against the photo too reached 1.00 but let patches eat into the photo at the rim: a band
    // crossing a disc lost 41 % of its cross-sections.
    if (m_Q > m_R && !m_box.isEmpty()) {
        const int x0 = std::max(0, m_box.xMin - m_Q), y0 = std::max(0, m_box.yMin - m_Q);
        const int x1 = std::min(m_w, m_box.xMax + m_Q + 1), y1 = std::min(m_h, m_box.yMax + m_Q + 1);
        m_cut.keepSeams(x0, y0, x1 - x0, y1 - y0);
    } else {
        m_cut.keepSeams(0, 0, 0, 0);
    }
    m_cut.setPatch(m_patch.data(), m_S, m_S, 3, 3);
    m_clock.lap("set-up");
    m_grey = m_transfer.kind() == WorkPlaneTransfer::Kind::Grey;
    if (!m_params.levinten) {
        m_luminance.clear();
        m_luminance.shrink_to_fit();
    }
    return true;
}

// Deep holes only: along a stroke the fill crosses what lies beside it in a few pixels.
void PentimoreCoreRun::keepRimObjectsOut()
{
    if (m_thin || m_record || m_box.isEmpty())
        return;
    const std::size_t n = std::size_t(m_w) * m_h;
    std::vector<std::uint8_t> usable(n), hole(n);
    const std::uint8_t* labels = m_cut.labels().data();
    forClaimedPieces(0, unsigned(m_h), rowsPerPiece(), [&](unsigned from, unsigned to) {
        for (std::size_t i = std::size_t(from) * m_w; i < std::size_t(to) * m_w; ++i) {
            usable[i] = m_content[i] && m_forbidden[i] != 1 ? 1 : 0;
            hole[i] = labels[i] == GridGraphCut::Labels::kUnknown ? 1 : 0;
        }
    });
    RimObjects::Field f;
    f.width = m_w;
    f.height = m_h;
    f.image = m_image.data();
    f.usable = usable.data();
    f.hole = hole.data();
    f.x0 = m_box.xMin;
    f.x1 = m_box.xMax;
    f.y0 = m_box.yMin;
    f.y1 = m_box.yMax;
    // A stroke elsewhere in the run crosses what lies beside it as it does alone.
    const std::vector<std::uint8_t> rim = deepRim();
    f.rim = rim.data();
    const RimObjects objects(f);
    qCDebug(lcRestore, "PentimoreCore(): rim objects %zu px", objects.marked());
    const std::vector<std::uint8_t>& marks = objects.marks();
    for (std::size_t i = 0; i < marks.size(); ++i)
        if (marks[i])
            m_forbidden[i] = 1;
}

// Of each pixel of the active area, whether it lies in a part of the hole deeper than a stroke.
std::vector<std::uint8_t> PentimoreCoreRun::deepRim() const
{
    std::vector<std::uint8_t> rim(std::size_t(m_w) * m_h, 0);
    const int bw = m_areaBox.xMax - m_areaBox.xMin + 1, bh = m_areaBox.yMax - m_areaBox.yMin + 1;
    const std::vector<std::uint8_t> deep = deepParts(m_areaDepth, bw, bh, kFullResolutionDepth);
    if (deep.size() != std::size_t(bw) * std::size_t(bh))
        return rim;
    for (int y = 0; y < bh; ++y)
        std::memcpy(rim.data() + std::size_t(y + m_box.yMin) * m_w + m_box.xMin, deep.data() + std::size_t(y) * bw,
                    std::size_t(bw));
    return rim;
}

// The set-up of the active area that does not depend on the patch size: its image, marks,
// hole box and graph-cut labels.
void PentimoreCoreRun::readActiveArea()
{
    const std::size_t n = std::size_t(m_w) * m_h;
    m_image.assign(n * 3, 0);
    // The strokes are needed whole only here; later on, the part over the hole box.
    Buffer<std::uint8_t> strokes(n);
    m_content.resize(n);
    m_forbidden.resize(n);
    // Hole marks all lie in the hole box, which is taken as first read: live commits of a first
    // attempt may have cleared some since.
    getData(*m_filter.strokeMap, m_act, strokes.data(), unsigned(m_w));
    if (!m_areaBox.isEmpty()) {
        const int bw = m_areaBox.xMax - m_areaBox.xMin + 1;
        for (int y = m_areaBox.yMin; y <= m_areaBox.yMax; ++y)
            std::memcpy(strokes.data() + std::size_t(y - m_oy) * m_w + (m_areaBox.xMin - m_ox),
                        m_areaHole.data() + std::size_t(y - m_areaBox.yMin) * bw, std::size_t(bw));
    }
    m_transfer.read(*m_filter.snapshot, m_act, m_image.data());
    if (m_firstRect.isEmpty()) {
        // Only live updates commit before the end.
        if (m_bounded && !m_external) {
            m_firstImage = m_image;
            m_firstRect = m_act;
        }
    } else {
        // Live commits of the first attempt may have written rebuilt pixels into the plane.
        const int dx = m_firstRect.left - m_act.left, dy = m_firstRect.top - m_act.top;
        for (int y = 0; y < m_firstRect.height(); ++y)
            std::memcpy(m_image.data() + (std::size_t(y + dy) * m_w + dx) * 3,
                        m_firstImage.data() + std::size_t(y) * m_firstRect.width() * 3,
                        std::size_t(m_firstRect.width()) * 3);
    }

    // Every pixel on its own, here and in the labels below: rows on the job pool.
    forClaimedPieces(0, unsigned(m_h), rowsPerPiece(), [&](unsigned from, unsigned to) {
        for (std::size_t i = std::size_t(from) * m_w; i < std::size_t(to) * m_w; ++i) {
            const std::uint8_t s = strokes[i];
            const bool hole = s == m_hole;
            // Pasted pixels count as known and may serve as sources later in the run.
            m_forbidden[i] = !hole && s != kStrokeUnmarked ? 1 : 0;
            m_content[i] = !hole && s != kStrokeSelection && s != kStrokeLocalRun ? 1 : 0;
        }
    });
    if (m_blend)
        m_sources.reset(m_w, m_h);
    m_box = m_areaBox;
    m_box.xMin -= m_ox;
    m_box.xMax -= m_ox;
    m_box.yMin -= m_oy;
    m_box.yMax -= m_oy;
    if (m_areaBox.isEmpty())
        m_box = HoleBox{m_w, -1, m_h, -1};
    m_guide = m_box;
    const int guideW = m_box.isEmpty() ? 0 : m_box.xMax - m_box.xMin + 1;
    const int guideH = m_box.isEmpty() ? 0 : m_box.yMax - m_box.yMin + 1;
    const std::size_t guideN = std::size_t(guideW) * std::size_t(guideH);
    m_holeStrokes.resize(guideN);
    for (int y = 0; y < guideH; ++y)
        std::memcpy(m_holeStrokes.data() + std::size_t(y) * guideW,
                    strokes.data() + std::size_t(y + m_box.yMin) * m_w + m_box.xMin, std::size_t(guideW));

    // Seams may run through unmarked pixels around the hole, where the patch best joins the
    // image; marked pixels of any other kind (protection, areas of other runs) keep the image, and
    // so does everything outside workRect, which is all a caller lets the run write. Untouched
    // pixels are told from those a seam pasted over, which alone are written back.
    const IRect writable = m_workRect.intersected(m_act).translated(-m_act.left, -m_act.top);
    forClaimedPieces(0, unsigned(m_h), rowsPerPiece(), [&](unsigned from, unsigned to) {
        for (int y = int(from); y < int(to); ++y)
            for (int x = 0; x < m_w; ++x) {
                std::uint8_t& s = strokes[std::size_t(y) * m_w + x];
                s = s == m_hole ? GridGraphCut::Labels::kUnknown
                    : s == kStrokeUnmarked && writable.contains(x, y) ? GridGraphCut::Labels::kUntouched
                                                                      : GridGraphCut::Labels::kKeep;
            }
    });
    m_cut.setImage(m_image.data(), m_w, m_h, 3);
    m_cut.setLabels(strokes.data());
}

// The fill order's start: the confidence, the energy, the levelled luminance, the photo's own
// squares and the priorities. It writes only those and reads the buffers prepare() made.
bool PentimoreCoreRun::prepareOrder()
{
    const std::size_t n = std::size_t(m_w) * m_h;
    const int guideW = m_box.isEmpty() ? 0 : m_box.xMax - m_box.xMin + 1;
    const int guideH = m_box.isEmpty() ? 0 : m_box.yMax - m_box.yMin + 1;
    const std::size_t guideN = std::size_t(guideW) * std::size_t(guideH);
    // The confidence starts as the blur of the whole work area's known mask. It goes before the
    // energy is made, so that their scratch buffers are not held at the same time.
    m_priority.assign(guideN, -1.0f);
    m_weightRect = m_box.isEmpty() ? IRect()
                                   : IRect(std::max(0, m_box.xMin - kPriorityRadius), std::max(0, m_box.yMin - kPriorityRadius),
                                           std::min(m_w, m_box.xMax + 1 + kPriorityRadius),
                                           std::min(m_h, m_box.yMax + 1 + kPriorityRadius));
    m_weight.assign(std::size_t(m_weightRect.width()) * std::size_t(m_weightRect.height()), 0.0f);
    const float sigma = 0.003f * float(std::max(m_areaW, m_areaH));
    if (!m_box.isEmpty())
        recursiveGaussianOfMaskPart(sigma, m_areaHole.data(), guideW, m_hole, m_areaW, m_areaH, m_areaBox.xMin,
                                    m_areaBox.yMin, guideW, guideH, m_weightRect.left + m_ox,
                                    m_weightRect.right - 1 + m_ox, m_weightRect.top + m_oy,
                                    m_weightRect.bottom - 1 + m_oy, m_weight.data(), m_weightRect.width());
    if (cancelled())
        return false;

    // The structure next to the hole comes from known pixels only: a defect's edge would
    // otherwise rank first in the fill order.
    const bool grey = m_grey;
    m_energyRect = m_box.isEmpty() ? IRect()
                                   : IRect(std::max(0, m_box.xMin - kEnergyMargin), std::max(0, m_box.yMin - kEnergyMargin),
                                           std::min(m_w, m_box.xMax + 1 + kEnergyMargin),
                                           std::min(m_h, m_box.yMax + 1 + kEnergyMargin));
    m_energy.resize(std::size_t(m_energyRect.width()) * std::size_t(m_energyRect.height()));
    if (!m_energyRect.isEmpty())
        gradientEnergyOfKnownRgb8Part(m_image.data(), grey, m_content.data(), m_w, m_h, m_energyRect.left,
                                      m_energyRect.top, m_energyRect.width(), m_energyRect.height(), m_energy.data());
    if (m_params.levinten) {
        m_luminance.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            m_luminance[i] = rgb8Luminance(&m_image[i * 3], grey);
    }
    if (cancelled())
        return false;

    if (m_params.levinten) {
        MembraneValues values(m_w, m_h);
        MembraneMask mask(m_w, m_h);
        for (std::size_t i = 0; i < n; ++i) {
            values.data()[i] = m_content[i] ? m_luminance[i] : 127.0f;
            mask.data()[i] = m_content[i] ? 0 : 1;
        }
        membraneFill(values, mask);
        if (cancelled())
            return false;
        std::copy(values.data(), values.data() + n, m_luminance.begin());
    }

    m_nearby = std::min(kNearbyRadius, m_params.sRegion);
    const int ownReach = m_reachPastEdge ? std::min(kThinNearbyMost, m_params.sRegion) : m_nearby;
    if (!m_box.isEmpty())
        m_ownSquares.build(fullField(), m_R, m_box.xMin - ownReach, m_box.xMax + ownReach, m_box.yMin - ownReach,
                           m_box.yMax + ownReach);
    if (!m_box.isEmpty())
        updatePriorities(fillField(), 1.0f, m_box.xMin, m_box.xMax, m_box.yMin, m_box.yMax, kPriorityRadius);
    return true;
}

// The whole search for a target's source. Reads the run's buffers only; every pixel it reads lies
// in a rectangle the probe was told before.
PentimoreCoreRun::Outcome PentimoreCoreRun::chooseSource(int x, int y, int& sx, int& sy, float& ratio,
                                                         SearchProbe& probe) const
{
    if (!probe.read(x - m_R, x + m_R, y - m_R, y + m_R))
        return Outcome::Failed;
    Found g;
    const Outcome found = findSource(x, y, sx, sy, ratio, probe, &g);
    if (found == Outcome::Done && !probe.aborted) {
        continueSources(x, y, sx, sy, ratio, probe);
        keepLayout(x, y, g, sx, sy, ratio, probe);
    }
    // A search told to stop may have left off anywhere.
    if (probe.stop && probe.stop->load(std::memory_order_relaxed))
        probe.aborted = true;
    return probe.aborted ? Outcome::Failed : found;
}

// The search for the target in turn, which no search ahead found. Beside the searches ahead it
// lies on the chain of targets beside the pastes just before them, which the fill waits for: the
// guided square and the continued sources, which do not need the random search's result, go to
// the loops ahead before every search queued there, and are then taken as chooseSource takes
// them (the continuation rated without the source's bound, which chooses the same square).
PentimoreCoreRun::Outcome PentimoreCoreRun::chooseSourceInTurn(int x, int y, int& sx, int& sy, float& ratio)
{
    m_probe.reset(IRect());
    if (!m_aheadWorkers.running())
        return chooseSource(x, y, sx, sy, ratio, m_probe);
    // The random ratings' parts go to the loops that are free.
    m_probe.parts = &m_partRunner;
    // The pool's workers run the searches ahead: a search of its own split into parts would wait
    // for them, or run them here.
    JobsPool::InlineScope inOrder;
    int gx = 0, gy = 0;
    const bool guided = guideStart(x, y, gx, gy);
    const bool continued = continues(x, y);
    if (!guided && !continued)
        return chooseSource(x, y, sx, sy, ratio, m_probe);
    Found g, c;
    SearchProbe guideProbe, continuedProbe;
    AheadSearch guidePart, continuedPart;
    guidePart.part = [&] { g = guidedSquare(x, y, gx, gy, guideProbe); };
    continuedPart.part = [&] { c = continuedSquare(x, y, kWorstValidCost, continuedProbe); };
    // However the search ends, no loop still holds a part when they go.
    struct Parts
    {
        AheadWorkers& workers;
        AheadSearch* parts[2];
        bool settled[2] = {false, false};
        // Whether the part ran to its end on a loop.
        bool settle(int i)
        {
            AheadSearch* part = parts[i];
            settled[i] = true;
            if (!part || workers.withdraw(part))
                return false;
            while (!part->over())
                std::this_thread::yield();
            return part->state.load(std::memory_order_acquire) == AheadSearch::kFinished && part->source.done;
        }
        ~Parts()
        {
            for (int i = 0; i < 2; ++i)
                if (!settled[i])
                    settle(i);
        }
    } inFlight{m_aheadWorkers, {guided ? &guidePart : nullptr, continued ? &continuedPart : nullptr}};
    for (AheadSearch* part : inFlight.parts)
        if (part)
            m_aheadWorkers.queueFirst(part);
    m_probe.read(x - m_R, x + m_R, y - m_R, y + m_R);
    const Outcome o = searchSource(x, y, sx, sy, ratio, m_probe);
    // Parts no loop has begun run here; one that met a fault meets it here again.
    for (int i = 0; i < 2; ++i)
        if (!inFlight.settle(i) && inFlight.parts[i])
            inFlight.parts[i]->part();
    if (o != Outcome::Done)
        return o;
    if (guided) {
        if (g.outcome == Outcome::NeedWholeArea)
            return g.outcome;
        takeGuided(x, y, g, sx, sy, ratio, m_probe);
    }
    if (continued) {
        const int bound = continuedBound(x, y, sx, sy, ratio);
        if (bound <= kWorstValidCost)
            takeContinued(x, y, c, bound, sx, sy, ratio, m_probe);
    }
    if (guided)
        keepLayout(x, y, g, sx, sy, ratio, m_probe);
    return Outcome::Done;
}

PentimoreCoreRun::Outcome PentimoreCoreRun::findSource(int x, int y, int& sx, int& sy, float& ratio,
                                                       SearchProbe& probe, Found* guide) const
{
    int gx = 0, gy = 0;
    const bool guided = guideStart(x, y, gx, gy);
    const Outcome o = searchSource(x, y, sx, sy, ratio, probe);
    if (!guided || o != Outcome::Done)
        return o;
    const char* step = probe.step;
    const Found g = guidedSquare(x, y, gx, gy, probe);
    if (g.outcome == Outcome::NeedWholeArea || probe.aborted)
        return g.outcome;
    probe.step = step;
    takeGuided(x, y, g, sx, sy, ratio, probe);
    if (guide)
        *guide = g;
    return Outcome::Done;
}

// The squared differences beyond tolerance between the square from (sx, sy) and the reduced
// fill's layout over the target square's pixels still unknown.
long long PentimoreCoreRun::strayFromLayout(int x, int y, int sx, int sy, long long bound, int tolerance) const
{
    long long sum = 0;
    for (int v = std::max(0, y - m_R); v <= std::min(m_h - 1, y + m_R) && sum < bound; ++v)
        for (int u = std::max(0, x - m_R); u <= std::min(m_w - 1, x + m_R); ++u) {
            const std::size_t t = std::size_t(v) * m_w + u;
            const std::uint8_t* laid = m_content[t] ? nullptr : m_wholeFill->laid(u, v);
            const int su = sx + u - x, sv = sy + v - y;
            if (!laid || su < 0 || sv < 0 || su >= m_w || sv >= m_h)
                continue;
            const std::uint8_t* a = &m_image[(std::size_t(sv) * m_w + su) * 3];
            for (int k = 0; k < 3; ++k) {
                const int d = std::max(0, std::abs(int(a[k]) - laid[k]) - tolerance);
                sum += d * d;
            }
        }
    return sum;
}

// Whether the target lies where two fronts meet: its square's known pixels lie on opposite sides
// of it, and the rebuilt pieces at the one end come from far off the other end's.
bool PentimoreCoreRun::frontsMeet(int x, int y) const
{
    double ax = 0, ay = 0, cx = 0, cy = 0; // the directions' sum, and their doubled angles'
    int n = 0;
    for (int v = std::max(0, y - m_R); v <= std::min(m_h - 1, y + m_R); ++v)
        for (int u = std::max(0, x - m_R); u <= std::min(m_w - 1, x + m_R); ++u) {
            if (!m_content[std::size_t(v) * m_w + u] || (u == x && v == y))
                continue;
            const double du = u - x, dv = v - y, d2 = du * du + dv * dv, d = std::sqrt(d2);
            ax += du / d;
            ay += dv / d;
            cx += (du * du - dv * dv) / d2;
            cy += 2 * du * dv / d2;
            ++n;
        }
    if (n == 0 || std::hypot(ax, ay) >= kMeetLean * n)
        return false;
    // The axis the known pixels lie along on either side; its two ends are the fronts' sides.
    const double axis = 0.5 * std::atan2(cy, cx), nx = std::cos(axis), ny = std::sin(axis);
    const std::int32_t* const source = m_sources.data();
    long long sum[2][2] = {{0, 0}, {0, 0}};
    int count[2] = {0, 0};
    for (int v = std::max(0, y - m_R); v <= std::min(m_h - 1, y + m_R); ++v)
        for (int u = std::max(0, x - m_R); u <= std::min(m_w - 1, x + m_R); ++u) {
            const std::size_t t = std::size_t(v) * m_w + u;
            const std::int32_t from = source[t];
            if (from < 0 || !m_content[t])
                continue;
            const int side = (u - x) * nx + (v - y) * ny >= 0 ? 1 : 0;
            sum[side][0] += from % m_w - u;
            sum[side][1] += from / m_w - v;
            ++count[side];
        }
    if (count[0] == 0 || count[1] == 0)
        return false;
    const double dx = double(sum[0][0]) / count[0] - double(sum[1][0]) / count[1];
    const double dy = double(sum[0][1]) / count[0] - double(sum[1][1]) / count[1];
    return std::hypot(dx, dy) > kMeetSpread * m_R;
}

// Where the two fronts meet, the square that matches the fill beside it best may still go on
// from one front only; the one that also agrees with the layout over the pixels still to come
// joins both.
void PentimoreCoreRun::keepLayout(int x, int y, const Found& g, int& sx, int& sy, float& ratio,
                                  SearchProbe& probe) const
{
    if (g.outcome != Outcome::Done || g.x < 0 || (g.x == sx && g.y == sy) || !frontsMeet(x, y))
        return;
    const PatchField full = fullField();
    const bool lev = m_params.levinten;
    const int found = lev ? patchCostScaled(m_R, x, y, sx, sy, full, kInvalidCost, ratio)
                          : patchCost(m_R, x, y, sx, sy, full, kInvalidCost);
    if (found > kWorstValidCost)
        return;
    // The guided square takes the place only when it costs less, both parts summed.
    const long long limit = found + strayFromLayout(x, y, sx, sy, std::numeric_limits<long long>::max());
    const int bound = int(std::min<long long>(limit, kWorstValidCost));
    const int led = lev ? patchCostScaled(m_R, x, y, g.x, g.y, full, bound, g.ratio)
                        : patchCost(m_R, x, y, g.x, g.y, full, bound);
    if (led >= limit || led > kWorstValidCost)
        return;
    if (led + strayFromLayout(x, y, g.x, g.y, limit - led) < limit) {
        sx = g.x;
        sy = g.y;
        ratio = g.ratio;
        probe.step = "layout";
    }
}

// Deep targets also rate the square the reduced fill's source points to.
bool PentimoreCoreRun::guideStart(int x, int y, int& gx, int& gy) const
{
    // So do the rim's targets on a band told from its ground by grain alone: their own search
    // takes soft squares there, which cost less than grain that does not line up.
    if (!m_wholeFill)
        return false;
    const bool deep = depthAt(x, y) > m_R || (m_guideAtRim && m_wholeFill->held(x, y));
    return deep && m_wholeFill->start(x, y, gx, gy);
}

// The best square about the guide's start (gx, gy); it does not depend on the search's result.
PentimoreCoreRun::Found PentimoreCoreRun::guidedSquare(int x, int y, int gx, int gy, SearchProbe& probe) const
{
    Found g;
    // A period's own square, not one a pixel beside it that the rim's other grain may favour.
    if (m_wholeFill->shiftedExactly(x, y) && fits(gx - m_R, gx + m_R, gy - m_R, gy + m_R)) {
        if (!probe.read(gx - m_R, gx + m_R, gy - m_R, gy + m_R))
            return g;
        refinePatch(0, 1, gx, gy, m_R, x, y, fullField(), m_params.levinten, g.x, g.y, g.ratio, probe.parts);
        if (g.x >= 0) {
            probe.step = "period";
            g.outcome = Outcome::Done;
            return g;
        }
    }
    // The guide's source square lies on the picture; when none is valid close by, there is no
    // guided square worth the wider search.
    const int r0 = (m_wholeFill->factor() + 1) / 2;
    g.outcome = refineAround(x, y, gx, gy, r0, g.x, g.y, g.ratio, probe, 8LL * r0);
    return g;
}

void PentimoreCoreRun::takeGuided(int x, int y, const Found& g, int& sx, int& sy, float& ratio,
                                  SearchProbe& probe) const
{
    if (g.outcome != Outcome::Done)
        return;
    const PatchField full = fullField();
    const bool lev = m_params.levinten;
    const int found = lev ? patchCostScaled(m_R, x, y, sx, sy, full, kInvalidCost, ratio)
                          : patchCost(m_R, x, y, sx, sy, full, kInvalidCost);
    const int led = lev ? patchCostScaled(m_R, x, y, g.x, g.y, full, kInvalidCost, g.ratio)
                        : patchCost(m_R, x, y, g.x, g.y, full, kInvalidCost);
    if (double(led) < guideSlack(x, y, g.x, g.y, sx, sy) * double(found) || m_wholeFill->held(x, y)) {
        sx = g.x;
        sy = g.y;
        ratio = g.ratio;
        probe.step = "guide";
    }
}

// The reduced fill has no grain term: where a band of grain about the hole gives way to smooth
// ground, it lays the smooth ground's squares over the hole. Such a guided square, flat, far
// softer than the target expects and softer than the search's own pick, gets no slack: its own
// rating, grain term and all, must beat the search's.
double PentimoreCoreRun::guideSlack(int x, int y, int gx, int gy, int sx, int sy) const
{
    if (m_grain.empty() || !m_grain.inBox(x, y) || sx < 0 || sy < 0 || gx < 0 || gy < 0)
        return kGuideSlack;
    const float led = m_grain.contrast(gx, gy), found = m_grain.contrast(sx, sy);
    const bool softer =
        led >= 0.0f && led < kFlatGuide && led < kSoftGuide * m_grain.expected(x, y) && led < found;
    return softer ? 1.0 : kGuideSlack;
}

// A search run ahead stops where its window would grow: what it would read then is not known before.
// What the random search for (x, y) reads with a window of half side a (the search's own units;
// 0: its first size): at full resolution, or the coarse cells it covers as the pixels they are
// made of.
IRect PentimoreCoreRun::searchWindow(int x, int y, long long a) const
{
    const int P = m_params.patchSize;
    if (m_K == 1) {
        a = a > 0 ? a : m_params.sRegion;
        return SearchProbe::span(x - a - P, x + a + P, y - a - P, y + a + P);
    }
    const int K = m_K, o = (K + 1) / 2;
    const PatchField coarse = m_coarse->field();
    const int tx = std::min(coarse.width - 1, (x + K / 2) / K), ty = std::min(coarse.height - 1, (y + K / 2) / K);
    a = a > 0 ? a : (m_params.sRegion + K / 2) / K;
    return SearchProbe::span(K * (tx - a - P) - o, K * (tx + a + P) + o, K * (ty - a - P) - o, K * (ty + a + P) + o);
}

// A search run ahead may grow its window as long as the grown window stays off the fence.
struct GrowWatch
{
    const PentimoreCoreRun* run;
    SearchProbe* probe;
    int x, y;
};

bool PentimoreCoreRun::allowGrowth(const void* context, int a)
{
    const GrowWatch* w = static_cast<const GrowWatch*>(context);
    return w->probe->read(w->run->searchWindow(w->x, w->y, a));
}

PentimoreCoreRun::Outcome PentimoreCoreRun::searchSource(int x, int y, int& sx, int& sy, float& ratio,
                                                         SearchProbe& probe) const
{
    const bool ahead = probe.fenced();
    const GrowWatch watch{this, &probe, x, y};
    const GrowCheck check{&PentimoreCoreRun::allowGrowth, &watch, probe.stop};
    const PatchField full = fullField();
    const bool lev = m_params.levinten;
    const int P = m_params.patchSize, a = m_params.sRegion;
    bool grow = false;
    if (m_K == 1) {
        if (!fits(x - a - P, x + a + P, y - a - P, y + a + P))
            return Outcome::NeedWholeArea;
        // The nearby squares lie within the window too (their radius is never above a).
        if (!probe.read(searchWindow(x, y)))
            return Outcome::Failed;
        // The squares beside the target first: their best cost bounds the random ratings, which
        // then stop sooner.
        int bound = kWorstValidCost;
        searchNearby(thinNearbyRadius(x, y), P, x, y, full, m_ownSquares, lev, bound, sx, sy, ratio);
        const int nx = sx, ny = sy;
        RepeatGuard repeat;
        PatchField guarded = full;
        guarded.repeat = guardRepeats(x, y, repeat, probe);
        if (probe.aborted)
            return Outcome::Failed;
        const bool searched = searchPatch(a, m_params.numPoints * 100, P, x, y, guarded, lev, sx, sy, ratio,
                                          std::uint32_t(m_ox + m_oy), m_bounded ? &grow : nullptr, bound,
                                          ahead ? &check : nullptr, probe.parts);
        if (grow)
            return Outcome::NeedWholeArea;
        probe.step = sx == nx && sy == ny ? "nearby" : "search";
        if (!searched && bound >= kWorstValidCost)
            return Outcome::Failed;
        return leavesChain(x, y, sx, sy, ratio, probe);
    }
    const int K = m_K, o = (K + 1) / 2;
    const PatchField coarse = m_coarse->field();
    const int tx = std::min(coarse.width - 1, (x + K / 2) / K), ty = std::min(coarse.height - 1, (y + K / 2) / K);
    const int ac = (a + K / 2) / K;
    if (!fits(1LL * K * (tx - ac - P) - o, 1LL * K * (tx + ac + P) + o, 1LL * K * (ty - ac - P) - o,
              1LL * K * (ty + ac + P) + o))
        return Outcome::NeedWholeArea;
    if (!probe.read(searchWindow(x, y)))
        return Outcome::Failed;
    ChainLimit chain;
    const PatchField shallow = chained(coarse, chain, probe);
    int csx = 0, csy = 0;
    float coarseRatio = 1.0f;
    if (!searchPatch(ac, (m_params.numPoints * 100 + K / 2) / K, P, tx, ty, shallow, lev, csx, csy, coarseRatio,
                     std::uint32_t((m_ox + m_oy) / K), m_bounded ? &grow : nullptr, kWorstValidCost,
                     ahead ? &check : nullptr, probe.parts))
        return grow ? Outcome::NeedWholeArea : Outcome::Failed;
    const long long cx = static_cast<long long>(csx) * K, cy = static_cast<long long>(csy) * K;
    const Outcome found = refineAround(x, y, cx, cy, (K + 1) / 2, sx, sy, ratio, probe);
    if (found != Outcome::Done || !m_blend)
        return found;
    ChainLimit atPick = chain;
    atPick.scale = 1;
    return atPick.deep(sx, sy) ? leaveDeepPick(x, y, sx, sy, ratio, probe) : found;
}

// A full-resolution pick deep in a chain of copies is searched again with deep squares rated
// last, as a refined one is, and repeats behind them: where the photo's squares of the target's
// tone are few, leaving the chain alone laid their tiles in a grid. Deep in Blinds' object hole
// the search took a copy just laid beside the target, a copy of a copy of one 50 px stretch of
// the rim, again and again: the stretch came back at regular shifts across the hole as a comb.
// Each copy shows another part of the stretch, so the repeat guard, which matches photo pixels
// only a few pixels apart, saw none. Only where a seen grain is expected: over smooth sky it lost
// up to 2.7 dB (Storm).
PentimoreCoreRun::Outcome PentimoreCoreRun::leavesChain(int x, int y, int& sx, int& sy, float& ratio,
                                                        SearchProbe& probe) const
{
    if (!guardsRepeats() || !m_grain.inBox(x, y) || !RepeatGuard::seen(m_grain.expected(x, y)))
        return Outcome::Done;
    ChainLimit chain = chainLimit(1, &probe);
    chain.most = kFullChainDepth;
    return chain.deep(sx, sy) ? leaveDeepPick(x, y, sx, sy, ratio, probe, true) : Outcome::Done;
}

// A refined pick deep in a chain of copies: the full-resolution search, its repeat guard and all,
// with deep squares rated last; its pick replaces the coarse one when one is found. With
// refuseRepeats a repeating square goes behind every other, whatever its grain.
PentimoreCoreRun::Outcome PentimoreCoreRun::leaveDeepPick(int x, int y, int& sx, int& sy, float& ratio,
                                                          SearchProbe& probe, bool refuseRepeats) const
{
    const int a = m_params.sRegion;
    if (!fits(x - a - m_R, x + a + m_R, y - a - m_R, y + a + m_R))
        return Outcome::NeedWholeArea;
    if (!probe.read(x - a - m_R, x + a + m_R, y - a - m_R, y + a + m_R))
        return Outcome::Failed;
    const ChainLimit chain = chainLimit(1, &probe);
    RepeatGuard repeat;
    PatchField field = fullField();
    field.chain = &chain;
    field.repeat = guardRepeats(x, y, repeat, probe);
    if (probe.aborted)
        return Outcome::Failed;
    if (refuseRepeats)
        repeat.refuseRepeats();
    const bool ahead = probe.fenced();
    const GrowWatch watch{this, &probe, x, y};
    const GrowCheck check{&PentimoreCoreRun::allowFullGrowth, &watch, probe.stop};
    int fx = sx, fy = sy;
    float fr = ratio;
    bool grow = false;
    const bool searched = searchPatch(a, m_params.numPoints * 100, m_R, x, y, field, m_params.levinten, fx, fy, fr,
                                      std::uint32_t(m_ox + m_oy), m_bounded ? &grow : nullptr, kWorstValidCost,
                                      ahead ? &check : nullptr, probe.parts);
    if (grow)
        return Outcome::NeedWholeArea;
    if (probe.aborted)
        return Outcome::Failed;
    if (searched) {
        sx = fx;
        sy = fy;
        ratio = fr;
        probe.step = refuseRepeats ? "afresh" : "search";
    }
    return Outcome::Done;
}

bool PentimoreCoreRun::allowFullGrowth(const void* context, int a)
{
    const GrowWatch* w = static_cast<const GrowWatch*>(context);
    const int R = w->run->m_R;
    return w->probe->read(w->x - a - R, w->x + a + R, w->y - a - R, w->y + a + R);
}

// The best full-resolution square within r of (cx, cy), then the photo's own squares beside the
// target. A coarse cell counts as known when half its block is, so the window may have to grow;
// once it covers the whole work area without a result, there is none.
PentimoreCoreRun::Outcome PentimoreCoreRun::refineAround(int x, int y, long long cx, long long cy, long long r,
                                                         int& sx, int& sy, float& ratio, SearchProbe& probe,
                                                         long long most) const
{
    const PatchField full = fullField();
    for (;; r *= 2) {
        if (!fits(cx - r - m_R, cx + r + m_R, cy - r - m_R, cy + r + m_R))
            return Outcome::NeedWholeArea;
        if (!probe.read(cx - r - m_R, cx + r + m_R, cy - r - m_R, cy + r + m_R))
            return Outcome::Failed;
        refinePatch(int(r), 1, int(cx), int(cy), m_R, x, y, full, m_params.levinten, sx, sy, ratio, probe.parts);
        if (sx >= 0) {
            const int rx = sx, ry = sy;
            searchBeside(x, y, sx, sy, ratio, probe);
            probe.step = sx == rx && sy == ry ? "coarse" : "beside";
            return probe.aborted ? Outcome::Failed : Outcome::Done;
        }
        const long long ax = cx + m_ox, ay = cy + m_oy;
        if ((ax - r <= 0 && ay - r <= 0 && ax + r >= m_areaW - 1 && ay + r >= m_areaH - 1) || (most >= 0 && r >= most))
            return Outcome::Failed;
    }
}

// Deep in a hole the random search seldom draws the square that goes on from where a rebuilt
// neighbour's photo pixels came from, so the fill became a mosaic of pieces of a few dozen
// pixels, and the blended seams between them flattened the photo's grain. The squares that
// continue the sources of the target square's rebuilt pixels are rated as well; one that costs no
// more than the search's result takes its place. Only squares wholly of the photo's own pixels:
// continuing a copy of the fill repeats it in stripes.
void PentimoreCoreRun::continueSources(int x, int y, int& sx, int& sy, float& ratio, SearchProbe& probe) const
{
    if (!continues(x, y) || !probe.read(sx - m_R, sx + m_R, sy - m_R, sy + m_R))
        return;
    const int bound = continuedBound(x, y, sx, sy, ratio);
    if (bound > kWorstValidCost)
        return;
    takeContinued(x, y, continuedSquare(x, y, bound, probe), bound, sx, sy, ratio, probe);
}

// Whether the continuation from (cx, cy) strays from the layout far more than the pick from
// (sx, sy) over the target's unknown pixels (both squares are valid, so both cover them all).
bool PentimoreCoreRun::leavesLayout(int x, int y, int cx, int cy, int sx, int sy) const
{
    if (!m_wholeFill)
        return false;
    int open = 0;
    for (int v = std::max(0, y - m_R); v <= std::min(m_h - 1, y + m_R); ++v)
        for (int u = std::max(0, x - m_R); u <= std::min(m_w - 1, x + m_R); ++u)
            open += !m_content[std::size_t(v) * m_w + u] && m_wholeFill->laid(u, v);
    const long long most = std::numeric_limits<long long>::max();
    const long long strays = open > 0 ? strayFromLayout(x, y, cx, cy, most, 0) : 0;
    if (strays <= 3LL * kContinuedStray * kContinuedStray * open || continuesStructure(x, y, cx, cy))
        return false;
    return strays > 1LL * kContinuedStrayRatio * kContinuedStrayRatio * strayFromLayout(x, y, sx, sy, most, 0);
}

// A run that carries a structure on along itself is not held to the layout: the layout's cells
// place a sharp edge only roughly. Along: the shift within kAlongDegrees of the isophotes of the
// target square's known pixels, or within kSourceAlongDegrees of those about the source in the
// photo (a stem's inside is flat at the target's own scale), where the structure tensor shows one
// direction.
bool PentimoreCoreRun::continuesStructure(int x, int y, int cx, int cy) const
{
    const int dx = cx - x, dy = cy - y;
    return shiftRunsAlong(m_image.data(), m_content.data(), m_w, m_h, x, y, m_R, dx, dy, kAlongDegrees,
                          kAlongCoherence) ||
           shiftRunsAlong(m_image.data(), m_content.data(), m_w, m_h, cx, cy, kSourceAlongReach * m_R, dx, dy,
                          kSourceAlongDegrees, kAlongCoherence);
}

bool PentimoreCoreRun::continues(int x, int y) const
{
    // Where the rim's copy a period away is laid, continuing the squares about it could only
    // take its pieces off the period.
    if (m_wholeFill && m_wholeFill->shiftedExactly(x, y))
        return false;
    // A bent strip's pinned cell takes its own start, which moves along the strip to meet the far
    // rim: a neighbour's offset moved along matches the pixels it laid itself exactly, and carried
    // the edge on straight from the near rim into a step. An unbent strip's runs go on smoothly.
    if (m_lineBent && m_wholeFill && m_wholeFill->held(x, y))
        return false;
    return m_blend && depthAt(x, y) > kContinuedDepth && !onThinLine(x, y);
}

// The reduced field with `chain` set to rate sources deep in a chain of copies last (the sources
// are known only with the seam blend).
PatchField PentimoreCoreRun::chained(const PatchField& coarse, ChainLimit& chain, SearchProbe& probe) const
{
    PatchField field = coarse;
    if (!m_blend)
        return field;
    chain = chainLimit(m_K, &probe);
    field.chain = &chain;
    return field;
}

// A search run beside the fill notes the counts it judged (one in turn may run in parts, and
// needs not).
ChainLimit PentimoreCoreRun::chainLimit(int scale, SearchProbe* probe) const
{
    ChainLimit chain{m_sources.depths(), m_sources.data(), m_sources.shown(), m_w, m_h, scale, kCoarseChainDepth,
                     kChainShown, m_R};
    if (probe && probe->fenced() && !probe->parts)
        chain.seen = &probe->counted;
    return chain;
}

// Whether a search run ahead judged the counts of the photo pixels as they stand now.
bool PentimoreCoreRun::chainHolds(const ForeseenSource& f) const
{
    return f.probe.counted.empty() || chainLimit(1).holds(f.probe.counted);
}

// The target square's known pixels.
int PentimoreCoreRun::knownAbout(int x, int y) const
{
    int n = 0;
    for (int v = std::max(0, y - m_R); v <= std::min(m_h - 1, y + m_R); ++v)
        for (int u = std::max(0, x - m_R); u <= std::min(m_w - 1, x + m_R); ++u)
            n += m_content[std::size_t(v) * m_w + u] != 0;
    return n;
}

// Deep holes without a structure line, whose grain is rated (the guard weighs a repeat by it).
// The repeat guard of a deep target (none: nullptr). Its reach of kRepeatReach radii passes the
// search window where the window is less than three radii wide, and every paste changes the
// sources and known marks there: a search run ahead notes that reach before it gathers, so that a
// paste meanwhile fences it off as it does the window (probe.aborted then).
const RepeatGuard* PentimoreCoreRun::guardRepeats(int x, int y, RepeatGuard& repeat, SearchProbe& probe) const
{
    if (!guardsRepeats() || depthAt(x, y) <= kRepeatDepth)
        return nullptr;
    const int reach = kRepeatReach * m_R;
    if (!probe.read(RepeatGuard::span(m_w, m_h, x, y, reach)))
        return nullptr;
    repeat.gather(m_sources.data(), m_content.data(), m_w, m_h, x, y, reach, kRepeatStep, std::max(1, m_R / 2),
                  m_grain.term()->source, GrainTerm::kFloor, knownAbout(x, y));
    repeat.expectGrain(m_grain.expected(x, y));
    return &repeat;
}

bool PentimoreCoreRun::guardsRepeats() const { return m_blend && !m_thin && !m_grain.empty() && !m_lineFound; }

bool PentimoreCoreRun::onThinLine(int x, int y) const
{
    if (m_thinCells.empty())
        return false;
    const int G = m_wholeFill->factor();
    return m_thinCells[std::size_t(y / G) * m_wholeFill->width() + std::size_t(x / G)] != 0;
}

// The full-resolution pixels of a thin structure's strip follow its copies' sources, which lie
// off the strip's tone ramp: they take each cell's shift over its source. They follow them only
// roughly (squares pasted about targets beside the strip overlap it, and the seam blend levels
// them): what then still parts them from the strip's colour, averaged along the path over the
// cells at the same offset within kThinToneReach cells (the strip's own copies repeat, and a
// finer fill's texture differs), is added as well. Both go in as firmly as the cell is held,
// bilinearly between cell centres; after the seam blend, which would level the shifted pixels
// against their neighbours again.
// Each held cell's difference where it holds a rebuilt pixel, in order of line, offset and arc.
std::vector<PentimoreCoreRun::ThinDiff> PentimoreCoreRun::thinDiffs() const
{
    const int G = m_wholeFill->factor(), cw = m_wholeFill->width(), ch = m_wholeFill->height();
    const int w = std::min(m_w, cw * G), h = std::min(m_h, ch * G);
    const std::uint8_t* image = m_image.data();
    std::vector<ThinDiff> diffs;
    for (std::size_t i = 0; i < m_thinTones.size(); ++i) {
        const ThinTone& t = m_thinTones[i];
        const int cx = t.cell % cw, cy = t.cell / cw;
        double sum[3] = {0, 0, 0};
        int n = 0;
        for (int y = cy * G; y < std::min(h, (cy + 1) * G); ++y)
            for (int x = cx * G; x < std::min(w, (cx + 1) * G); ++x)
                if (isHole(x, y)) {
                    ++n;
                    for (int k = 0; k < 3; ++k)
                        sum[k] += image[(std::size_t(y) * m_w + x) * 3 + k];
                }
        if (n == 0)
            continue;
        ThinDiff d{t.place.line, int(std::lround(t.place.across)), t.place.along, i, {}};
        for (int k = 0; k < 3; ++k)
            d.value[k] = float(t.colour[k] - sum[k] / n - t.place.shift[k]);
        diffs.push_back(d);
    }
    std::sort(diffs.begin(), diffs.end(), [](const ThinDiff& a, const ThinDiff& b) {
        return std::tie(a.line, a.offset, a.along, a.tone) < std::tie(b.line, b.offset, b.along, b.tone);
    });
    return diffs;
}

// Each cell's shift (three a cell): its copy's own and the differences along its line at its
// offset within kThinToneReach cells on average (running sums), as firmly as it is held.
std::vector<float> PentimoreCoreRun::thinShifts() const
{
    const std::vector<ThinDiff> diffs = thinDiffs();
    std::vector<float> shift(std::size_t(m_wholeFill->width()) * m_wholeFill->height() * 3, 0.0f);
    std::vector<double> run((diffs.size() + 1) * 3, 0.0);
    for (std::size_t i = 0; i < diffs.size(); ++i)
        for (int k = 0; k < 3; ++k)
            run[(i + 1) * 3 + k] = run[i * 3 + k] + diffs[i].value[k];
    std::size_t lo = 0, hi = 0;
    for (std::size_t i = 0; i < diffs.size(); ++i) {
        const ThinDiff& d = diffs[i];
        const auto same = [&](std::size_t j) { return diffs[j].line == d.line && diffs[j].offset == d.offset; };
        while (!same(lo) || diffs[lo].along < d.along - kThinToneReach)
            ++lo;
        hi = std::max(hi, i);
        while (hi + 1 < diffs.size() && same(hi + 1) && diffs[hi + 1].along <= d.along + kThinToneReach)
            ++hi;
        const ThinTone& t = m_thinTones[d.tone];
        for (int k = 0; k < 3; ++k) {
            const double rest = (run[(hi + 1) * 3 + k] - run[lo * 3 + k]) / double(hi + 1 - lo);
            shift[std::size_t(t.cell) * 3 + k] = float(t.place.held * (t.place.shift[k] + rest));
        }
    }
    return shift;
}

void PentimoreCoreRun::shiftThinTone()
{
    if (m_thinTones.empty())
        return;
    const int G = m_wholeFill->factor(), cw = m_wholeFill->width(), ch = m_wholeFill->height();
    const std::vector<float> shift = thinShifts();
    for (int y = 0; y < std::min(m_h, ch * G); ++y)
        for (int x = 0; x < std::min(m_w, cw * G); ++x) {
            if (!isHole(x, y) || !onThinLine(x, y))
                continue;
            const double fx = (x + 0.5) / G - 0.5, fy = (y + 0.5) / G - 0.5;
            const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
            double add[3] = {0, 0, 0}, weight = 0;
            for (int v = y0; v <= y0 + 1; ++v)
                for (int u = x0; u <= x0 + 1; ++u) {
                    if (u < 0 || v < 0 || u >= cw || v >= ch || !m_thinCells[std::size_t(v) * cw + u])
                        continue;
                    const double a = (1 - std::fabs(fx - u)) * (1 - std::fabs(fy - v));
                    weight += a;
                    for (int k = 0; k < 3; ++k)
                        add[k] += a * shift[(std::size_t(v) * cw + u) * 3 + k];
                }
            if (weight <= 0)
                continue;
            std::uint8_t* p = m_image.data() + (std::size_t(y) * m_w + x) * 3;
            for (int k = 0; k < 3; ++k)
                p[k] = std::uint8_t(std::clamp(std::lround(p[k] + add[k] / weight), 0L, 255L));
        }
}

// A continuation costing less than this takes the search's source's place (equal costs go to the
// continuation); above kWorstValidCost: the source is invalid and keeps its place.
int PentimoreCoreRun::continuedBound(int x, int y, int sx, int sy, float ratio) const
{
    const PatchField full = fullField();
    const int found = m_params.levinten ? patchCostScaled(m_R, x, y, sx, sy, full, kInvalidCost, ratio)
                                        : patchCost(m_R, x, y, sx, sy, full, kInvalidCost);
    return found < kWorstValidCost ? found + 1 : found;
}

void PentimoreCoreRun::takeContinued(int x, int y, const Found& c, int bound, int& sx, int& sy, float& ratio,
                                     SearchProbe& probe) const
{
    // The structure about the target and the source is read beyond their squares.
    const int reach = kSourceAlongReach * m_R + 1;
    if ((c.x < 0 || c.cost >= bound) && c.refused) {
        searchAfresh(x, y, sx, sy, ratio, probe);
        return;
    }
    if (c.x < 0 || c.cost >= bound || !probe.read(x - m_R - 1, x + m_R + 1, y - m_R - 1, y + m_R + 1) ||
        !probe.read(c.x - reach, c.x + reach, c.y - reach, c.y + reach) || leavesLayout(x, y, c.x, c.y, sx, sy))
        return;
    sx = c.x;
    sy = c.y;
    ratio = c.ratio;
    probe.step = "continued";
}

// The first continuation of least cost below bound, which needs the search's source for its bound
// only: rated under kWorstValidCost it is the same square whenever that costs less than the bound.
PentimoreCoreRun::Found PentimoreCoreRun::continuedSquare(int x, int y, int bound, SearchProbe& probe) const
{
    const PatchField full = fullField();
    const bool lev = m_params.levinten;
    const std::int32_t* const source = m_sources.data();
    std::vector<std::pair<int, int>>& offsets = probe.offsets;
    offsets.clear();
    for (int v = std::max(0, y - m_R); v <= std::min(m_h - 1, y + m_R); ++v)
        for (int u = std::max(0, x - m_R); u <= std::min(m_w - 1, x + m_R); ++u) {
            const std::int32_t from = source[std::size_t(v) * m_w + u];
            if (from < 0)
                continue;
            const std::pair<int, int> offset{from % m_w - u, from / m_w - v};
            if (std::find(offsets.begin(), offsets.end(), offset) == offsets.end())
                offsets.push_back(offset);
        }
    RepeatGuard repeat;
    const RepeatGuard* guard = offsets.empty() ? nullptr : guardRepeats(x, y, repeat, probe);
    if (probe.aborted)
        return Found();
    Found c;
    c.cost = bound;
    for (const auto& offset : offsets) {
        const int cx = x + offset.first, cy = y + offset.second;
        if (!probe.read(cx - m_R, cx + m_R, cy - m_R, cy + m_R))
            return Found();
        if (!photoSquare(cx, cy))
            continue;
        if (laysRepeat(guard, x, y, cx, cy))
            c.refused = true;
        else
            rateCentres(cx, cx, cy, cy, m_R, x, y, full, lev, c.cost, c.x, c.y, c.ratio, nullptr, nullptr);
    }
    return c;
}

// Where the neighbours' runs were passed over as repeats and none other goes on, the search's pick
// may be one more copy of the same tile as well (the guide's, or a smooth square the grain barely
// rates): a square chosen afresh with every repeat behind the rest takes its place then.
void PentimoreCoreRun::searchAfresh(int x, int y, int& sx, int& sy, float& ratio, SearchProbe& probe) const
{
    RepeatGuard repeat;
    const RepeatGuard* guard = guardRepeats(x, y, repeat, probe);
    if (!guard || probe.aborted || !guard->refuses(sx, sy))
        return;
    leaveDeepPick(x, y, sx, sy, ratio, probe, true);
}

// A continuation that shows again what the pixels about the target show at several other shifts
// lays one more tile of a grid (Blinds: the one stretch of the leaf's light band beside the hole,
// continued from a dozen neighbours at a dozen shifts; 3 % of the fill's squares were copies of
// others, 2 % of the photo's, 1.3 % with this); another neighbour's run goes on instead. One along
// the structure about it is the structure's own run.
bool PentimoreCoreRun::laysRepeat(const RepeatGuard* guard, int x, int y, int cx, int cy) const
{
    return guard && guard->refuses(cx, cy) && !continuesStructure(x, y, cx, cy);
}

// The square of radius m_R around (cx, cy) lies in the field and holds no rebuilt pixel.
bool PentimoreCoreRun::photoSquare(int cx, int cy) const
{
    if (cx - m_R < 0 || cy - m_R < 0 || cx + m_R >= m_w || cy + m_R >= m_h)
        return false;
    const std::int32_t* const source = m_sources.data();
    for (int v = cy - m_R; v <= cy + m_R; ++v) {
        const std::int32_t* row = source + std::size_t(v) * m_w;
        for (int u = cx - m_R; u <= cx + m_R; ++u)
            if (row[u] >= 0)
                return false;
    }
    return true;
}

// The search's source stays unless a square of the photo's own pixels beside the target costs less.
void PentimoreCoreRun::searchBeside(int x, int y, int& sx, int& sy, float& ratio, SearchProbe& probe) const
{
    if (!probe.read(sx - m_R, sx + m_R, sy - m_R, sy + m_R) ||
        !probe.read(x - m_nearby - m_R, x + m_nearby + m_R, y - m_nearby - m_R, y + m_nearby + m_R))
        return;
    const PatchField full = fullField();
    int bound = m_params.levinten ? patchCostScaled(m_R, x, y, sx, sy, full, kInvalidCost, ratio)
                                  : patchCost(m_R, x, y, sx, sy, full, kInvalidCost);
    searchNearby(m_nearby, m_R, x, y, full, m_ownSquares, m_params.levinten, bound, sx, sy, ratio);
}

// A deep hole's reduced fill keeps the pool's loops busy searching ahead in turn, the fill thread
// at their head: the fill order's start (which the reduced fill neither reads nor changes) runs
// beside it on a thread of its own. Levelling's luminance is read by the coarse copy made
// meanwhile, so it comes first.
bool PentimoreCoreRun::ordersBesideGuide() const
{
    return !m_params.levinten && parallelChunkLimit > 1 && !JobsPool::runsInline();
}

PentimoreCoreRun::Outcome PentimoreCoreRun::fillLoop()
{
    const bool live = !m_external;
    QElapsedTimer timer;
    if (live)
        timer.start();
    const bool guided = !m_thin && !m_record;
    // However the fill ends, the order's start is over before the buffers it writes go.
    std::future<bool> order;
    if (guided && ordersBesideGuide()) {
        try {
            order = std::async(std::launch::async, [this] { return prepareOrder(); });
        } catch (const std::system_error&) {
        }
    }
    // The grain term serves the full-resolution fill only: its solve over the hole's box runs
    // beside the reduced fill, and every thread count takes it at the same point. Its loops stay
    // on its own thread while the reduced fill runs: on the pool they wait behind its searches.
    std::future<Grains> grain;
    m_grainPooled.store(false);
    if (order.valid()) {
        try {
            grain = std::async(std::launch::async, [this] {
                JobsPool::InlineUntil inlineLoops(m_grainPooled);
                return makeGrain(true);
            });
        } catch (const std::system_error&) {
        }
    }
    if (!order.valid() && !prepareOrder())
        return Outcome::Failed;
    if (m_K > 1) {
        m_coarse = std::make_unique<CoarseBuffers>(m_K, m_w, m_h);
        m_coarse->reduce(fullField(), 0, m_w - 1, 0, m_h - 1);
    }
    if (guided && !fillGuide())
        return Outcome::Failed;
    if (order.valid() && !order.get())
        return Outcome::Failed;
    if (cancelled())
        return Outcome::Failed;
    takeGrain(grain);
    if (m_record)
        m_record->beginFill();
    TargetPicker picker(fillField());
    // However the loop ends, no search ahead outlives it.
    struct Drain
    {
        PentimoreCoreRun* run;
        ~Drain() { run->drainAhead(); }
    } drain{this};
    UnknownCounts counts(m_cut.labels().data(), m_w, m_h);
    m_fillShare.start();
    for (;;) {
        const long long left = m_cut.labels().unknownCount();
        if (left <= 0)
            break;
        int x = -1, y = -1;
        if (!picker.pick(m_box, x, y)) {
            // Only a priority at or below -1 could hide an unknown pixel: take the first one.
            const HoleBox b = holeBounds(fillField(), m_box);
            if (b.isEmpty())
                break;
            for (int v = b.yMin; v <= b.yMax && x < 0; ++v)
                for (int u = b.xMin; u <= b.xMax; ++u)
                    if (!m_cut.labels().data()[std::size_t(v) * m_w + u]) {
                        x = u;
                        y = v;
                        break;
                    }
        }
        if (cancelled())
            return Outcome::Failed;
        const long long filled = m_holeCount - left;
        if (filled > m_reported) {
            m_progress->step(int(filled - m_reported));
            m_reported = filled;
        }

        int sx = -1, sy = -1;
        float ratio = 1.0f;
        const char* step = "";
        if (!takeForeseen(x, y, sx, sy, ratio, step)) {
            const Outcome found = chooseSourceInTurn(x, y, sx, sy, ratio);
            if (found == Outcome::NeedWholeArea)
                return found;
            if (found == Outcome::Failed) {
                fail(kBlockedText);
                return found;
            }
            step = m_probe.step;
        }

        const std::uint8_t* labels = m_cut.labels().data();
        if (!m_record) {
            qCDebug(lcFillOrder, "PentimoreCore(): target (%d, %d)", m_act.left + x, m_act.top + y);
            qCDebug(lcFillOrder, "PentimoreCore(): source (%d, %d) radius %d by %s", m_act.left + sx, m_act.top + sy,
                    m_R, step);
        } else {
            qCDebug(lcReducedOrder, "PentimoreCore(): reduced by %d target (%d, %d) source (%d, %d) radius %d by %s",
                    m_record->factor(), m_act.left + x, m_act.top + y, m_act.left + sx, m_act.top + sy, m_R, step);
        }
        const float confidence = fillConfidence(fillField(), x, y, kPriorityRadius);
        const IRect square = IRect(x - m_R, y - m_R, x + m_R + 1, y + m_R + 1).intersected(IRect(0, 0, m_w, m_h));
        keepSquareLabels(square);
        // Every unknown pixel of the square is filled by the paste.
        counts.remove(labels, x - m_R, x + m_R, y - m_R, y + m_R);
        // The searches ahead go on beside the paste, fenced off what it writes.
        const IRect writes = pasteWrites(x, y);
        harvest();
        fenceOff(writes);
        if (speculating())
            foresee(x, y, writes, picker);
        const bool logged = searchesOnSnapshots() && m_aheadWorkers.running();
        // A paste changes pixels within m_Q of its target only (the cut, the known and forbidden marks).
        if (logged)
            m_changes.before(fullField(), IRect(x - m_Q, y - m_Q, x + m_Q + 1, y + m_Q + 1));
        paste(x, y, sx, sy, ratio);
        if (logged)
            m_changes.after(fullField());
        counts.count(labels, x - m_R, x + m_R, y - m_R, y + m_R);
        handOnConfidence(square, confidence);
        carryGrain(square, x, y, sx, sy);
        ++m_patches;
        const IRect pasted(m_act.left + x - m_Q, m_act.top + y - m_Q, m_act.left + x - m_Q + m_S,
                           m_act.top + y - m_Q + m_S);
        const IRect tiles = alignOutward64(pasted).intersected(m_area);
        m_filter.dirtyTiles.add(tiles);
        m_written.add(tiles);

        // The paste changed the known pixels and the energies of its square: the priorities that
        // read them lie in this window.
        const HoleBox window = priorityWindow(x, y);
        updatePriorities(fillField(), 1.0f, window.xMin, window.xMax, window.yMin, window.yMax, kPriorityRadius);
        picker.invalidate(window.xMin, window.xMax, window.yMin, window.yMax);

        if (m_patches % 20 == 10) {
            m_box = counts.bounds(m_box);
            m_fillShare.sample();
            if (live && timer.elapsed() >= kLiveUpdateMs) {
                commitResult();
                m_filter.EmitSignalToGUI(kReportPartial, nullptr);
                timer.restart();
            }
        }
    }
    return Outcome::Done;
}

// The searches ahead need cores of their own: not on one thread, nor in a run beside others.
// A deep hole's reduced fill runs them on snapshots of its buffers only: its searches take about
// 0.35 ms against a paste's 0.05, their windows grow far, and fenced off what a paste writes,
// half of those run ahead never served (on the 12 MP Wood object hole that run took 0.79-1.16 s
// searching ahead on 15 threads, 0.83-0.87 s in turn).
bool PentimoreCoreRun::speculating() const
{
    return (!m_record || searchesOnSnapshots()) && parallelChunkLimit > 1 && !JobsPool::runsInline();
}

// The reduced fill's search is the random one and the squares beside the target, at full
// resolution, without levelling (whose luminance a snapshot would have to carry): what it finds
// depends on the target square's known pixels and their colours, and on whether each pixel of
// its window is a usable source and, where it is, on its colour. A paste changes those seldom
// beyond its own square, so a search run on a snapshot still holds after pastes that changed
// none of them.
bool PentimoreCoreRun::searchesOnSnapshots() const
{
    return m_record && m_K == 1 && !m_params.levinten && !m_blend && !m_wholeFill;
}

namespace {

// The window a search on a snapshot has grown to.
struct Reach
{
    int* a;
    static bool note(const void* context, int a)
    {
        *static_cast<const Reach*>(context)->a = a;
        return true;
    }
};

} // namespace

// searchSource() for the target of `search`, on its snapshot: the same draws and the same
// ratings. One told to stop, or that would leave the active area, finds nothing here; the fill
// then searches in turn.
bool PentimoreCoreRun::searchOnSnapshot(AheadSearch& search) const
{
    ForeseenSource& f = search.source;
    const int P = m_params.patchSize, a = m_params.sRegion;
    if (!fits(f.x - a - P, f.x + a + P, f.y - a - P, f.y + a + P))
        return false;
    const PatchField field = search.snapshot->field();
    int bound = kWorstValidCost;
    float ratio = 1.0f;
    f.sx = f.sy = -1;
    searchNearby(thinNearbyRadius(f.x, f.y), P, f.x, f.y, field, m_ownSquares, false, bound, f.sx, f.sy, ratio);
    const int nx = f.sx, ny = f.sy;
    bool grow = false;
    int reached = 0;
    const Reach reach{&reached};
    const GrowCheck check{&Reach::note, &reach, &search.stop};
    const bool searched = searchPatch(a, m_params.numPoints * 100, P, f.x, f.y, field, false, f.sx, f.sy, ratio,
                                      std::uint32_t(m_ox + m_oy), m_bounded ? &grow : nullptr, bound, &check);
    if (grow || search.stop.load(std::memory_order_relaxed) || !(searched || bound < kWorstValidCost))
        return false;
    f.probe.step = f.sx == nx && f.sy == ny ? "nearby" : "search";
    f.ratio = ratio;
    f.window = searchWindow(f.x, f.y, reached);
    return true;
}

bool PentimoreCoreRun::readBy(const SearchSnapshot& snapshot) const
{
    return std::any_of(m_ahead.begin(), m_ahead.end(),
                       [&](const auto& a) { return a->snapshot == &snapshot && !a->over(); });
}

// The snapshot a search queued now reads: one no search reads is brought up to date first.
const SearchSnapshot* PentimoreCoreRun::currentSnapshot()
{
    const std::size_t now = m_changes.now();
    int best = -1;
    for (int i = 0; i < kSnapshots; ++i)
        if (!m_snapshots[i].isEmpty() && m_snapshotSeen[i] == now)
            return &m_snapshots[i];
    for (int i = 0; i < kSnapshots && best < 0; ++i)
        if (!readBy(m_snapshots[i]))
            best = i;
    if (best < 0) // all read: the newest
        return &m_snapshots[std::max_element(m_snapshotSeen, m_snapshotSeen + kSnapshots) - m_snapshotSeen];
    SearchSnapshot& s = m_snapshots[best];
    const PatchField full = fullField();
    if (s.isEmpty() || !m_changes.bringUp(s, full, m_snapshotSeen[best]))
        s.take(full);
    m_snapshotSeen[best] = now;
    // What neither a snapshot nor a search still has to look at goes.
    std::size_t oldest = now;
    for (int i = 0; i < kSnapshots; ++i)
        if (!m_snapshots[i].isEmpty())
            oldest = std::min(oldest, m_snapshotSeen[i]);
    for (const ForeseenSource& f : m_foreseen)
        oldest = std::min(oldest, std::max(f.since, f.checked));
    for (const auto& a : m_ahead)
        oldest = std::min(oldest, a->source.since);
    m_changes.forgetBefore(oldest);
    return &s;
}

// A search on a snapshot still holds while no paste since changed what it read (looked at from
// where the last look left off).
bool PentimoreCoreRun::stillHolds(ForeseenSource& f) const
{
    if (f.window.isEmpty())
        return true;
    if (!m_changes.holds(std::max(f.since, f.checked), f.x, f.y, m_R, f.window))
        return false;
    f.checked = m_changes.now();
    return true;
}

// Every work-buffer pixel a paste at (x, y) may change: the placement, and the coarse cells
// reduced again around it as the pixels they are made of.
IRect PentimoreCoreRun::pasteWrites(int x, int y) const
{
    const int m = m_Q + windowMargin() + 2 * m_K + 1;
    return SearchProbe::span(x - m, x + m, y - m, y + m);
}

// The order along the stripes reads rebuilt pixels further off.
int PentimoreCoreRun::windowMargin() const
{
    return m_rebuilt.empty() ? kWindowMargin : std::max(kWindowMargin, kAlongReach);
}

HoleBox PentimoreCoreRun::priorityWindow(int x, int y) const
{
    const int span = m_R + windowMargin();
    return HoleBox{std::max(x - span, m_box.xMin), std::min(x + span, m_box.xMax), std::max(y - span, m_box.yMin),
                   std::min(y + span, m_box.yMax)};
}

// Before the paste at (x, y): hands the loops ahead a search for each target likely to come next
// that has none yet, as many as there are other threads. The next target is, unless the paste's
// own window brings a better one, the best outside that window; the one after it the best
// outside both windows, and so on. A guess is taken only when its target's turn comes.
void PentimoreCoreRun::foresee(int x, int y, const IRect& writes, TargetPicker& picker)
{
    const std::size_t threads = std::size_t(std::clamp(parallelChunkLimit, 1, JobsPool::kMaxThreads));
    // Guesses never taken would pile up: the oldest go first.
    if (m_foreseen.size() > 4 * threads)
        m_foreseen.erase(m_foreseen.begin(), m_foreseen.begin() + std::ptrdiff_t(m_foreseen.size() - 4 * threads));
    auto searched = [&](int u, int v) {
        const auto f = std::find_if(m_foreseen.begin(), m_foreseen.end(),
                                    [u, v](const ForeseenSource& s) { return s.x == u && s.y == v; });
        if (f != m_foreseen.end()) {
            // One a paste has overtaken is searched again.
            if (stillHolds(*f))
                return true;
            m_foreseen.erase(f);
        }
        return std::any_of(m_ahead.begin(), m_ahead.end(), [u, v](const auto& a) {
            return a->source.x == u && a->source.y == v && !a->stale;
        });
    };
    std::size_t live = 0;
    for (const auto& a : m_ahead)
        live += a->over() ? 0 : 1;
    const std::size_t guesses = guessesAhead(threads - 1);
    if (live >= guesses)
        return;
    if (!m_aheadWorkers.running() &&
        !m_aheadWorkers.start(int(threads) - 1, [this](AheadSearch& search) { runAhead(search); }))
        return; // no pool: the fill searches in turn
    m_excluded.assign(1, priorityWindow(x, y));
    const bool onSnapshots = searchesOnSnapshots();
    const IRect pasted(x - m_Q, y - m_Q, x + m_Q + 1, y + m_Q + 1);
    auto more = [&] { return m_excluded.size() <= guesses && live < guesses; };
    if (!more())
        return;
    auto queue = [&](int u, int v) {
        // A search whose window the paste writes into would stop at once; one on a snapshot
        // would not hold once the paste fills part of its target square.
        const IRect reads = onSnapshots ? IRect(u - m_R, v - m_R, u + m_R + 1, v + m_R + 1) : searchWindow(u, v);
        if (reads.intersects(onSnapshots ? pasted : writes) || searched(u, v))
            return more();
        auto a = std::make_unique<AheadSearch>();
        a->source.x = u;
        a->source.y = v;
        if (onSnapshots) {
            a->snapshot = currentSnapshot();
            a->source.since = m_snapshotSeen[a->snapshot - m_snapshots];
        } else {
            a->fences.push_back(writes);
            // 16 samples a load, on cells of K pixels.
            a->source.probe.overread = 16 * m_K;
            a->source.probe.width = m_w;
        }
        m_ahead.push_back(std::move(a));
        m_aheadWorkers.queue(m_ahead.back().get());
        ++live;
        return more();
    };
    picker.pickInTurn(m_box, m_excluded, [this](int u, int v) { return priorityWindow(u, v); }, queue);
}

// How many of the loops' searches ahead to keep.
std::size_t PentimoreCoreRun::guessesAhead(std::size_t loops) const
{
    if (m_fillShare.share() >= kOnCore)
        return loops;
    return std::min(loops, std::size_t(kFewGuesses));
}

// On a loop of m_aheadWorkers, which marked the search running.
void PentimoreCoreRun::runAhead(AheadSearch& search)
{
    ForeseenSource& f = search.source;
    try {
        f.done = search.snapshot ? searchOnSnapshot(search)
                                 : chooseSource(f.x, f.y, f.sx, f.sy, f.ratio, f.probe) == Outcome::Done;
        f.planned = f.done && !search.snapshot && !f.probe.aborted && planAhead(f);
    } catch (...) {
        f.done = false; // the search in turn meets the same fault and reports it
    }
    search.state.store(AheadSearch::kFinished, std::memory_order_release);
}

// The cut of the paste a search ahead chose, found beside the fill as well: the cuts one after
// another were the longest part of a large hole's fill on many threads. It holds while no paste
// writes what it read, which the probe then tells as it does for the search.
bool PentimoreCoreRun::planAhead(ForeseenSource& f) const
{
    IRect target, source;
    planPasteReads(m_R, f.x, f.y, f.sx, f.sy, recut(), target, source);
    f.probe.endPart();
    if (!f.probe.read(target) || !f.probe.read(source)) {
        // What the search read holds all the same: a paste meanwhile wrote only near it.
        if (!f.probe.stop->load(std::memory_order_relaxed))
            f.probe.aborted = false;
        return false;
    }
    thread_local GridGraphCut::CutGraph graph;
    readPaste(m_R, m_w, m_h, f.x, f.y, f.sx, f.sy, m_image.data(), m_cut, f.ratio, recut(), graph);
    // The graph holds all the cut depends on: a paste may write what it read without waiting for
    // the max-flow search, whose result is then of no use.
    f.probe.endPart();
    if (f.probe.stop->load(std::memory_order_relaxed))
        return false;
    GridGraphCut::solveCut(graph, f.cut);
    return true;
}

// The searches ahead that are over keep their result for their target's turn and are let go.
void PentimoreCoreRun::harvest()
{
    for (auto& a : m_ahead)
        if (!a->stale && a->over()) {
            if (a->state.load(std::memory_order_acquire) == AheadSearch::kFinished && a->source.done &&
                !a->source.probe.aborted) {
                m_foreseen.push_back(std::move(a->source));
                m_foreseen.back().probe.guard = nullptr;
            }
            a->stale = true;
        }
    m_ahead.erase(std::remove_if(m_ahead.begin(), m_ahead.end(), [](const auto& a) { return a->stale && a->over(); }),
                  m_ahead.end());
}

// Before a paste writes `writes`: the results that read any of it are forgotten, and a search
// still running that read some of it is stopped, and waited for while it may still read that.
void PentimoreCoreRun::fenceOff(const IRect& writes)
{
    m_foreseen.erase(std::remove_if(m_foreseen.begin(), m_foreseen.end(),
                                    [&](const ForeseenSource& f) { return f.probe.meets(writes); }),
                     m_foreseen.end());
    for (auto& a : m_ahead) {
        // A stale one still planning its cut is fenced off as well.
        if (a->snapshot || (a->stale && a->over()))
            continue;
        const AheadSearch::Fence fence = a->fenceOff(writes);
        if (fence == AheadSearch::kClear)
            continue;
        a->stale = true;
        a->stop.store(true, std::memory_order_relaxed);
        // One planning its cut reads nothing of what the paste writes.
        while (fence == AheadSearch::kWait && !a->over())
            std::this_thread::yield();
    }
}

// The target's search, when one ran ahead and still holds. One queued but not started is
// taken off the queue (the fill searches itself); one running is waited for.
bool PentimoreCoreRun::takeForeseen(int x, int y, int& sx, int& sy, float& ratio, const char*& step)
{
    auto take = [&](ForeseenSource& f) {
        sx = f.sx;
        sy = f.sy;
        ratio = f.ratio;
        step = f.probe.step;
        m_planned = f.planned;
        if (f.planned)
            std::swap(m_plannedCut, f.cut);
    };
    const auto seen = std::find_if(m_foreseen.begin(), m_foreseen.end(),
                                   [x, y](const ForeseenSource& f) { return f.x == x && f.y == y; });
    if (seen != m_foreseen.end()) {
        const bool holds = stillHolds(*seen) && chainHolds(*seen);
        if (holds)
            take(*seen);
        m_foreseen.erase(seen);
        return holds;
    }
    for (auto& a : m_ahead) {
        if (a->stale || a->source.x != x || a->source.y != y)
            continue;
        a->stale = true;
        if (m_aheadWorkers.withdraw(a.get()))
            return false;
        while (!a->over())
            std::this_thread::yield();
        if (!a->source.done || a->source.probe.aborted || !stillHolds(a->source) || !chainHolds(a->source))
            return false;
        take(a->source);
        return true;
    }
    return false;
}

// Every search ahead stopped and its loops ended, before the buffers they read change hands.
void PentimoreCoreRun::drainAhead()
{
    for (auto& a : m_ahead)
        a->stop.store(true, std::memory_order_relaxed);
    m_aheadWorkers.stop();
    m_ahead.clear();
    m_foreseen.clear();
    // A run that starts over on the whole work area has buffers of another size.
    m_changes = ChangeLog();
    for (int i = 0; i < kSnapshots; ++i) {
        m_snapshots[i] = SearchSnapshot();
        m_snapshotSeen[i] = 0;
    }
}

// One paste and what it writes in the work buffers: the cut square, its sources, the reduced copy.
void PentimoreCoreRun::paste(int x, int y, int sx, int sy, float ratio)
{
    const std::uint8_t* labels = m_cut.labels().data();
    if (m_blend)
        m_sources.before(m_image.data(), labels, x, y, m_Q);
    pastePatch(m_R, m_w, m_h, x, y, sx, sy, nullptr, m_image.data(), m_patch.data(), energyPart(), m_cut, ratio,
               m_content.data(), recut(), m_planned ? &m_plannedCut : nullptr);
    m_planned = false;
    if (m_blend)
        m_sources.after(m_image.data(), labels, sx, sy);
    if (m_record) {
        const IRect square = IRect(x - m_R, y - m_R, x + m_R + 1, y + m_R + 1).intersected(IRect(0, 0, m_w, m_h));
        recordCopies(square, x, y, sx, sy);
    }
    // Seams may have pasted over known pixels of the square outside the hole box as well.
    if (m_coarse) {
        const int reach = m_Q + kWindowMargin;
        m_coarse->reduce(fullField(), x - reach, x + reach, y - reach, y + reach);
    }
}

// The reduced fill of a deep hole, run as a run of its own on a plane of the reduced copy.
bool PentimoreCoreRun::fillGuide()
{
    m_clock.lap("coarse buffers");
    m_wholeFill = std::make_unique<CoarseGuide>();
    CoarseGuide::Marks marks;
    marks.hole = m_hole;
    marks.blind = m_hole == kStrokeSelection ? kStrokeLocalRun : kStrokeSelection;
    marks.forbidden = m_hole == kStrokeExclusion ? kStrokeNoValue : kStrokeExclusion;
    // Holes this deep are reduced at least by 2, also on planes searched at full resolution.
    const int G = std::max(kGuideFactor, m_K);
    m_wholeFill->reduce(G, m_w, m_h, m_image.data(), m_cut.labels().data(), m_content.data(), m_forbidden.data(),
                        marks);
    const ISize size(m_wholeFill->width(), m_wholeFill->height());
    const IRect all(0, 0, size.width, size.height);
    std::vector<std::uint8_t> cells = m_wholeFill->image(), cellMarks = m_wholeFill->marks();
    // A structure line across the hole is filled along first; its strip is no source for the rest
    // of the reduced fill: its copies are laid along the line, elsewhere they would lay the line's
    // pieces off it.
    const auto t0 = std::chrono::steady_clock::now();
    // Thin structures crossing the rim are found and laid on the rim as it is, and over the line's
    // strip where they cross it: the strip spans its structure's ground as well.
    std::vector<std::uint8_t> thinCells = cells, thinMarks = cellMarks;
    // They are found on a thread of their own while the line is filled (which writes its copies
    // into cells): their finder took three times the line's search.
    const auto findThin = [&] {
        return pairThinCrossings(
            findThinCrossings(size.width, size.height, thinCells, thinMarks, marks.hole, marks.blind), size.width,
            size.height, thinMarks, marks.hole);
    };
    std::future<std::vector<ThinLine>> thinFound;
    if (parallelChunkLimit > 1 && !JobsPool::runsInline()) {
        try {
            thinFound = std::async(std::launch::async, findThin);
        } catch (const std::system_error&) {
        }
    }
    m_clock.lap("reduction");
    RimLineFill line =
        fillAlongRimLine(size.width, size.height, cells, cellMarks, marks.hole, marks.blind, marks.forbidden);
    m_clock.lap("structure line");
    std::vector<ThinLine> thin = thinFound.valid() ? thinFound.get() : findThin();
    m_clock.lap("thin finder (beyond the line)");
    // A line along the axis a rim repeats on is carried by the period's copies, which lay the
    // repeated shapes beside it whole as well: the line's own strip then goes.
    if (line.found && thin.empty()) {
        std::vector<std::uint8_t> bareCells = thinCells, bareMarks = thinMarks;
        const RimPeriodFill alone = fillByRimPeriod(size.width, size.height, bareCells, bareMarks, marks.hole,
                                                    marks.forbidden, (m_R + G - 1) / G + 2);
        if (periodCarriesLine(alone, line.angle, line.copies)) {
            qCDebug(lcRestore, "PentimoreCore(): rim line angle %.1f offset %.1f carried by the rim period %d x %d",
                    line.angle * 57.29578, line.offset, alone.periodX, alone.periodY);
            cells = thinCells;
            cellMarks = thinMarks;
            line = RimLineFill();
        }
    }
    const double lc = std::cos(line.angle), ls = std::sin(line.angle);
    // A thin structure whose two ends lie in the line's strip is the line's own.
    const auto inStrip = [&](const ThinCrossing& e) {
        const double d = e.x * lc + e.y * ls - line.offset;
        return d >= line.lo && d <= line.hi;
    };
    if (line.found)
        thin.erase(std::remove_if(thin.begin(), thin.end(),
                                  [&](const ThinLine& t) { return inStrip(t.ends[0]) && inStrip(t.ends[1]); }),
                   thin.end());
    const ThinLineFill thinFill = fillAlongThinLines(size.width, size.height, thin, thinCells, thinMarks, marks.hole,
                                                     marks.blind, marks.forbidden);
    std::vector<std::uint8_t> thinHeld(cellMarks.size(), 0);
    for (const auto& cp : thinFill.copies) {
        const std::size_t t = std::size_t(cp.first);
        // The line's own structure stays whole where the thin one crosses it.
        const double d = double(cp.first % size.width) * lc + double(cp.first / size.width) * ls - line.offset;
        if (line.found && d >= line.edgeLo - kThinClear && d <= line.edgeHi + kThinClear &&
            cellMarks[t] != marks.hole)
            continue;
        std::copy_n(&thinCells[t * 3], 3, &cells[t * 3]);
        cellMarks[t] = marks.forbidden;
        thinHeld[t] = 1;
    }
    if (!thinFill.copies.empty())
        for (int cell : thinFill.kept)
            if (cellMarks[std::size_t(cell)] == 0)
                cellMarks[std::size_t(cell)] = marks.forbidden;
    // Without a line across it, a rim that repeats is laid as whole copies of itself a period or
    // more away. (Laid beside a line's strip as well, they bent the band a line had laid.)
    RimPeriodFill period;
    if (!line.found && thinFill.copies.empty())
        period = fillByRimPeriod(size.width, size.height, cells, cellMarks, marks.hole, marks.forbidden,
                                 (m_R + G - 1) / G + 2);
    const bool laidWhole =
        !period.copies.empty() && std::find(cellMarks.begin(), cellMarks.end(), marks.hole) == cellMarks.end();
    qCDebug(lcRestore, "PentimoreCore(): rim line %s angle %.1f offset %.1f score %.0f cells %zu, %.0f ms",
            line.found ? "found" : "none", line.angle * 57.29578, line.offset, line.score, line.copies.size(),
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    qCDebug(lcRestore, "PentimoreCore(): thin lines %d cells %zu", thinFill.lines, thinFill.copies.size());
    qCDebug(lcRestore, "PentimoreCore(): rim period %d x %d cells %zu", period.periodX, period.periodY,
            period.copies.size());
    PixelPlane plane(PixelFormat(0x1cu, ChannelU8), size);
    tSetData(plane, all, cells.data(), size.width * 3, rgb8WorkFormat());
    DataChannel strokes(size, ChannelU8);
    setData(strokes, all, cellMarks.data(), unsigned(size.width));
    RestoreContext reduced;
    reduced.snapshot = &plane;
    reduced.strokeMap = &strokes;
    reduced.coarsening = false;
    reduced.params = m_filter.params.sanitized();
    reduced.params.sRegion = std::max(1, (reduced.params.sRegion + G / 2) / G);
    ProgressData progress;
    PentimoreCoreRun run(reduced, m_hole, all, &progress, m_wholeFill.get());
    m_clock.lap("thin strips");
    // Without a whole reduced fill the targets search as they would without one. A hole laid
    // whole by the rim's copies leaves the run nothing to fill.
    // A strip laid along a course the rim does not hold fast goes into a fill made without it.
    const bool layInto = line.found && !line.copies.empty() && !laidWhole && line.followedBeyondGrounds;
    if (layInto) {
        if (!fillBesideStrip(StripSides{line, marks, thinHeld, cells, cellMarks}, plane, strokes, reduced,
                             progress)) {
            m_wholeFill.reset();
            return !cancelled();
        }
    } else if (laidWhole)
        m_wholeFill->beginFill();
    else if (!run.run()) {
        m_wholeFill.reset();
        return !cancelled();
    }
    m_clock.lap("reduced fill");
    if (cancelled())
        return false;
    // The settle keeps the strip and the rim's copies, and their full-resolution targets follow them.
    layRimPeriod(period, G);
    for (const auto& cp : line.copies) {
        m_wholeFill->copied(cp.first, cp.second);
        m_wholeFill->pin(cp.first);
    }
    for (const auto& cp : thinFill.copies)
        if (thinHeld[std::size_t(cp.first)]) {
            m_wholeFill->copied(cp.first, cp.second);
            m_wholeFill->pin(cp.first);
        }
    for (const auto& f : line.fades)
        if (!thinHeld[std::size_t(f.target)])
            m_wholeFill->fadeKeepingGrain(f.target, f.other, f.weight);
    for (const auto& f : line.groundFades)
        if (!thinHeld[std::size_t(f.target)])
            m_wholeFill->fadeGround(f.target, f.ends[0], f.ends[1], f.weight);
    if (!thinFill.copies.empty()) {
        for (std::size_t i = 0; i < thinFill.copies.size(); ++i) {
            const int t = thinFill.copies[i].first;
            if (!thinHeld[std::size_t(t)] || thinFill.places[i].held <= 0)
                continue;
            ThinTone tone{t, thinFill.places[i], {}};
            for (int k = 0; k < 3; ++k)
                tone.colour[k] = thinCells[std::size_t(t) * 3 + k];
            m_thinTones.push_back(tone);
        }
        m_thinCells = std::move(thinHeld);
    }
    m_lineAngle = line.angle;
    m_guideAtRim = line.byGrain || !period.copies.empty();
    m_lineBent = line.found && line.bent;
    m_rimPeriodLaid = !period.copies.empty();
    m_lineFound = line.found || thinFill.lines > 0 || !period.copies.empty();
    // The fill the strip was laid into took the line's known parts as sources, as the settle may.
    for (int cell : line.kept)
        if (!layInto)
            m_wholeFill->keepFromSources(cell);
    for (int cell : thinFill.kept)
        m_wholeFill->keepFromSources(cell);
    Buffer<std::uint8_t> filled(std::size_t(size.width) * size.height * 3);
    tGetData(plane, all, filled.data(), size.width * 3, rgb8WorkFormat());
    m_wholeFill->settle(filled.data(), std::max(2, (m_R + G / 2) / G), kGuideRounds);
    m_clock.lap("settling");
    return true;
}

// The reduced fill of a hole a structure line's strip crosses: first the whole hole as if there
// were no line, then, with the strip laid, the cells within kBesideStrip of its sides again,
// matched against the strip and the fill around them. Laid before, the strip set the whole fill's
// course (the front ran along it and pieces landed where the photo has none); laid after alone,
// its sides met the fill in a straight seam. Both fills take each side of the line's structure
// from its own ground: grown from a rim where the far ground meets the hole, the first laid that
// ground on the near side as well.
bool PentimoreCoreRun::fillBesideStrip(const StripSides& s, PixelPlane& plane, DataChannel& strokes,
                                       RestoreContext& reduced, ProgressData& progress)
{
    const int cw = m_wholeFill->width(), ch = m_wholeFill->height();
    const std::size_t n = std::size_t(cw) * std::size_t(ch);
    const IRect all(0, 0, cw, ch);
    // The marks without the line: its strip a hole again, its known parts plain (unless a thin
    // structure holds them).
    const std::vector<std::uint8_t>& origin = m_wholeFill->marks();
    std::vector<std::uint8_t> bare = s.cellMarks;
    for (const auto& cp : s.line.copies)
        if (!s.thinHeld[std::size_t(cp.first)])
            bare[std::size_t(cp.first)] = s.marks.hole;
    for (int cell : s.line.kept)
        if (!s.thinHeld[std::size_t(cell)])
            bare[std::size_t(cell)] = origin[std::size_t(cell)];
    const LineSides sides(s.line.angle, s.line.offset, s.line.edgeLo, s.line.edgeHi, cw);
    std::vector<int> sources(n, -1);
    // Each side is filled from its own ground; the other side's holes count for nothing meanwhile.
    if (!fillSides(sides, bare, s.marks.blind, s.marks, strokes, reduced, progress, sources) || cancelled())
        return false;
    Buffer<std::uint8_t> filled(n * 3);
    tGetData(plane, all, filled.data(), cw * 3, rgb8WorkFormat());
    for (const auto& cp : s.line.copies)
        std::copy_n(&s.cells[std::size_t(cp.first) * 3], 3, &filled[std::size_t(cp.first) * 3]);
    const std::vector<std::uint8_t> again = besideStrip(s, bare, sides, sources);
    tSetData(plane, all, filled.data(), cw * 3, rgb8WorkFormat());
    // Each side's cells are filled again from that side's own ground.
    if (!fillSides(sides, again, s.marks.forbidden, s.marks, strokes, reduced, progress, sources))
        return false;
    // Each run's record starts anew: every cell keeps the source it was filled from last.
    for (std::size_t i = 0; i < n; ++i)
        m_wholeFill->copied(int(i), sources[i]);
    return true;
}

// The hole cells of marks filled side by side of a line's structure, each from its own side (the
// other side's holes marked other, then forbidden once filled); sources takes each cell's source.
bool PentimoreCoreRun::fillSides(const LineSides& sides, const std::vector<std::uint8_t>& marks, std::uint8_t other,
                                 const CoarseGuide::Marks& m, DataChannel& strokes, RestoreContext& reduced,
                                 ProgressData& progress, std::vector<int>& sources)
{
    const int cw = m_wholeFill->width(), ch = m_wholeFill->height();
    for (const int which : {-1, 1}) {
        const std::uint8_t rest = which < 0 ? other : m.forbidden;
        const std::vector<std::uint8_t> one = sides.oneSide(marks, which, m.hole, m.forbidden, rest);
        if (one.empty())
            continue;
        setData(strokes, IRect(0, 0, cw, ch), one.data(), unsigned(cw));
        if (!PentimoreCoreRun(reduced, m_hole, IRect(0, 0, cw, ch), &progress, m_wholeFill.get()).run())
            return false;
        for (std::size_t i = 0; i < one.size(); ++i)
            if (one[i] == m.hole)
                sources[i] = m_wholeFill->sourceOf(int(i));
    }
    return true;
}

// The marks of the fill beside the strip: the strip laid, the hole cells within kBesideStrip of
// its sides a hole again, and so are those that took the ground across the structure; the rest of
// the first fill known but no source (a copy of copies).
std::vector<std::uint8_t> PentimoreCoreRun::besideStrip(const StripSides& s, const std::vector<std::uint8_t>& bare,
                                                       const LineSides& sides, const std::vector<int>& sources) const
{
    const int cw = m_wholeFill->width(), ch = m_wholeFill->height();
    const double c = std::cos(s.line.angle), sn = std::sin(s.line.angle);
    std::vector<std::uint8_t> again = s.cellMarks;
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            const std::size_t i = std::size_t(y) * cw + x;
            if (bare[i] != s.marks.hole || s.cellMarks[i] != s.marks.hole)
                continue;
            const double d = x * c + y * sn - s.line.offset;
            const bool beside = d >= s.line.lo - kBesideStrip && d <= s.line.hi + kBesideStrip;
            again[i] = beside || sides.crossed(int(i), sources, bare, s.marks.hole) ? s.marks.hole : s.marks.forbidden;
        }
    return again;
}

// The rim's copies a period away are pinned; their full-resolution targets start the period
// measured on the pixels away, which need not be a whole number of cells.
void PentimoreCoreRun::layRimPeriod(const RimPeriodFill& period, int G)
{
    if (period.copies.empty())
        return;
    const std::uint8_t* known = m_cut.labels().data();
    const int fx = period.periodX ? refinePeriod(m_w, m_h, m_image.data(), known, true, G * period.periodX, G) : 0;
    const int fy = period.periodY ? refinePeriod(m_w, m_h, m_image.data(), known, false, G * period.periodY, G) : 0;
    qCDebug(lcRestore, "PentimoreCore(): rim period at full resolution %d x %d", fx, fy);
    for (std::size_t i = 0; i < period.copies.size(); ++i) {
        const auto& cp = period.copies[i];
        const auto& s = period.shifts[i];
        m_wholeFill->copied(cp.first, cp.second);
        m_wholeFill->pin(cp.first);
        m_wholeFill->shiftExactly(cp.first, s.first ? s.first / period.periodX * fx : 0,
                                  s.second ? s.second / period.periodY * fy : 0);
    }
}

// Which end of the structure line each rebuilt pixel's ground came from (0, 1; -1: none): the side
// along the line most of the sources about it lie on. A pixel's own source alone would tell the
// slivers a paste leaves apart from the ground around them, and fade them the other way.
std::vector<std::int8_t> PentimoreCoreRun::groundSides() const
{
    const double c = std::cos(m_lineAngle), s = std::sin(m_lineAngle);
    const std::int32_t* source = m_sources.data();
    // Summed table of the sources' sides (+1 beyond end 1, -1 beyond end 0).
    const std::size_t tw = std::size_t(m_w) + 1;
    std::vector<std::int32_t> table(tw * (std::size_t(m_h) + 1), 0);
    // Integer sums: each row's own first, on the pool, then down the columns in stretches.
    forClaimedPieces(0, unsigned(m_h), rowsPerPiece(), [&](unsigned from, unsigned to) {
        for (int y = int(from); y < int(to); ++y) {
            std::int32_t row = 0;
            std::int32_t* out = table.data() + (std::size_t(y) + 1) * tw + 1;
            for (int x = 0; x < m_w; ++x) {
                const std::int32_t src = source[std::size_t(y) * m_w + x];
                if (src >= 0) {
                    const double dt = -(src % m_w - x) * s + (src / m_w - y) * c;
                    row += dt < 0 ? -1 : dt > 0 ? 1 : 0;
                }
                out[x] = row;
            }
        }
    });
    constexpr unsigned kColumns = 256;
    forClaimedPieces(0, unsigned(tw), kColumns, [&](unsigned from, unsigned to) {
        for (std::size_t y = 2; y <= std::size_t(m_h); ++y)
            for (std::size_t x = from; x < to; ++x)
                table[y * tw + x] += table[(y - 1) * tw + x];
    });
    std::vector<std::int8_t> sides(std::size_t(m_w) * m_h, -1);
    const int r = kGroundSideRadius;
    forClaimedPieces(0, unsigned(m_h), rowsPerPiece(), [&](unsigned from, unsigned to) {
        for (int y = int(from); y < int(to); ++y)
            for (int x = 0; x < m_w; ++x) {
                if (source[std::size_t(y) * m_w + x] < 0)
                    continue;
                const std::size_t x0 = std::size_t(std::max(0, x - r)), x1 = std::size_t(std::min(m_w, x + r + 1));
                const std::size_t y0 = std::size_t(std::max(0, y - r)), y1 = std::size_t(std::min(m_h, y + r + 1));
                const std::int32_t sum =
                    table[y1 * tw + x1] - table[y0 * tw + x1] - table[y1 * tw + x0] + table[y0 * tw + x0];
                sides[std::size_t(y) * m_w + x] = std::int8_t(sum < 0 ? 0 : sum > 0 ? 1 : -1);
            }
    });
    return sides;
}

// The bounding box of the pixels with a side (empty when none has one).
HoleBox PentimoreCoreRun::sidedBounds(const std::vector<std::int8_t>& sides) const
{
    std::vector<int> rowMin(std::size_t(m_h), m_w), rowMax(std::size_t(m_h), -1);
    forClaimedPieces(0, unsigned(m_h), rowsPerPiece(), [&](unsigned from, unsigned to) {
        for (unsigned y = from; y < to; ++y)
            for (int x = 0; x < m_w; ++x)
                if (sides[std::size_t(y) * m_w + x] >= 0) {
                    rowMin[y] = std::min(rowMin[y], x);
                    rowMax[y] = x;
                }
    });
    HoleBox b{m_w, -1, m_h, -1};
    for (int y = 0; y < m_h; ++y)
        if (rowMax[std::size_t(y)] >= 0) {
            b.xMin = std::min(b.xMin, rowMin[std::size_t(y)]);
            b.xMax = std::max(b.xMax, rowMax[std::size_t(y)]);
            b.yMin = std::min(b.yMin, y);
            b.yMax = y;
        }
    return b;
}

// How much of the ground's fade each pixel takes: 1 beside pixels whose ground came from the
// other end, falling off to 0 at kGroundSeam from them (chamfer distance). Every pixel with a
// side, seeds included, lies in their bounding box, and the chamfer distance between two pixels
// runs within the box they span: the distances are found over that box alone, both ends' side by
// side.
std::vector<float> PentimoreCoreRun::groundShares(const std::vector<std::int8_t>& sides) const
{
    const std::size_t n = std::size_t(m_w) * m_h;
    std::vector<float> share(n, 0.f);
    const HoleBox b = sidedBounds(sides);
    if (b.isEmpty())
        return share;
    const int x0 = b.xMin, y0 = b.yMin, bw = b.xMax - b.xMin + 1, bh = b.yMax - b.yMin + 1;
    const auto sideAt = [&](int u, int v) { return sides[std::size_t(y0 + v) * m_w + std::size_t(x0 + u)]; };
    std::vector<std::uint32_t> dist[2];
    JobsPool::parallelFor(0, 2, [&](unsigned from, unsigned to) {
        for (unsigned e = from; e < to; ++e) {
            std::vector<std::uint8_t> seeds(std::size_t(bw) * bh);
            for (int v = 0; v < bh; ++v)
                for (int u = 0; u < bw; ++u)
                    seeds[std::size_t(v) * bw + u] = sideAt(u, v) == int(e);
            dist[e] = chamferDistances(seeds, bw, bh, false);
        }
    });
    const float reach = kGroundSeam * float(kChamferStep);
    forClaimedPieces(0, unsigned(bh), rowsPerPiece(), [&](unsigned from, unsigned to) {
        for (unsigned v = from; v < to; ++v)
            for (int u = 0; u < bw; ++u) {
                const int side = sideAt(u, int(v));
                if (side >= 0)
                    share[std::size_t(y0 + int(v)) * m_w + std::size_t(x0 + u)] =
                        std::max(0.f, 1.f - float(dist[1 - side][std::size_t(v) * bw + u]) / reach);
            }
    });
    return share;
}

// The cells of the reduced fill that this paste rebuilt, each with the cell it was copied from.
void PentimoreCoreRun::recordCopies(const IRect& square, int x, int y, int sx, int sy)
{
    const std::uint8_t* labels = m_cut.labels().data();
    const int planeW = m_record->width();
    for (int v = square.top; v < square.bottom; ++v)
        for (int u = square.left; u < square.right; ++u) {
            if (m_squareLabels[std::size_t(v - square.top) * square.width() + (u - square.left)] ||
                !labels[std::size_t(v) * m_w + u])
                continue;
            // As the paste read it: offsets past the field repeat its edge.
            const int fx = std::clamp(u - x, std::max(-m_R, -sx), std::min(m_w - sx - 1, m_R)) + sx;
            const int fy = std::clamp(v - y, std::max(-m_R, -sy), std::min(m_h - sy - 1, m_R)) + sy;
            m_record->copied((m_act.top + v) * planeW + m_act.left + u, (m_act.top + fy) * planeW + m_act.left + fx);
            // Only the picture's own cells serve as sources: a copy of the fill just made drags the
            // rim inward, and its offsets, a cell or two long, would make the targets copy their
            // own fill at full resolution.
            m_forbidden[std::size_t(v) * m_w + u] = 1;
        }
}

void PentimoreCoreRun::keepSquareLabels(const IRect& square)
{
    m_squareLabels.resize(std::size_t(std::max(0, square.width())) * std::size_t(std::max(0, square.height())));
    const std::uint8_t* labels = m_cut.labels().data();
    for (int y = square.top; y < square.bottom; ++y)
        std::memcpy(m_squareLabels.data() + std::size_t(y - square.top) * square.width(),
                    labels + std::size_t(y) * m_w + square.left, std::size_t(square.width()));
}

// The pixels a paste filled take the confidence of their target; pixels known before keep theirs.
void PentimoreCoreRun::handOnConfidence(const IRect& square, float confidence)
{
    const std::uint8_t* labels = m_cut.labels().data();
    for (int y = square.top; y < square.bottom; ++y)
        for (int x = square.left; x < square.right; ++x)
            if (!m_squareLabels[std::size_t(y - square.top) * square.width() + (x - square.left)] &&
                labels[std::size_t(y) * m_w + x])
                m_weight[std::size_t(y - m_weightRect.top) * m_weightRect.width() + (x - m_weightRect.left)] =
                    confidence;
}

// Deep holes only: a thin one fills from both sides at once, and its sources lie beside the
// rim, as sharp as the ground there. Not on a reduced fill, whose copies only lay out the hole.
// It reads only what prepare() made, which nothing changes before the full fill starts.
PentimoreCoreRun::Grains PentimoreCoreRun::makeGrain(bool beside) const
{
    Grains g;
    if (m_record || m_thin || m_box.isEmpty())
        return g;
    const auto build = [this](GrainStrength& one) {
        one.build(m_image.data(), m_grey, m_content.data(), m_w, m_h, m_R, m_box.xMin, m_box.xMax, m_box.yMin,
                  m_box.yMax, kGrainWeight, [this](int x, int y) { return isHole(x, y); });
    };
    // Each kind solves its own membrane over the box: beside the reduced fill the two solves run
    // side by side, or the second one outlasts the reduced fill and the full fill waits for it.
    std::future<void> fine;
    if (beside) {
        try {
            fine = std::async(std::launch::async, [this, &build, &g] {
                JobsPool::InlineUntil inlineLoops(m_grainPooled);
                build(g.fine);
            });
        } catch (const std::system_error&) {
        }
    }
    build(g.contrast);
    if (fine.valid())
        fine.get();
    else
        build(g.fine);
    return g;
}

// A thin structure's strip copies a stretch of its smooth colour, which the ground's expected
// grain would rate as too soft: its targets get no grain term.
void PentimoreCoreRun::takeGrain(std::future<Grains>& made)
{
    // Nothing else runs on the pool now: what is left of the solves takes it.
    m_grainPooled.store(true, std::memory_order_release);
    Grains g = made.valid() ? made.get() : makeGrain(false);
    m_grain = std::move(g.contrast);
    m_fineGrain = std::move(g.fine);
    for (GrainStrength* one : {&m_grain, &m_fineGrain})
        if (!one->empty() && !m_thinCells.empty())
            one->dropWhere([this](int x, int y) { return onThinLine(x, y); });
    if (!m_grain.empty())
        m_grain.alsoRate(m_fineGrain.term());
    m_lean.clear();
    if (!m_record && !m_thin && !m_box.isEmpty())
        m_lean.build(m_image.data(), m_grey, m_content.data(), m_w, m_h, m_R, m_box.xMin, m_box.xMax, m_box.yMin,
                     m_box.yMax, kLeanWeight, [this](int x, int y) { return isHole(x, y); });
    // The order along the stripes needs the expected directions, made only now: the priorities
    // are rated again with it. It serves a rim striped all round only: on photos' object holes
    // whose rim is striped in part, it moved fills either way (-1.4 to +1.2 dB, drops of water
    // repeated where one stripe was run on into the ground).
    std::vector<std::uint8_t>().swap(m_rebuilt);
    if (m_lean.turnsAllRound() && !m_box.isEmpty()) {
        m_rebuilt.assign(std::size_t(m_w) * std::size_t(m_h), 0);
        updatePriorities(fillField(), 1.0f, m_box.xMin, m_box.xMax, m_box.yMin, m_box.yMax, kPriorityRadius);
    }
}

// The pixels a paste filled carry the contrast of their sources.
void PentimoreCoreRun::carryGrain(const IRect& square, int x, int y, int sx, int sy)
{
    if (m_grain.empty() && m_lean.empty())
        return;
    const std::uint8_t* labels = m_cut.labels().data();
    const int sk0 = std::max(-m_R, -sx), sk1 = std::min(m_w - sx - 1, m_R);
    const int si0 = std::max(-m_R, -sy), si1 = std::min(m_h - sy - 1, m_R);
    for (int v = square.top; v < square.bottom; ++v)
        for (int u = square.left; u < square.right; ++u)
            if (!m_squareLabels[std::size_t(v - square.top) * square.width() + (u - square.left)] &&
                labels[std::size_t(v) * m_w + u])
            {
                const int fu = sx + std::clamp(u - x, sk0, sk1), fv = sy + std::clamp(v - y, si0, si1);
                for (GrainStrength* one : {&m_grain, &m_fineGrain})
                    if (!one->empty())
                        one->copy(u, v, fu, fv);
                if (!m_lean.empty())
                    m_lean.copy(u, v, fu, fv);
                if (!m_rebuilt.empty())
                    m_rebuilt[std::size_t(v) * m_w + u] = 1;
            }
}

int PentimoreCoreRun::depthAt(int x, int y) const
{
    const int ax = x + m_ox, ay = y + m_oy;
    if (m_areaBox.isEmpty() || ax < m_areaBox.xMin || ax > m_areaBox.xMax || ay < m_areaBox.yMin || ay > m_areaBox.yMax)
        return 0;
    const int bw = m_areaBox.xMax - m_areaBox.xMin + 1;
    return m_areaDepth[std::size_t(ay - m_areaBox.yMin) * bw + (ax - m_areaBox.xMin)];
}

// Never beyond the search window: the active area is sized by it.
int PentimoreCoreRun::thinNearbyRadius(int x, int y) const
{
    if (!m_reachPastEdge)
        return m_nearby;
    return std::min({kThinNearbyMost, m_params.sRegion, kThinNearbyRadius + depthAt(x, y)});
}

bool PentimoreCoreRun::isHole(int x, int y) const
{
    return depthAt(x, y) > 0;
}

// The pixels of row y, columns x0 to x0 + n - 1, that go back to the plane: every rebuilt hole
// pixel, and a pixel a seam pasted over only where its colour differs from the one the plane
// holds (stored, the plane's row in the work format). Writing an equal work colour back would
// round a deeper plane's samples to 8 bits where the fill changed nothing.
void PentimoreCoreRun::pastedMaskRow(int y, int x0, int n, const std::uint8_t* stored, std::uint8_t* mask) const
{
    const std::uint8_t* label = m_cut.labels().data() + std::size_t(y) * m_w;
    const std::uint8_t* image = m_image.data() + std::size_t(y) * m_w * 3;
    for (int x = x0; x < x0 + n; ++x) {
        const std::uint8_t* own = stored + std::size_t(x - x0) * 3;
        const std::uint8_t* now = image + std::size_t(x) * 3;
        mask[x] = label[x] == GridGraphCut::Labels::kKnown &&
                          (isHole(x, y) || own[0] != now[0] || own[1] != now[1] || own[2] != now[2])
                      ? 1
                      : 0;
    }
}

// A deep hole's fronts meet in borders along the squares' sides where their grounds differ in
// tone; the blend keeps such a step as an edge the fill laid. Evened out first, it sees the new
// pieces' sources. A moved pixel takes its source's colour as it is: with levelling its piece's
// copies are scaled, and it would stand out of them. The usable map it reads is the blend's.
void PentimoreCoreRun::straightenSteps(PendingBlend& pending)
{
    if (!m_blend || !m_wholeFill || m_record || m_params.levinten)
        return;
    pending.usable.resize(m_content.size());
    markUsable(pending.usable.data());
    StraightSeams steps(kStepSigma * float(m_R), kStepTone);
    const int moved = steps.straighten({m_w, m_h, m_image.data(), m_sources.data(), pending.usable.data()});
    qCDebug(lcRestore, "PentimoreCore(): %d px moved off square steps", moved);
    m_clock.lap("square steps");
}

// Protected pixels and other runs' areas are no part of the picture the fill joins: the blend
// neither reads them nor lets them pull the fill's tone (a red protected block beside the hole
// would bleed into it).
void PentimoreCoreRun::makeBlend(PendingBlend& pending) const
{
    if (pending.usable.size() != m_content.size()) {
        pending.usable.resize(m_content.size());
        markUsable(pending.usable.data());
    }
    pending.blend = std::make_unique<SeamBlend>(m_w, m_h, m_sources.data(), pending.usable.data());
}

// 1 where sourceUsable() holds, over the whole plane.
void PentimoreCoreRun::markUsable(std::uint8_t* usable) const
{
    forClaimedPieces(0, unsigned(m_h), rowsPerPiece(), [&](unsigned from, unsigned to) {
        for (std::size_t i = std::size_t(from) * m_w; i < std::size_t(to) * m_w; ++i)
            usable[i] = m_content[i] && m_forbidden[i] != 1 ? 1 : 0;
    });
}

// A deep hole's fill is faded along its structure line first, which changes pixels only: its
// blend's pieces and their levels are made meanwhile on a thread of their own. Only a lone blob's
// levels: made ahead, several blobs' would be held at once, where the blend holds one at a time,
// and a run that would have finished could run out of memory.
void PentimoreCoreRun::startBlend(PendingBlend& pending) const
{
    if (!m_blend || !m_wholeFill || parallelChunkLimit < 2 || JobsPool::runsInline())
        return;
    try {
        pending.made = std::async(std::launch::async, [this, &pending] {
            makeBlend(pending);
            if (pending.blend->blobCount() == 1)
                pending.blend->prepareLevels(3);
        });
    } catch (const std::system_error&) {
    }
}

// A cancelled blend leaves the fill as it was, and the run reports the cancel.
bool PentimoreCoreRun::blendSeams(PendingBlend& pending)
{
    if (pending.made.valid())
        pending.made.get();
    if (cancelled())
        return false;
    if (!m_blend)
        return true;
    if (!pending.blend)
        makeBlend(pending);
    return pending.blend->blend(m_image.data(), 3, 3, [this] { return cancelled(); });
}

// A large blend's pieces and levels take tens of milliseconds to hand back: on a thread of their
// own while the result is written back.
std::future<void> PentimoreCoreRun::releaseBlend(PendingBlend& pending)
{
    if (!pending.blend || parallelChunkLimit < 2 || JobsPool::runsInline())
        return {};
    std::unique_ptr<SeamBlend> blend = std::move(pending.blend);
    try {
        return std::async(std::launch::async, [b = std::move(blend)]() mutable { b.reset(); });
    } catch (const std::system_error&) {
        return {}; // freed here, with the lambda that holds it
    }
}

void PentimoreCoreRun::commitResult()
{
    if (m_filter.dirtyTiles.isEmpty() || m_guide.isEmpty())
        return;
    // Rebuilt pixels lie in the hole box, and pixels seams pasted over within a patch radius of
    // it; the rest of the pasted squares' 64-aligned bounds keeps its stroke values and samples.
    const IRect guide(m_act.left + m_guide.xMin, m_act.top + m_guide.yMin, m_act.left + m_guide.xMax + 1,
                      m_act.top + m_guide.yMax + 1);
    const IRect dirty = m_filter.dirtyTiles.boundingRect().intersected(m_act);
    const IRect b = dirty.intersected(guide);
    if (b.isEmpty())
        return;
    const int gw = m_guide.xMax - m_guide.xMin + 1;
    const int lx0 = b.left - m_act.left, ly0 = b.top - m_act.top;
    // A known label is a pixel that has been pasted: a hole pixel rebuilt or one a seam crossed.
    const std::uint8_t* labels = m_cut.labels().data();
    forClaimedPieces(unsigned(ly0), unsigned(ly0 + b.height()), rowsPerPiece(), [&](unsigned from, unsigned to) {
        for (int y = int(from); y < int(to); ++y) {
            const std::uint8_t* label = labels + std::size_t(y) * m_w;
            std::uint8_t* stroke = m_holeStrokes.data() + std::size_t(y - m_guide.yMin) * gw + (lx0 - m_guide.xMin);
            for (int i = 0; i < b.width(); ++i)
                if (label[lx0 + i] == GridGraphCut::Labels::kKnown && stroke[i] == m_hole)
                    stroke[i] = kStrokeUnmarked;
        }
    });
    setData(*m_filter.strokeMap, b,
            m_holeStrokes.data() + std::size_t(ly0 - m_guide.yMin) * gw + (lx0 - m_guide.xMin), unsigned(gw));
    // The image goes back a band of rows at a time, each with the mask of its pasted pixels.
    const IRect p = dirty.intersected(IRect(guide.left - m_R, guide.top - m_R, guide.right + m_R, guide.bottom + m_R));
    const int px0 = p.left - m_act.left, py0 = p.top - m_act.top;
    constexpr int kBand = 64;
    Buffer<std::uint8_t> mask(std::size_t(m_w) * std::size_t(std::min(kBand, p.height())));
    Buffer<std::uint8_t> stored(std::size_t(p.width()) * std::size_t(std::min(kBand, p.height())) * 3);
    for (int y0 = py0; y0 < py0 + p.height(); y0 += kBand) {
        const int y1 = std::min(py0 + p.height(), y0 + kBand);
        m_transfer.read(*m_filter.snapshot, IRect(p.left, m_act.top + y0, p.right, m_act.top + y1), stored.data());
        // Each row's mask on its own: rows on the job pool.
        forClaimedPieces(unsigned(y0), unsigned(y1), 8, [&](unsigned from, unsigned to) {
            for (int y = int(from); y < int(to); ++y)
                pastedMaskRow(y, px0, p.width(), stored.data() + std::size_t(y - y0) * p.width() * 3,
                              mask.data() + std::size_t(y - y0) * m_w);
        });
        const IRect band(m_act.left, m_act.top + y0, m_act.right, m_act.top + y1);
        m_transfer.writeMasked(*m_filter.snapshot, band, m_image.data() + std::size_t(y0) * m_w * 3, mask.data(),
                               IRect(p.left, band.top, p.right, band.bottom));
    }
}

} // namespace

namespace {

// How far about the hole's box the ground is read for flat paint.
constexpr int kFlatPaintMargin = 24;
// Rounds of filling the floating pieces anew: a piece's own fill may leave a smaller one.
constexpr int kFloatingRounds = 2;

// The hole of a run and the ground about it, as the run starts.
struct HoleGround
{
    IRect rect;                       // the hole's box grown by kFlatPaintMargin, within the plane
    std::vector<std::uint8_t> hole;   // 1 = to rebuild, over rect
    bool flatPaint = false;
};

// The hole and the known pixels (unmarked) over g.rect, one byte a pixel.
std::vector<std::uint8_t> readHoleMarks(const RestoreContext& filter, std::uint8_t holeValue, HoleGround& g)
{
    const int w = g.rect.width(), h = g.rect.height();
    std::vector<std::uint8_t> known(std::size_t(w) * std::size_t(h));
    getData(*filter.strokeMap, g.rect, known.data(), unsigned(w));
    g.hole.assign(known.size(), 0);
    for (std::size_t i = 0; i < known.size(); ++i) {
        g.hole[i] = known[i] == holeValue ? 1 : 0;
        known[i] = known[i] == kStrokeUnmarked ? 1 : 0;
    }
    return known;
}

HoleGround readHoleGround(const RestoreContext& filter, std::uint8_t holeValue, const IRect& workRect)
{
    HoleGround g;
    if (!filter.snapshot || !filter.strokeMap || filter.strokeMap->size() != filter.snapshot->size())
        return g;
    const IRect r = workRect.intersected(filter.snapshot->rect());
    if (r.isEmpty())
        return g;
    ValueBoundsScanner scanner(*filter.strokeMap, r, holeValue);
    scanner.scan(r);
    const IRect holeRect = scanner.result();
    if (holeRect.isEmpty())
        return g;
    g.rect = IRect(holeRect.left - kFlatPaintMargin, holeRect.top - kFlatPaintMargin,
                   holeRect.right + kFlatPaintMargin, holeRect.bottom + kFlatPaintMargin)
                 .intersected(r);
    const int w = g.rect.width(), h = g.rect.height();
    const std::vector<std::uint8_t> known = readHoleMarks(filter, holeValue, g);
    std::vector<std::uint8_t> rgb(g.hole.size() * 3);
    tGetData(*filter.snapshot, g.rect, rgb.data(), unsigned(w * 3), rgb8WorkFormat());
    const HoleBox inner{holeRect.left - g.rect.left, holeRect.right - 1 - g.rect.left, holeRect.top - g.rect.top,
                        holeRect.bottom - 1 - g.rect.top};
    const PaintSteps steps = FlatPaint::steps(rgb.data(), false, known.data(), w, h, inner, kFlatPaintMargin);
    g.flatPaint = FlatPaint::isFlat(steps);
    qCDebug(lcRestore, "PentimoreCore(): steps about the hole %lld, hard %lld, soft %lld: %s", steps.pixels, steps.hard,
            steps.soft, g.flatPaint ? "flat paint" : "photo");
    return g;
}

// One run over the pieces marked as the hole; false when it failed or ran out of memory.
bool refillPieces(RestoreContext& filter, std::uint8_t holeValue, const IRect& workRect, ProgressData* progress)
{
    try {
        PentimoreCoreRun again(filter, holeValue, workRect, progress);
        return again.run();
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// On flat paint, the pieces of outline a fill laid where its fronts met join nothing beyond the
// hole: they are marked again and filled anew from what lies about them.
bool fillFloatingPieces(RestoreContext& filter, std::uint8_t holeValue, const IRect& workRect, const HoleGround& g,
                        ProgressData* progress)
{
    const int w = g.rect.width(), h = g.rect.height();
    for (int round = 0; round < kFloatingRounds; ++round) {
        std::vector<std::uint8_t> rgb(g.hole.size() * 3), pieces;
        tGetData(*filter.snapshot, g.rect, rgb.data(), unsigned(w * 3), rgb8WorkFormat());
        const long long marked = FloatingPieces::find(rgb.data(), false, g.hole.data(), w, h, pieces);
        qCDebug(lcRestore, "PentimoreCore(): floating pieces round %d: %lld pixels", round, marked);
        if (marked == 0)
            return true;
        std::vector<std::uint8_t> before(g.hole.size());
        getData(*filter.strokeMap, g.rect, before.data(), unsigned(w));
        std::vector<std::uint8_t> marks = before;
        for (std::size_t i = 0; i < marks.size(); ++i)
            if (pieces[i])
                marks[i] = holeValue;
        // A run reports only the tiles it wrote; the caller copies back all the fills wrote.
        const RectRegion written = filter.dirtyTiles;
        const QString error = filter.errorText;
        setData(*filter.strokeMap, g.rect, marks.data(), unsigned(w));
        if (!refillPieces(filter, holeValue, workRect, progress)) {
            // The first fill stands, whole; its pixels are not left marked as a hole.
            filter.dirtyTiles.unite(written);
            setData(*filter.strokeMap, g.rect, before.data(), unsigned(w));
            if ((progress ? progress : &filter.progress())->IsCanceled())
                return false;
            filter.errorText = error;
            return true;
        }
        filter.dirtyTiles.unite(written);
    }
    return true;
}

bool restoreHoles(RestoreContext& filter, std::uint8_t holeValue, const IRect& workRect, ProgressData* progress)
{
    // Beside sessions that keep every core busy the pool's threads only wait on each other.
    std::optional<JobsPool::InlineScope> inTurn;
    if (CoresAtHand::crowded())
        inTurn.emplace();
    // Without the memory to look for them the pieces stay: the fill itself is whole.
    HoleGround ground;
    try {
        ground = readHoleGround(filter, holeValue, workRect);
    } catch (const std::bad_alloc&) {
        ground = HoleGround();
    }
    PentimoreCoreRun run(filter, holeValue, workRect, progress);
    if (!run.run())
        return false;
    if (!ground.flatPaint || run.laidRimPeriod())
        return true;
    try {
        return fillFloatingPieces(filter, holeValue, workRect, ground, progress);
    } catch (const std::bad_alloc&) {
        return true;
    }
}

} // namespace

// The set-up and the write-back lie outside the run's own catch.
bool PentimoreCore(RestoreContext& filter, std::uint8_t holeValue, const IRect& workRect, ProgressData* progress)
{
    return failCleanlyWithoutMemory(filter, [&] { return restoreHoles(filter, holeValue, workRect, progress); });
}

int PentimoreCoreReach(const RestoreContext& filter)
{
    if (!filter.snapshot)
        return 0;
    const PentimoreCoreParams params = filter.params.sanitized();
    return params.patchSize * coarseFactor(filter.coarsening, *filter.snapshot) + 2 * params.sRegion;
}

int PentimoreCoreSeamReach(const RestoreContext& filter)
{
    if (!filter.snapshot)
        return 0;
    // A paste changes unmarked pixels within its square's radius: the setting's at full resolution
    // on thin holes, the grown patch size on the reduced search's scale on deep ones (the ring a
    // cut may take back holds hole pixels only).
    const int P = filter.params.sanitized().patchSize;
    return std::max(P, kMaxGrownPatchSize) * coarseFactor(filter.coarsening, *filter.snapshot);
}

} // namespace Filters
} // namespace Document
} // namespace Orvex
