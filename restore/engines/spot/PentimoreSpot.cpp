#include "restore/engines/spot/PentimoreSpot.h"
#include "restore/engines/spot/detail/FiniteStandIns.h"
#include "restore/shared/NoMemoryRollback.h"

#include "foundation/JobsPool.h"
#include "foundation/ProgressData.h"
#include "restore/shared/RestoreContext.h"
#include "restore/shared/RestoreLog.h"
#include "restore/shared/RestoreTexts.h"
#include "restore/shared/RetouchToolOptions.h"
#include "storage/PixelPlane.h"
#include "storage/PlaneTransfer.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace Orvex {
namespace Document {
namespace Filters {

using namespace DataStorage;

namespace {

constexpr int kSweeps = 251;
constexpr float kMaxPixelCost = 65025.0f; // 255^2 for each channel
// A spot is mild while each channel's mean over the disc lies within this many standard
// deviations of the band around it, or within this step (of full scale) when the band is flat.
constexpr double kMildSpread = 3.0;
constexpr double kMildStep = 0.08;
// At most this many pixels of the disc and of the band are compared colour by colour, and a spot
// with more than this share of its pixels unlike every colour of the band is no longer mild.
constexpr std::size_t kColourSamples = 1024;
constexpr double kUnlikeShare = 0.25;
// At most this many of the defect's colours are kept to tell its pixels elsewhere.
constexpr std::size_t kDefectSamples = 128;
// A colour of at least this share of the disc's pixels (within kMildStep of one another) that
// less than kForeignShare of the band holds, and less than that part of its share of the disc,
// is foreign to the surroundings.
constexpr double kSolidShare = 0.1;
constexpr double kForeignShare = 0.5;
// A band that is itself defect (a spot wider than the disc, touching spots) holds the defect's
// colour much as the disc does: a colour of at least kForeignShare of the disc that less than
// this share of the rest of the read square holds is foreign all the same.
constexpr double kRareShare = 0.12;
// A colour of the disc that the rest of the read square holds at this part of its share of the
// disc or more belongs to the picture, not to the defect.
constexpr double kPictureShare = 0.5;
// Band colours within this step of one kept are left out of the search for a pixel's nearest.
constexpr double kForeignStep = 0.02;
// The healing goes on past kSweeps until its estimated remaining error is below this (full scale),
// at most kMaxExtraSweeps more.
constexpr double kHealTolerance = 0.25 / 255.0;
constexpr int kMaxExtraSweeps = 4000;
// In the rating of a defect's source: the weight of the plain squared differences around the spot
// beside what the healing leaves of them, and of the differences of the steps there.
constexpr float kOffsetWeight = 0.3f;
constexpr float kStepWeight = 0.5f;
// A source may hold this much more detail (gradient energy) than the band around the spot.
constexpr double kDetailTolerance = 2.0;
// A source of a part cut by the image's edge should hold at least this share of the band's detail.
constexpr double kDetailFloor = 0.5;
// A defect's clean source pays this weight on the squared tone steps inside its rim that lie off
// those of the kToneReferences best rated clean sources.
constexpr float kToneWeight = 2.0f;
constexpr std::size_t kToneReferences = 8;
// A defect of at least kPlainRadius, where the references' rings leave over kPlainStructure times
// what the band's own detail would, is told little by its thin ring of what lies deep inside: the
// references may all share a blob or a shadow that the spot lacks. There a source also pays
// kToneWeight on its tone steps as they stand (against a plain inside, which the healing's membrane
// alone would give).
constexpr int kPlainRadius = 36;
constexpr double kPlainStructure = 6.0;
// Where the references' rings leave more than kStructureFloor times what the band's own detail
// (noise, fine texture) would leave, something crosses the spot that they do not continue: a source
// whose ring leaves under kStructureRing of theirs has the charges on its inside scaled by the
// square of that share.
constexpr double kStructureRing = 0.5;
constexpr double kStructureFloor = 4.0;
// A defect's source is then the one of the kConsensusSources best rated clean sources, each at
// least kConsensusSpacing r from those before it, whose healing lies nearest the median of theirs
// (its squared distance, per pixel of the ring, added to its rating).
constexpr std::size_t kConsensusSources = 8;
constexpr double kConsensusSpacing = 0.5;
// A defect of at least this radius that a straight edge crosses also takes sources on the line
// through it along the edge: the ring's strongest direction, when it holds at least kEdgeShare of
// the ring's gradient energy and its surroundings differ at most kStraightness as much shifted
// along the edge as across it.
constexpr int kEdgeLineRadius = 8;
constexpr double kEdgeShare = 0.5;
constexpr double kStraightness = 0.3;
// The chosen source then moves by up to kShiftReach pixels to the clean source whose ring the
// healing leaves least of, where that leaves over kShiftStructure times what the band's own detail
// would (an edge or a structure crossing the spot); by a pixel elsewhere.
constexpr int kShiftReach = 3;
constexpr double kShiftStructure = 8.0;

inline int roundHalfUp(float v) { return int(std::floor(v + 0.5f)); }

// The generator of the ring's jitter: one draw is 0..32767.
class SpotRandom
{
public:
    explicit SpotRandom(std::uint32_t seed) : m_state(seed) {}
    int draw()
    {
        m_state = m_state * 214013u + 2531011u;
        return int((m_state >> 16) & 0x7fffu);
    }

private:
    std::uint32_t m_state;
};

inline bool cancelledOn(ProgressData* progress) { return progress && progress->IsCanceled(); }

} // namespace

// Two pixels beyond the disc: farther out, structure that does not reach the spot (an edge
// nearby) outweighs how well the source joins the spot's own border.
int spotSurroundMargin(int) { return 2; }

namespace {

// Adds the squared differences of two pixels on the 0..255 scale, channel by channel.
inline void addPixelCost(float& sum, const float* c, const float* t, int ch)
{
    for (int k = 0; k < ch; ++k) {
        const float d = (c[k] - t[k]) * 255.0f;
        sum += d * d;
    }
}

// Squared differences to the right and lower neighbours, all channels (full scale).
inline double pixelDetail(const float* buffer, int x, int y, int W, int ch)
{
    const float* p = buffer + (std::size_t(y) * W + x) * ch;
    const float* right = p + ch;
    const float* below = p + std::size_t(W) * ch;
    double sum = 0.0;
    for (int k = 0; k < ch; ++k)
        sum += double(right[k] - p[k]) * (right[k] - p[k]) + double(below[k] - p[k]) * (below[k] - p[k]);
    return sum;
}

} // namespace

float spotSquareCost(const IPoint& q, const IPoint& a, int r, int W, int H, int ch, const float* buffer)
{
    float sum = 0.0f;
    const float outside = float(ch) * kMaxPixelCost;
    for (int dy = -r; dy <= r; ++dy) {
        const int qy = q.y + dy, ay = a.y + dy;
        for (int dx = -r; dx <= r; ++dx) {
            const int qx = q.x + dx, ax = a.x + dx;
            if (qx < 0 || qy < 0 || qx >= W || qy >= H || ax < 0 || ay < 0 || ax >= W || ay >= H) {
                sum += outside;
                continue;
            }
            addPixelCost(sum, buffer + (std::size_t(qy) * W + qx) * ch, buffer + (std::size_t(ay) * W + ax) * ch, ch);
        }
    }
    return sum;
}

namespace {

// Whether p lies within kMildStep of one of the colours (ch floats each) in every channel.
bool likeAny(const float* p, const std::vector<float>& colours, int ch)
{
    for (std::size_t j = 0; j + std::size_t(ch) <= colours.size(); j += std::size_t(ch)) {
        bool near = true;
        for (int k = 0; k < ch && near; ++k)
            near = std::abs(p[k] - colours[j + std::size_t(k)]) <= float(kMildStep);
        if (near)
            return true;
    }
    return false;
}

// At most `most` of the pixels, evenly spread, as colours of ch floats.
std::vector<float> sampleColours(const std::vector<const float*>& pixels, std::size_t most, int ch)
{
    std::vector<float> out;
    const std::size_t step = std::max<std::size_t>(1, pixels.size() / std::max<std::size_t>(1, most));
    for (std::size_t i = 0; i < pixels.size(); i += step)
        out.insert(out.end(), pixels[i], pixels[i] + ch);
    return out;
}

// The colours that each cover at least kSolidShare of the pixels: the first pixel not yet taken
// and all within kMildStep of it, over at most kColourSamples of them; each as ch floats and
// its share.
std::vector<float> solidColours(const std::vector<const float*>& pixels, int ch)
{
    const std::vector<float> samples = sampleColours(pixels, kColourSamples, ch);
    const std::size_t n = samples.size() / std::size_t(std::max(1, ch));
    std::vector<unsigned char> taken(n, 0);
    std::vector<float> out;
    for (std::size_t i = 0; i < n; ++i) {
        if (taken[i])
            continue;
        const float* seed = &samples[i * std::size_t(ch)];
        std::size_t count = 0;
        for (std::size_t j = i; j < n; ++j) {
            bool near = !taken[j];
            for (int k = 0; k < ch && near; ++k)
                near = std::abs(samples[j * std::size_t(ch) + std::size_t(k)] - seed[k]) <= float(kMildStep);
            if (near) {
                taken[j] = 1;
                ++count;
            }
        }
        if (double(count) >= kSolidShare * double(n)) {
            out.insert(out.end(), seed, seed + ch);
            out.push_back(float(double(count) / double(n)));
        }
    }
    return out;
}

// Pixels around a spot (and where they lie) beyond some distance.
struct RingPixels
{
    std::vector<const float*> at;
    std::vector<IPoint> where;
    std::vector<long long> d2;
};

std::size_t countLike(const std::vector<const float*>& pixels, const std::vector<float>& colour, int ch)
{
    std::size_t n = 0;
    for (const float* p : pixels)
        n += likeAny(p, colour, ch) ? 1 : 0;
    return n;
}

// The band moved outwards past the defect: the pixels beyond it of none of the foreign colours,
// from the nearest of them over the band's width.
RingPixels bandPastDefect(const RingPixels& beyond, const std::vector<float>& foreignColours, int width, int ch)
{
    std::vector<unsigned char> clean(beyond.at.size(), 0);
    long long nearest = -1;
    for (std::size_t i = 0; i < beyond.at.size(); ++i) {
        clean[i] = foreignColours.empty() || !likeAny(beyond.at[i], foreignColours, ch) ? 1 : 0;
        if (clean[i] && (nearest < 0 || beyond.d2[i] < nearest))
            nearest = beyond.d2[i];
    }
    RingPixels out;
    if (nearest < 0)
        return out;
    const double reach = std::sqrt(double(nearest)) + double(width);
    for (std::size_t i = 0; i < beyond.at.size(); ++i)
        if (clean[i] && double(beyond.d2[i]) <= reach * reach) {
            out.at.push_back(beyond.at[i]);
            out.where.push_back(beyond.where[i]);
        }
    return out;
}

// The share of the pixels (at most kColourSamples of them, evenly spread) within kMildStep of
// the colour.
double shareLike(const std::vector<const float*>& pixels, const std::vector<float>& colour, int ch)
{
    const std::size_t step = std::max<std::size_t>(1, pixels.size() / kColourSamples);
    std::size_t n = 0, like = 0;
    for (std::size_t i = 0; i < pixels.size(); i += step, ++n)
        like += likeAny(pixels[i], colour, ch) ? 1 : 0;
    return n ? double(like) / double(n) : 0.0;
}

// Of the disc's colours that the band lacks, those of the defect: colours of under kSolidShare
// of the disc (a few odd pixels of the picture at the disc's rim) and colours that the rest of the
// read square holds at kPictureShare of their share of the disc or more (a texture, a highlight
// the band happens to miss) are the picture's. Left in, every source of that texture would count
// as defect and a sound healing that shows it would be refused.
std::vector<float> defectOnly(const std::vector<float>& unlike, const std::vector<const float*>& disc,
                              const std::vector<const float*>& rest, int ch)
{
    std::vector<float> out;
    for (std::size_t j = 0; j + std::size_t(ch) <= unlike.size(); j += std::size_t(ch)) {
        const std::vector<float> colour(unlike.begin() + std::ptrdiff_t(j), unlike.begin() + std::ptrdiff_t(j) + ch);
        const double discShare = shareLike(disc, colour, ch);
        if (discShare >= kSolidShare && shareLike(rest, colour, ch) < kPictureShare * discShare)
            out.insert(out.end(), colour.begin(), colour.end());
    }
    return out;
}

} // namespace

std::vector<float> spotForeignCosts(const SpotBand& band, int W, int H, int ch, const float* buffer)
{
    std::vector<float> out;
    if (band.mild || band.colours.empty() || W <= 0 || H <= 0)
        return out;
    // The band's colours without near repeats: the search below visits each for every pixel.
    std::vector<float> kept;
    for (std::size_t j = 0; j + std::size_t(ch) <= band.colours.size(); j += std::size_t(ch)) {
        bool repeat = false;
        for (std::size_t i = 0; i < kept.size() && !repeat; i += std::size_t(ch)) {
            bool near = true;
            for (int k = 0; k < ch && near; ++k)
                near = std::abs(kept[i + std::size_t(k)] - band.colours[j + std::size_t(k)]) <= float(kForeignStep);
            repeat = near;
        }
        if (!repeat)
            kept.insert(kept.end(), band.colours.begin() + std::ptrdiff_t(j), band.colours.begin() + std::ptrdiff_t(j) + ch);
    }
    out.assign(std::size_t(W) * H, 0.0f);
    JobsPool::parallelFor(
        0, unsigned(H),
        [&](unsigned first, unsigned last) {
            for (unsigned y = first; y < last; ++y)
                for (int x = 0; x < W; ++x) {
                    const float* p = buffer + (std::size_t(y) * W + x) * ch;
                    float nearest = 1e30f;
                    for (std::size_t i = 0; i < kept.size() && nearest > float(kMildStep); i += std::size_t(ch)) {
                        float d = 0.0f;
                        for (int k = 0; k < ch; ++k)
                            d = std::max(d, std::abs(p[k] - kept[i + std::size_t(k)]));
                        nearest = std::min(nearest, d);
                    }
                    const float excess = std::max(0.0f, nearest - float(kMildStep)) * 255.0f;
                    out[std::size_t(y) * W + x] = float(ch) * excess * excess;
                }
        },
        8u);
    return out;
}

SpotBand spotBand(const IPoint& a, int r, int W, int H, int ch, const float* buffer)
{
    // The disc against the band just outside it, channel by channel.
    SpotBand band;
    band.mean.assign(std::size_t(ch), 0.0);
    band.spread.assign(std::size_t(ch), 0.0);
    const int width = std::max(2, r / 3);
    const long long in2 = (long long)r * r, out2 = (long long)(r + width) * (r + width);
    std::vector<double> inSum(std::size_t(ch), 0.0), outSq(std::size_t(ch), 0.0);
    std::vector<const float*> inside, around;
    std::vector<IPoint> aroundAt;
    RingPixels beyond;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const long long d2 = (long long)(x - a.x) * (x - a.x) + (long long)(y - a.y) * (y - a.y);
            const float* p = buffer + (std::size_t(y) * W + x) * ch;
            if (d2 > out2) {
                beyond.at.push_back(p);
                beyond.where.emplace_back(x, y);
                beyond.d2.push_back(d2);
                continue;
            }
            if (d2 <= in2) {
                inside.push_back(p);
                for (int k = 0; k < ch; ++k)
                    inSum[std::size_t(k)] += p[k];
            } else {
                around.push_back(p);
                aroundAt.emplace_back(x, y);
            }
        }
    if (inside.empty() || around.empty())
        return band;
    // A colour that covers much of the disc but little of the band (paint, dust) is a defect's:
    // band pixels of that colour belong to a defect nearby (another spot, or this one reaching
    // past the disc), not to the surroundings.
    const std::vector<float> discColours = solidColours(inside, ch);
    std::vector<unsigned char> foreign(around.size(), 0);
    std::vector<float> foreignColours;
    for (std::size_t j = 0; j + std::size_t(ch) < discColours.size(); j += std::size_t(ch) + 1) {
        const std::vector<float> colour(discColours.begin() + std::ptrdiff_t(j),
                                        discColours.begin() + std::ptrdiff_t(j) + ch);
        const double discShare = discColours[j + std::size_t(ch)];
        std::vector<std::size_t> like;
        for (std::size_t i = 0; i < around.size(); ++i)
            if (likeAny(around[i], colour, ch))
                like.push_back(i);
        const double bandShare = double(like.size()) / double(around.size());
        const double farShare =
            beyond.at.empty() ? 1.0 : double(countLike(beyond.at, colour, ch)) / double(beyond.at.size());
        const bool rareFar = discShare >= kForeignShare && farShare < kRareShare;
        if ((bandShare < kForeignShare && bandShare < kForeignShare * discShare) || rareFar) {
            for (std::size_t i : like)
                foreign[i] = 1;
            foreignColours.insert(foreignColours.end(), colour.begin(), colour.end());
        }
    }
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < around.size(); ++i)
        if (!foreign[i])
            kept.push_back(i);
    if (kept.empty() && !foreignColours.empty()) {
        // The whole band is defect: the surroundings are those nearest beyond it.
        RingPixels moved = bandPastDefect(beyond, foreignColours, width, ch);
        if (!moved.at.empty()) {
            around = std::move(moved.at);
            aroundAt = std::move(moved.where);
            for (std::size_t i = 0; i < around.size(); ++i)
                kept.push_back(i);
        }
    }
    if (kept.empty()) {
        kept.resize(around.size());
        for (std::size_t i = 0; i < around.size(); ++i)
            kept[i] = i;
    }
    std::vector<const float*> surroundings;
    for (std::size_t i : kept)
        surroundings.push_back(around[i]);
    const double inN = double(inside.size()), outN = double(kept.size());
    double detailSum = 0.0;
    long long detailN = 0;
    for (std::size_t i : kept) {
        const float* p = around[i];
        const int x = aroundAt[i].x, y = aroundAt[i].y;
        for (int k = 0; k < ch; ++k) {
            band.mean[std::size_t(k)] += p[k];
            outSq[std::size_t(k)] += double(p[k]) * p[k];
        }
        // The band's own detail: not the step onto the spot.
        const long long d2 = (long long)(x - a.x) * (x - a.x) + (long long)(y - a.y) * (y - a.y);
        const long long right2 = d2 + 2LL * (x - a.x) + 1, below2 = d2 + 2LL * (y - a.y) + 1;
        if (right2 > in2 && below2 > in2 && x + 1 < W && y + 1 < H)
            detailSum += pixelDetail(buffer, x, y, W, ch), ++detailN;
    }
    band.detail = detailN ? detailSum / double(detailN) : 0.0;
    for (int k = 0; k < ch; ++k) {
        const std::size_t i = std::size_t(k);
        band.mean[i] /= outN;
        band.spread[i] = std::sqrt(std::max(0.0, outSq[i] / outN - band.mean[i] * band.mean[i]));
        if (std::abs(inSum[i] / inN - band.mean[i]) > std::max(kMildSpread * band.spread[i], kMildStep))
            band.mild = false;
    }
    band.colours = sampleColours(surroundings, kColourSamples, ch);
    // The disc's colours that the surroundings do not hold (within kMildStep) are the defect's.
    std::vector<const float*> unlike;
    const std::size_t inStep = std::max<std::size_t>(1, inside.size() / kColourSamples);
    std::size_t tested = 0;
    for (std::size_t i = 0; i < inside.size(); i += inStep, ++tested)
        if (!likeAny(inside[i], band.colours, ch))
            unlike.push_back(inside[i]);
    // Around a spot of many colours the means say little: a spot whose pixels are largely of
    // colours that the band does not hold is a defect too.
    if (band.mild)
        band.mild = double(unlike.size()) <= kUnlikeShare * double(tested);
    if (!band.mild)
        band.defectColours = defectOnly(sampleColours(unlike, kDefectSamples, ch), inside, beyond.at, ch);
    return band;
}

SpotDefects::SpotDefects(const SpotBand& band, int W, int H, int ch, const float* buffer) : m_width(W), m_height(H)
{
    if (band.mild || band.defectColours.empty() || W <= 0 || H <= 0)
        return;
    m_map.assign(std::size_t(W) * H, 0);
    for (std::size_t i = 0; i < m_map.size(); ++i) {
        const float* p = buffer + i * std::size_t(ch);
        m_map[i] = likeAny(p, band.defectColours, ch) && !likeAny(p, band.colours, ch) ? 1 : 0;
    }
    // Sums over the rectangles from the corner, for anyIn.
    m_sums.assign(std::size_t(W + 1) * (H + 1), 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            m_sums[std::size_t(y + 1) * (W + 1) + x + 1] = m_map[std::size_t(y) * W + x] +
                                                          m_sums[std::size_t(y) * (W + 1) + x + 1] +
                                                          m_sums[std::size_t(y + 1) * (W + 1) + x] -
                                                          m_sums[std::size_t(y) * (W + 1) + x];
}

bool SpotDefects::anyIn(const IRect& rect) const
{
    if (m_map.empty())
        return false;
    const IRect c = rect.intersected(IRect(0, 0, m_width, m_height));
    if (c.isEmpty())
        return false;
    const std::size_t w1 = std::size_t(m_width) + 1;
    return m_sums[std::size_t(c.bottom) * w1 + c.right] - m_sums[std::size_t(c.top) * w1 + c.right] -
               m_sums[std::size_t(c.bottom) * w1 + c.left] + m_sums[std::size_t(c.top) * w1 + c.left] >
           0;
}

bool spotKeepsDefect(const IPoint& a, int r, bool disc, int W, int H, int ch, const float* buffer, const SpotBand& band)
{
    if (band.mild || band.defectColours.empty())
        return false;
    const long long r2 = (long long)r * r;
    auto inPart = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < W && y < H && std::abs(x - a.x) <= r && std::abs(y - a.y) <= r &&
               (!disc || (long long)(x - a.x) * (x - a.x) + (long long)(y - a.y) * (y - a.y) <= r2);
    };
    auto looksLikeDefect = [&](int x, int y) {
        const float* p = buffer + (std::size_t(y) * W + x) * ch;
        return likeAny(p, band.defectColours, ch) && !likeAny(p, band.colours, ch);
    };
    // A lone pixel of the defect's colour is no defect kept: on a picture of far-apart colours the
    // healing's rim, taking up the differences of two such textures, clamps one now and then to
    // near any colour. What a user would see as the defect left behind is a clump.
    for (int y = std::max(0, a.y - r); y <= std::min(H - 1, a.y + r); ++y)
        for (int x = std::max(0, a.x - r); x <= std::min(W - 1, a.x + r); ++x) {
            if (!inPart(x, y) || !looksLikeDefect(x, y))
                continue;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if ((dx || dy) && inPart(x + dx, y + dy) && looksLikeDefect(x + dx, y + dy))
                        return true;
        }
    return false;
}

bool spotIsMild(const IPoint& a, int r, int W, int H, int ch, const float* buffer)
{
    return spotBand(a, r, W, H, ch, buffer).mild;
}

namespace {

// The moments of the points (x, y) a fit runs over.
struct PointMoments
{
    double n = 0.0, x = 0.0, y = 0.0, xx = 0.0, xy = 0.0, yy = 0.0;
    void add(double X, double Y)
    {
        n += 1.0;
        x += X;
        y += Y;
        xx += X * X;
        xy += X * Y;
        yy += Y * Y;
    }
};

// The differences of source and target around the part to heal, less what the healing carries
// into the spot on its own: the healing adds a membrane to the source, which takes up a constant
// offset, and on a border held on every side a linear one too. What is left (an edge in another
// place or at another angle, texture out of phase) is what the healed spot would show.
class RingDifferences
{
public:
    explicit RingDifferences(int ch) : m_ch(ch), m_sums(std::size_t(ch) * 4, 0.0) {}
    void add(int x, int y, const float* source, const float* target)
    {
        const double X = x, Y = y;
        m_at.add(X, Y);
        for (int k = 0; k < m_ch; ++k) {
            const double d = double(source[k] - target[k]) * 255.0;
            double* s = &m_sums[std::size_t(k) * 4];
            s[0] += d;
            s[1] += X * d;
            s[2] += Y * d;
            s[3] += d * d;
        }
    }
    // The squared differences left after the fitted plane (linear) or mean (otherwise).
    double residual(bool linear) const
    {
        if (m_at.n <= 0.0)
            return 0.0;
        const double M[3][3] = {{m_at.n, m_at.x, m_at.y}, {m_at.x, m_at.xx, m_at.xy}, {m_at.y, m_at.xy, m_at.yy}};
        const double det = M[0][0] * (M[1][1] * M[2][2] - M[1][2] * M[2][1]) -
                           M[0][1] * (M[1][0] * M[2][2] - M[1][2] * M[2][0]) +
                           M[0][2] * (M[1][0] * M[2][1] - M[1][1] * M[2][0]);
        // A ring too thin to fix a plane takes off its mean only.
        const bool plane = linear && std::abs(det) > 1e-6 * m_at.n * m_at.n * m_at.n;
        double inverse[3][3] = {};
        if (plane)
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) {
                    const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
                    inverse[i][j] = (M[i1][j1] * M[i2][j2] - M[i1][j2] * M[i2][j1]) / det;
                }
        double total = 0.0;
        for (int k = 0; k < m_ch; ++k) {
            const double* s = &m_sums[std::size_t(k) * 4];
            double explained = s[0] * s[0] / m_at.n;
            if (plane) {
                explained = 0.0;
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j)
                        explained += s[i] * inverse[i][j] * s[j];
            }
            total += std::max(0.0, s[3] - explained);
        }
        return total;
    }

private:
    int m_ch;
    PointMoments m_at;
    std::vector<double> m_sums; // per channel: d, x d, y d, d^2
};

// The least-squares plane through samples at (x, y), channel by channel; the mean alone when the
// points do not fix a plane.
class PlaneFit
{
public:
    explicit PlaneFit(int ch) : m_ch(ch), m_sums(std::size_t(ch) * 3, 0.0) {}
    void add(double x, double y, const float* p)
    {
        m_at.add(x, y);
        for (int k = 0; k < m_ch; ++k) {
            double* s = &m_sums[std::size_t(k) * 3];
            s[0] += p[k];
            s[1] += x * p[k];
            s[2] += y * p[k];
        }
        m_solved = false;
    }
    double at(int k, double x, double y) const
    {
        solve();
        const double* c = &m_coefficients[std::size_t(k) * 3];
        return c[0] + c[1] * x + c[2] * y;
    }

private:
    void solve() const
    {
        if (m_solved)
            return;
        m_solved = true;
        m_coefficients.assign(std::size_t(m_ch) * 3, 0.0);
        if (m_at.n <= 0.0)
            return;
        // Centred on the points' mean, the plane's slopes solve a 2 x 2 system.
        const double mx = m_at.x / m_at.n, my = m_at.y / m_at.n;
        const double sxx = m_at.xx - m_at.n * mx * mx, sxy = m_at.xy - m_at.n * mx * my, syy = m_at.yy - m_at.n * my * my;
        const double det = sxx * syy - sxy * sxy;
        const bool plane = std::abs(det) > 1e-6 * m_at.n * m_at.n * m_at.n;
        for (int k = 0; k < m_ch; ++k) {
            const double* s = &m_sums[std::size_t(k) * 3];
            double* c = &m_coefficients[std::size_t(k) * 3];
            const double mean = s[0] / m_at.n;
            if (plane) {
                const double sx = s[1] - mx * s[0], sy = s[2] - my * s[0];
                c[1] = (syy * sx - sxy * sy) / det;
                c[2] = (sxx * sy - sxy * sx) / det;
            }
            c[0] = mean - c[1] * mx - c[2] * my;
        }
    }
    int m_ch;
    PointMoments m_at;
    std::vector<double> m_sums; // per channel: p, x p, y p
    mutable bool m_solved = false;
    mutable std::vector<double> m_coefficients; // per channel: constant, x slope, y slope
};

// How far the source's healed part departs in tone from what its own rim leads one to expect.
// The healing carries the source's rim onto the target's and keeps what lies inside it: a patch
// darker or brighter than its rim (a blob, a highlight, a shadow) comes along as a tone step in
// the spot, which the target's rim cannot tell. The expectation is the plane fitted to the rim
// (a harmonic fill of a rim that is linear), read in five zones of the part (its centre and four
// quarters around it); fine texture averages out within a zone and costs little.
class SourceTone
{
public:
    SourceTone(int ch, int r)
        : m_ch(ch), m_inner2((long long)(r / 2) * (r / 2)), m_rim(ch), m_zones(std::size_t(ch) * kZones, 0.0)
    {
    }
    void addInside(int dx, int dy, const float* p)
    {
        const int z = zone(dx, dy);
        m_count[z] += 1.0;
        m_zx[z] += dx;
        m_zy[z] += dy;
        for (int k = 0; k < m_ch; ++k)
            m_zones[std::size_t(k) * kZones + std::size_t(z)] += p[k];
    }
    void addRim(int dx, int dy, const float* p) { m_rim.add(dx, dy, p); }
    // The signed steps of every zone (full scale; zone by zone, channel by channel) and each zone's
    // weight: its pixels over the part's, times the rim's pixels.
    void steps(std::vector<double>& step, std::vector<double>& weight, double rim) const
    {
        step.assign(std::size_t(kZones) * m_ch, 0.0);
        weight.assign(std::size_t(kZones), 0.0);
        const double all = pixels();
        for (int z = 0; z < kZones && all > 0.0; ++z) {
            if (m_count[z] <= 0.0)
                continue;
            weight[std::size_t(z)] = m_count[z] / all * rim;
            const double x = m_zx[z] / m_count[z], y = m_zy[z] / m_count[z];
            for (int k = 0; k < m_ch; ++k)
                step[std::size_t(z) * m_ch + std::size_t(k)] =
                    m_zones[std::size_t(k) * kZones + std::size_t(z)] / m_count[z] - m_rim.at(k, x, y);
        }
    }
    double pixels() const { return m_count[0] + m_count[1] + m_count[2] + m_count[3] + m_count[4]; }

private:
    static constexpr int kZones = 5;
    int zone(int dx, int dy) const
    {
        if ((long long)dx * dx + (long long)dy * dy <= m_inner2)
            return 0;
        return 1 + (dx >= 0 ? 0 : 1) + (dy >= 0 ? 0 : 2);
    }
    int m_ch;
    long long m_inner2;
    PlaneFit m_rim;
    double m_count[kZones] = {}, m_zx[kZones] = {}, m_zy[kZones] = {};
    std::vector<double> m_zones; // per channel and zone: the sum of its samples
};

// The tone steps of the source around q (SourceTone) and their weights in the units of the
// ring's differences.
struct ToneSteps
{
    std::vector<double> step, weight;
};

ToneSteps sourceToneSteps(const IPoint& q, int r, bool disc, int W, int H, int ch, const float* buffer)
{
    const int R = r + spotSurroundMargin(r);
    const long long r2 = (long long)r * r, R2 = (long long)R * R;
    SourceTone tone(ch, r);
    double rim = 0.0;
    for (int dy = -R; dy <= R; ++dy) {
        const int y = q.y + dy;
        if (y < 0 || y >= H)
            continue;
        for (int dx = -R; dx <= R; ++dx) {
            const int x = q.x + dx;
            if (x < 0 || x >= W)
                continue;
            const long long d2 = (long long)dx * dx + (long long)dy * dy;
            const float* p = buffer + (std::size_t(y) * W + x) * ch;
            if (disc ? d2 <= r2 : (std::abs(dx) <= r && std::abs(dy) <= r)) {
                tone.addInside(dx, dy, p);
            } else if (!disc || d2 <= R2) {
                tone.addRim(dx, dy, p);
                rim += 1.0;
            }
        }
    }
    ToneSteps out;
    tone.steps(out.step, out.weight, rim);
    return out;
}

// Squared differences of the source's and the target's steps to the right and below (0..255).
inline float stepDifference(const float* source, const float* target, std::size_t below, int ch)
{
    float sum = 0.0f;
    for (int k = 0; k < ch; ++k) {
        const float ex = ((source[std::size_t(ch) + std::size_t(k)] - source[k]) -
                          (target[std::size_t(ch) + std::size_t(k)] - target[k])) *
                         255.0f;
        const float ey = ((source[below + std::size_t(k)] - source[k]) - (target[below + std::size_t(k)] - target[k])) *
                         255.0f;
        sum += ex * ex + ey * ey;
    }
    return sum;
}

} // namespace

float spotSurroundCost(const IPoint& q, const IPoint& a, int r, bool disc, int W, int H, int ch, const float* buffer,
                       const SpotBand& band, const SpotDefects* defects, const float* foreign, float* alignment,
                       float* ring)
{
    const int m = spotSurroundMargin(r), R = r + m;
    const long long r2 = (long long)r * r, R2 = (long long)R * R;
    float sum = 0.0f;
    const float outside = float(ch) * kMaxPixelCost;
    // Colours of the source's own healed part that lie far outside those around the spot are
    // what a defect looks like: each costs its distance beyond the band's spread.
    std::vector<float> lo(static_cast<std::size_t>(ch)), hi(static_cast<std::size_t>(ch));
    for (int k = 0; k < ch && std::size_t(k) < band.mean.size(); ++k) {
        const double reach = std::max(kMildSpread * band.spread[std::size_t(k)], kMildStep);
        lo[std::size_t(k)] = float(band.mean[std::size_t(k)] - reach);
        hi[std::size_t(k)] = float(band.mean[std::size_t(k)] + reach);
    }
    const bool judgeSource = band.mean.size() == std::size_t(ch);
    auto healed = [&](int dx, int dy) {
        return disc ? (long long)dx * dx + (long long)dy * dy <= r2 : (std::abs(dx) <= r && std::abs(dy) <= r);
    };
    // A structure that crosses the spot (a blade, a band of other light) is thin in the band around
    // it and its colours fall outside the band's spread; a source that continues it holds them in its
    // own ring too, which the ring's rating compares with the spot's. The range also takes in the
    // source ring's own spread: a defect's look-alike inside a ring like the spot's still lies
    // outside it.
    if (judgeSource) {
        std::vector<double> ringSum(std::size_t(ch), 0.0), sq(std::size_t(ch), 0.0);
        double n = 0.0;
        for (int dy = -R; dy <= R; ++dy) {
            const int qy = q.y + dy;
            if (qy < 0 || qy >= H)
                continue;
            for (int dx = -R; dx <= R; ++dx) {
                const int qx = q.x + dx;
                if (qx < 0 || qx >= W || healed(dx, dy) || (disc && (long long)dx * dx + (long long)dy * dy > R2))
                    continue;
                const float* c = buffer + (std::size_t(qy) * W + qx) * ch;
                for (int k = 0; k < ch; ++k) {
                    ringSum[std::size_t(k)] += c[k];
                    sq[std::size_t(k)] += double(c[k]) * c[k];
                }
                n += 1.0;
            }
        }
        for (int k = 0; k < ch && n > 0.0; ++k) {
            const double mean = ringSum[std::size_t(k)] / n;
            const double spread = std::sqrt(std::max(0.0, sq[std::size_t(k)] / n - mean * mean));
            const double reach = std::max(kMildSpread * spread, kMildStep);
            lo[std::size_t(k)] = std::min(lo[std::size_t(k)], float(mean - reach));
            hi[std::size_t(k)] = std::max(hi[std::size_t(k)], float(mean + reach));
        }
    }
    RingDifferences differences(ch);
    bool open = false; // part of the ring is no border of the healing
    bool cut = false;  // part of the ring lies beyond the picture
    float raw = 0.0f, steps = 0.0f;
    double detail = 0.0;
    long long detailN = 0;
    for (int dy = -R; dy <= R; ++dy) {
        const int qy = q.y + dy, ay = a.y + dy;
        for (int dx = -R; dx <= R; ++dx) {
            const int qx = q.x + dx, ax = a.x + dx;
            const bool inside = qx >= 0 && qy >= 0 && qx < W && qy < H;
            // What gets healed holds the defect: only its surroundings say what belongs there.
            if (healed(dx, dy)) {
                if (!judgeSource || !inside)
                    continue;
                const float* c = buffer + (std::size_t(qy) * W + qx) * ch;
                if (foreign)
                    sum += foreign[std::size_t(qy) * W + qx];
                if (qx + 1 < W && qy + 1 < H)
                    detail += pixelDetail(buffer, qx, qy, W, ch), ++detailN;
                for (int k = 0; k < ch; ++k) {
                    const float d = (c[k] < lo[std::size_t(k)] ? lo[std::size_t(k)] - c[k]
                                                               : std::max(0.0f, c[k] - hi[std::size_t(k)])) *
                                    255.0f;
                    sum += d * d;
                }
                continue;
            }
            // The square's corners reach 0.41r beyond the disc: there another defect or structure
            // that does not reach the spot would steer the choice.
            if (disc && (long long)dx * dx + (long long)dy * dy > R2)
                continue;
            // Beyond the picture there is nothing to match, and another defect says nothing of what
            // belongs here; the healing holds neither as its border.
            if (ax < 0 || ay < 0 || ax >= W || ay >= H || (defects && defects->at(ax, ay))) {
                open = true;
                cut = cut || ax < 0 || ay < 0 || ax >= W || ay >= H;
                continue;
            }
            if (!inside) {
                sum += outside;
                continue;
            }
            const float* c = buffer + (std::size_t(qy) * W + qx) * ch;
            const float* t = buffer + (std::size_t(ay) * W + ax) * ch;
            addPixelCost(raw, c, t, ch);
            differences.add(dx, dy, c, t);
            // Where an edge runs and at what angle: the steps beside the spot, off the part healed.
            if (qx + 1 < W && qy + 1 < H && ax + 1 < W && ay + 1 < H && !healed(dx + 1, dy) && !healed(dx, dy + 1) &&
                !(defects && (defects->at(ax + 1, ay) || defects->at(ax, ay + 1))))
                steps += stepDifference(c, t, std::size_t(W) * ch, ch);
        }
    }
    // The healing takes up an offset between source and target: what it leaves counts in full, the
    // offset itself a little (a far-off colour still needs the membrane to bend). Where the border
    // is open (the image's edge, a defect nearby) the healing is free and takes up no linear offset.
    const float left = float(differences.residual(!open)) + kStepWeight * steps;
    if (alignment)
        *alignment = left;
    if (ring)
        *ring = kOffsetWeight * raw + left;
    sum += kOffsetWeight * raw + left;
    // Structure that the surroundings do not have (an edge, another defect) would be cloned into
    // the spot: detail beyond what the band around the spot shows costs its excess.
    if (judgeSource && detailN > 0)
        sum += float(std::max(0.0, detail - kDetailTolerance * band.detail * double(detailN)) * 65025.0);
    // Where the image's edge cuts the ring, what is left of it says little of the structure crossing
    // the part, and a flat source matches it about as well as the structure does: healed from it,
    // the structure's ends smear across the spot. A source with less detail than half the band's
    // there costs its shortfall.
    if (judgeSource && detailN > 0 && cut)
        sum += float(std::max(0.0, kDetailFloor * band.detail * double(detailN) - detail) * 65025.0);
    return sum;
}

namespace {

// Whether the healed part around a, reaching an image edge on this axis, may take its source at
// the same distance from that edge: the source part is then cut where the healed part is.
inline bool alongEdge(int q, int a, int r, int size, bool lowEdge, bool highEdge)
{
    return q == a && ((lowEdge && a - r <= 0) || (highEdge && a + r >= size - 1));
}

} // namespace

unsigned spotImageEdges(bool mild, const IRect& area, const ISize& size)
{
    if (mild)
        return 0u;
    return (area.top == 0 ? kSpotEdgeTop : 0u) | (area.bottom == size.height ? kSpotEdgeBottom : 0u) |
           (area.left == 0 ? kSpotEdgeLeft : 0u) | (area.right == size.width ? kSpotEdgeRight : 0u);
}

bool spotSourceIsClean(const IPoint& q, const IPoint& a, int r, bool disc, int W, int H, unsigned imageEdges,
                       const SpotDefects* defects)
{
    // The healing reads the source's pixels and their neighbours.
    if (defects && defects->anyIn(IRect(q.x - r - 1, q.y - r - 1, q.x + r + 2, q.y + r + 2)))
        return false;
    // The healed part around a and its source around q, both of radius r (discs or squares).
    const long long dx = std::abs(q.x - a.x), dy = std::abs(q.y - a.y);
    const bool overlaps = disc ? dx * dx + dy * dy <= 4LL * r * r : (dx <= 2LL * r && dy <= 2LL * r);
    const bool xFits = (q.x - r >= 1 && q.x + r <= W - 2) ||
                       alongEdge(q.x, a.x, r, W, imageEdges & kSpotEdgeLeft, imageEdges & kSpotEdgeRight);
    const bool yFits = (q.y - r >= 1 && q.y + r <= H - 2) ||
                       alongEdge(q.y, a.y, r, H, imageEdges & kSpotEdgeTop, imageEdges & kSpotEdgeBottom);
    return !overlaps && xFits && yFits;
}

namespace {

// Whether the rated ring around a lies wholly inside the image: a read square cut by the image's
// edge (imageEdges) may still hold the spot, its ring and the healing's closed border.
bool ringInsideImage(const IPoint& a, int r, int W, int H, unsigned imageEdges)
{
    const int R = r + spotSurroundMargin(r);
    return (!(imageEdges & kSpotEdgeLeft) || a.x - R >= 1) && (!(imageEdges & kSpotEdgeTop) || a.y - R >= 1) &&
           (!(imageEdges & kSpotEdgeRight) || a.x + R <= W - 2) && (!(imageEdges & kSpotEdgeBottom) || a.y + R <= H - 2);
}

// How far the tone steps lie from the typical ones (their weighted squared differences, 0..255).
double toneOff(const ToneSteps& t, const std::vector<double>& typical)
{
    const std::size_t ch = t.weight.empty() ? 0 : t.step.size() / t.weight.size();
    double off = 0.0;
    for (std::size_t e = 0; e < t.step.size() && e < typical.size(); ++e) {
        const double d = (t.step[e] - typical[e]) * 255.0;
        off += t.weight[e / ch] * d * d;
    }
    return off;
}

// The clean source of least rating plus how far its tone steps lie from those of the best rated
// sources (their median, zone by zone): sources whose surroundings match share the steps that the
// picture has inside (a band crossing the part), and one that stands out from them (a blob, a
// highlight) would bring a tone step into the spot. The first of them in order on a tie.
// continues tells whether the pick's inside charges were scaled (noiseRing: what a ring matching
// but for the band's detail leaves); large tells a defect of at least kPlainRadius.
std::size_t cleanestPick(const std::vector<float>& costs, const std::vector<float>& rings,
                         const std::vector<ToneSteps>& tones, bool open, bool large, std::size_t references,
                         std::vector<float>& totals, bool& continues, double noiseRing, std::vector<double>& typical)
{
    continues = false;
    totals.assign(costs.size(), 0.0f);
    // A part whose ring the image's edge cuts heals with an open border, and its zones are cut too.
    const double weight = open ? 0.0 : double(kToneWeight);
    std::vector<std::size_t> order(std::max<std::size_t>(1, std::min(references, costs.size())));
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const std::size_t best = std::min(kToneReferences, order.size());
    std::partial_sort(order.begin(), order.begin() + std::ptrdiff_t(best), order.end(),
                      [&](std::size_t x, std::size_t y) { return costs[x] < costs[y] || (costs[x] == costs[y] && x < y); });
    const std::size_t n = tones[order[0]].step.size();
    typical.assign(n, 0.0);
    std::vector<double> column(best);
    for (std::size_t e = 0; e < n; ++e) {
        for (std::size_t j = 0; j < best; ++j)
            column[j] = tones[order[j]].step[e];
        std::nth_element(column.begin(), column.begin() + std::ptrdiff_t(best / 2), column.end());
        typical[e] = column[best / 2];
    }
    // What the references' rings leave. Far above what the band's detail alone would leave, they
    // miss something that crosses the spot (a stalk, a blade), which the band barely holds: a
    // source whose own ring matches far better continues it, and the charges on its inside, held
    // against the band and those references, count by the square of its ring over theirs.
    std::vector<float> refRings(best);
    for (std::size_t j = 0; j < best; ++j)
        refRings[j] = rings[order[j]];
    std::nth_element(refRings.begin(), refRings.begin() + std::ptrdiff_t(best / 2), refRings.end());
    const double refRing = refRings[best / 2];
    const bool structured = refRing > kStructureFloor * noiseRing;
    const bool plain = large && refRing > kPlainStructure * noiseRing;
    const std::vector<double> none(n, 0.0);
    std::size_t pick = 0;
    float least = 0.0f;
    for (std::size_t i = 0; i < costs.size(); ++i) {
        const double off = toneOff(tones[i], typical) + (plain ? toneOff(tones[i], none) : 0.0);
        double scale = 1.0;
        if (structured && rings[i] < kStructureRing * refRing) {
            const double q = double(rings[i]) / refRing;
            scale = q * q;
        }
        const float total = rings[i] + float(scale * (double(costs[i] - rings[i]) + weight * off));
        totals[i] = total;
        if (i == 0 || total < least) {
            least = total;
            pick = i;
            continues = scale < 1.0;
        }
    }
    return pick;
}

// The thin ring around a large defect says little of what lies inside it: the best rated source
// may hold a blob, or a patch where the picture's stem goes on, and its neighbours on the grid
// rate as well and share it (the tone steps' references then agree with it). Sources apart from
// one another that rate nearly as well outvote it: each of them heals the spot, and the one whose
// healing lies nearest the median of theirs, with its rating, is chosen. Not for a part whose ring
// the image's edge cuts (open): its open border lets the healings drift apart, and their median is
// a haze. A read square cut by the edge alone leaves the healing's border closed.
std::size_t consensusPick(const std::vector<IPoint>& pool, const std::vector<float>& totals, std::size_t pick,
                          const IPoint& a, int r, bool disc, int W, int H, int ch, const float* buffer,
                          ProgressData* progress, unsigned imageEdges, bool open, const SpotDefects& defects)
{
    if (open)
        return pick;
    std::vector<std::size_t> order(pool.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t x, std::size_t y) { return totals[x] < totals[y] || (totals[x] == totals[y] && x < y); });
    std::vector<std::size_t> top;
    const double spacing2 = kConsensusSpacing * kConsensusSpacing * double(r) * r;
    for (std::size_t i = 0; i < order.size() && top.size() < kConsensusSources; ++i) {
        bool apart = true;
        for (std::size_t j : top) {
            const double dx = pool[order[i]].x - pool[j].x, dy = pool[order[i]].y - pool[j].y;
            apart = apart && dx * dx + dy * dy >= spacing2;
        }
        if (apart)
            top.push_back(order[i]);
    }
    if (top.size() < 3)
        return pick;
    // The healed square of each, healed as the spot will be.
    const int x0 = std::max(0, a.x - r), x1 = std::min(W - 1, a.x + r), y0 = std::max(0, a.y - r),
              y1 = std::min(H - 1, a.y + r);
    const std::size_t rowLength = std::size_t(x1 - x0 + 1) * ch, square = rowLength * std::size_t(y1 - y0 + 1);
    std::vector<float> heals(square * top.size());
    JobsPool::parallelFor(
        0, unsigned(top.size()),
        [&](unsigned first, unsigned last) {
            std::vector<float> copy;
            for (unsigned t = first; t < last && !cancelledOn(progress); ++t) {
                copy.assign(buffer, buffer + std::size_t(W) * H * ch);
                spotPoissonHeal(a, pool[top[t]], r, disc, W, H, ch, copy.data(), nullptr, nullptr, imageEdges,
                                defects.map());
                for (int y = y0; y <= y1; ++y)
                    std::copy_n(copy.begin() + std::ptrdiff_t((std::size_t(y) * W + x0) * ch), rowLength,
                                heals.begin() + std::ptrdiff_t(t * square + std::size_t(y - y0) * rowLength));
            }
        },
        1u);
    if (cancelledOn(progress))
        return pick;
    std::vector<double> distance(top.size(), 0.0);
    std::vector<float> column(top.size());
    for (std::size_t e = 0; e < square; ++e) {
        for (std::size_t t = 0; t < top.size(); ++t)
            column[t] = heals[t * square + e];
        std::nth_element(column.begin(), column.begin() + std::ptrdiff_t(top.size() / 2), column.end());
        const double median = column[top.size() / 2];
        for (std::size_t t = 0; t < top.size(); ++t) {
            const double d = (double(heals[t * square + e]) - median) * 255.0;
            distance[t] += d * d;
        }
    }
    // The distance is summed over the disc, the rating over the ring of two pixels around it.
    const double perRingPixel = (4.0 * r + 4.0) / (double(r) * r);
    std::size_t chosen = 0;
    double least = 0.0;
    for (std::size_t t = 0; t < top.size(); ++t) {
        const double score = double(totals[top[t]]) + perRingPixel * distance[t];
        if (t == 0 || score < least) {
            least = score;
            chosen = t;
        }
    }
    return top[chosen];
}

// How much the surroundings of the spot (its ring out to reach, off the disc) differ from
// themselves shifted by (sx, sy): the sum of squared differences of the pairs both off the disc.
double shiftedDifference(const IPoint& a, int r, int reach, int sx, int sy, int W, int H, int ch, const float* buffer)
{
    const long long in2 = (long long)(r + 1) * (r + 1), out2 = (long long)reach * reach;
    auto off = [&](int x, int y) {
        const long long d2 = (long long)(x - a.x) * (x - a.x) + (long long)(y - a.y) * (y - a.y);
        return d2 > in2 && x >= 0 && y >= 0 && x < W && y < H;
    };
    double sum = 0.0;
    for (int y = a.y - reach; y <= a.y + reach; ++y)
        for (int x = a.x - reach; x <= a.x + reach; ++x) {
            if ((long long)(x - a.x) * (x - a.x) + (long long)(y - a.y) * (y - a.y) > out2 || !off(x, y) ||
                !off(x + sx, y + sy))
                continue;
            const float* p = buffer + (std::size_t(y) * W + x) * ch;
            const float* o = buffer + (std::size_t(y + sy) * W + x + sx) * ch;
            for (int k = 0; k < ch; ++k)
                sum += double(p[k] - o[k]) * (p[k] - o[k]);
        }
    return sum;
}

// A straight edge or stalk that crosses a large spot maps onto itself shifted along its own
// direction, so the sources on the line through the spot along it continue it; the grid places
// sources a third of the radius apart and rarely meets that line, and a source a few pixels off
// it heals the stalk broken. The direction is the peak of the ring's gradient orientations
// (weighted by their squared size); a curved edge, which no shift along one direction keeps, is
// told by its surroundings differing from themselves along the edge about as much as across it.
std::vector<IPoint> edgeLineSources(const IPoint& a, int r, int W, int H, int ch, const float* buffer)
{
    std::vector<IPoint> out;
    if (r < kEdgeLineRadius)
        return out;
    constexpr int kBins = 36;
    const int R = r + std::max(2, r / 3);
    const long long r2 = (long long)(r + 1) * (r + 1), R2 = (long long)R * R;
    double bins[kBins] = {};
    double total = 0.0;
    const std::ptrdiff_t row = std::ptrdiff_t(W) * ch;
    for (int y = std::max(1, a.y - R); y <= std::min(H - 2, a.y + R); ++y)
        for (int x = std::max(1, a.x - R); x <= std::min(W - 2, a.x + R); ++x) {
            const long long d2 = (long long)(x - a.x) * (x - a.x) + (long long)(y - a.y) * (y - a.y);
            if (d2 <= r2 || d2 > R2)
                continue;
            const float* p = buffer + (std::size_t(y) * W + x) * ch;
            double gxx = 0.0, gyy = 0.0, gxy = 0.0;
            for (int k = 0; k < ch; ++k) {
                const double gx = 0.5 * (p[k + ch] - p[k - ch]), gy = 0.5 * (p[k + row] - p[k - row]);
                gxx += gx * gx;
                gyy += gy * gy;
                gxy += gx * gy;
            }
            if (gxx + gyy <= 0.0)
                continue;
            double angle = 0.5 * std::atan2(2.0 * gxy, gxx - gyy); // the gradient's orientation
            if (angle < 0.0)
                angle += M_PI;
            bins[std::min(kBins - 1, int(angle / M_PI * kBins))] += gxx + gyy;
            total += gxx + gyy;
        }
    if (total <= 0.0)
        return out;
    double smooth[kBins];
    for (int i = 0; i < kBins; ++i)
        smooth[i] = bins[(i + kBins - 1) % kBins] + bins[i] + bins[(i + 1) % kBins];
    int peak = 0;
    for (int i = 1; i < kBins; ++i)
        if (smooth[i] > smooth[peak])
            peak = i;
    if (smooth[peak] < kEdgeShare * total)
        return out;
    // The edge runs across its gradient.
    const double g = (peak + 0.5) * M_PI / kBins, ex = -std::sin(g), ey = std::cos(g);
    const int shift = std::max(2, r / 2);
    const double along = shiftedDifference(a, r, R + shift, int(std::lround(shift * ex)), int(std::lround(shift * ey)),
                                           W, H, ch, buffer);
    const double across = shiftedDifference(a, r, R + shift, int(std::lround(shift * ey)),
                                            int(std::lround(-shift * ex)), W, H, ch, buffer);
    if (!(along < kStraightness * across))
        return out;
    for (int sign = -1; sign <= 1; sign += 2)
        for (int t = 2 * r + 1; t <= 4 * r; ++t) {
            const IPoint q(a.x + int(std::lround(sign * t * ex)), a.y + int(std::lround(sign * t * ey)));
            if (q.x < 0 || q.y < 0 || q.x >= W || q.y >= H)
                break;
            if (out.empty() || !(out.back() == q))
                out.push_back(q);
        }
    return out;
}

IPoint findSourceFor(const IPoint& a, int r, int W, int H, int ch, const float* buffer, ProgressData* progress,
                     bool disc, unsigned imageEdges, const SpotBand& band, const SpotDefects& defects)
{
    ProgressData::SubStageGuard stage(progress);
    const int N = 4 * r;
    if (progress)
        progress->SetStepCount(N);
    IPoint result = a;
    if (N < 1)
        return result;
    // A spot that stands out from its surroundings is rated by those alone: rated with the spot,
    // the ring's best would be the square that looks most like the defect.
    const bool mild = band.mild;
    const std::vector<float> foreign = spotForeignCosts(band, W, H, ch, buffer);
    const int g = roundHalfUp(3.0f * float(r)), l = roundHalfUp(1.5f * float(r));
    const int u = g - l, v = u / 2;
    const float A = float(l + g) * 0.5f;
    const float side = float(2 * (mild ? r : r + spotSurroundMargin(r)) + 1);
    float best = side * side * (float(ch) * kMaxPixelCost) * 1000.0f;
    // The clean sources, ring first and then the grid, with their ratings and tone steps.
    std::vector<IPoint> pool;
    std::vector<float> poolCosts, poolRings;
    std::vector<ToneSteps> poolTones;
    SpotRandom random(std::uint32_t(7) * std::uint32_t(a.x + a.y));
    auto jitter = [&]() { return u > 0 ? random.draw() % u - v : -v; };
    const float angleStep = float(6.283185307179586 / double(N));
    for (int k = 0; k < N; ++k) {
        const float theta = float(k) * angleStep;
        const float cs = std::cos(theta), sn = std::sin(theta);
        int j = jitter();
        bool found = false;
        IPoint candidate;
        for (int attempt = 0; attempt < 5; ++attempt) {
            const float rho = float(j) + A;
            const int D = a.x + roundHalfUp(cs * rho), C = a.y + roundHalfUp(sn * rho);
            if (D >= 0 && D < W && C >= 0 && C < H) {
                candidate = IPoint(D, C);
                found = true;
                break;
            }
            j = jitter();
        }
        if (!found)
            continue;
        float ringPart = 0.0f;
        const float cost = mild ? spotSquareCost(candidate, a, r, W, H, ch, buffer)
                                : spotSurroundCost(candidate, a, r, disc, W, H, ch, buffer, band, &defects,
                                                   foreign.empty() ? nullptr : foreign.data(), nullptr, &ringPart);
        if (cancelledOn(progress))
            return result;
        if (progress)
            progress->step();
        if (cost < best) {
            best = cost;
            result = candidate;
        }
        // Nor should the source of a defect hold the defect itself, or reach where the healing
        // cannot read (those pixels would stay as they are): such a source serves only when neither
        // the ring nor the grid below has another.
        if (!mild && spotSourceIsClean(candidate, a, r, disc, W, H, imageEdges, &defects)) {
            pool.push_back(candidate);
            poolCosts.push_back(cost);
            poolRings.push_back(ringPart);
            poolTones.push_back(sourceToneSteps(candidate, r, disc, W, H, ch, buffer));
        }
    }
    if (mild)
        return result;
    // The ring holds only 4r squares, at most 3r away, and a clean source must lie beyond 2r: on a
    // large defect few of them share its surroundings. Look over the whole read square too, on a
    // grid of a third of the radius (about as many squares whatever the radius).
    // A defect cut by an image edge also looks along that edge, at its own distance from it.
    const int step = std::max(1, r / 3);
    auto grid = [&](int size, int at, bool lowEdge, bool highEdge) {
        std::vector<int> out;
        for (int v = r + 1; v <= size - 2 - r; v += step)
            out.push_back(v);
        if (alongEdge(at, at, r, size, lowEdge, highEdge) && std::find(out.begin(), out.end(), at) == out.end())
            out.push_back(at);
        return out;
    };
    const std::vector<int> xs = grid(W, a.x, imageEdges & kSpotEdgeLeft, imageEdges & kSpotEdgeRight);
    const std::vector<int> ys = grid(H, a.y, imageEdges & kSpotEdgeTop, imageEdges & kSpotEdgeBottom);
    std::vector<IPoint> cells;
    for (int y : ys)
        for (int x : xs)
            if (spotSourceIsClean(IPoint(x, y), a, r, disc, W, H, imageEdges, &defects))
                cells.emplace_back(x, y);
    // The sources along an edge lie a pixel apart and share their tone steps: they come last, and
    // the tone steps' references are taken from the ring and the grid only.
    const std::size_t spread = pool.size() + cells.size();
    for (const IPoint& q : edgeLineSources(a, r, W, H, ch, buffer))
        if (std::find(cells.begin(), cells.end(), q) == cells.end() &&
            spotSourceIsClean(q, a, r, disc, W, H, imageEdges, &defects))
            cells.push_back(q);
    // Rated on the job pool, chosen in grid order: the same source on any number of threads.
    const std::size_t fromRing = pool.size();
    pool.insert(pool.end(), cells.begin(), cells.end());
    poolCosts.resize(pool.size());
    poolRings.resize(pool.size());
    poolTones.resize(pool.size());
    const int rated = 2 * (r + spotSurroundMargin(r)) + 1;
    JobsPool::parallelFor(
        0, unsigned(cells.size()),
        [&](unsigned first, unsigned last) {
            if (cancelledOn(progress))
                return;
            for (unsigned i = first; i < last; ++i) {
                poolCosts[fromRing + i] = spotSurroundCost(cells[i], a, r, disc, W, H, ch, buffer, band, &defects,
                                                           foreign.empty() ? nullptr : foreign.data(), nullptr,
                                                           &poolRings[fromRing + i]);
                poolTones[fromRing + i] = sourceToneSteps(cells[i], r, disc, W, H, ch, buffer);
            }
        },
        unsigned(std::max(1, 16384 / (rated * rated))));
    if (cancelledOn(progress))
        return result;
    if (pool.empty())
        return result;
    std::vector<float> totals;
    // A ring that matches but for the band's detail leaves about that detail per pixel (0..255).
    const double ringPixels = disc ? M_PI * (4.0 * r + 4.0) : 8.0 * (2.0 * r + 3.0);
    bool continues = false;
    std::vector<double> typical;
    const bool ringOpen = !ringInsideImage(a, r, W, H, imageEdges);
    const double noiseRing = band.detail * 65025.0 * ringPixels;
    const std::size_t pick =
        cleanestPick(poolCosts, poolRings, poolTones, ringOpen, r >= kPlainRadius, spread, totals, continues, noiseRing,
                     typical);
    // A source that continues a structure through the spot is one of a kind: the others outvote it.
    // So is one on the line along a straight edge through the spot (the pool holds those last).
    const bool alongEdgeLine = pick >= spread;
    std::size_t chosen = pick;
    if (!continues && !alongEdgeLine)
        chosen = consensusPick(pool, totals, pick, a, r, disc, W, H, ch, buffer, progress, imageEdges, ringOpen, defects);
    // The ring and the grid place sources about a third of the radius apart, so an edge crossing
    // the spot meets its continuation in the chosen source a pixel or a few off: of the clean
    // sources around it, the one whose ring the healing leaves least of (the offset it takes up
    // aside) takes its place. Where the healing leaves of the ring little more than the band's own
    // detail would, fine texture matches a few pixels off about as well and such a gain is noise;
    // where the image's edge cuts the read square the sources are few: there it moves by a pixel.
    // Farther off, a source that brings more onto its inside than the chosen one holds (a blob,
    // detail, foreign colours, a tone step) pays for the excess.
    const double toneWeight = ringOpen ? 0.0 : double(kToneWeight);
    const float* foreignCosts = foreign.empty() ? nullptr : foreign.data();
    const IPoint centre = pool[chosen];
    IPoint at = centre;
    float least = 0.0f, ringAt = 0.0f;
    const float inside =
        spotSurroundCost(at, a, r, disc, W, H, ch, buffer, band, &defects, foreignCosts, &least, &ringAt) - ringAt +
        float(toneWeight * toneOff(poolTones[chosen], typical));
    const int reach = imageEdges != 0 || double(least) <= kShiftStructure * noiseRing ? 1 : kShiftReach;
    for (int dy = -reach; dy <= reach && !cancelledOn(progress); ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
            const IPoint q(centre.x + dx, centre.y + dy);
            if ((dx == 0 && dy == 0) || !spotSourceIsClean(q, a, r, disc, W, H, imageEdges, &defects))
                continue;
            float left = 0.0f, ringQ = 0.0f;
            const float cost =
                spotSurroundCost(q, a, r, disc, W, H, ch, buffer, band, &defects, foreignCosts, &left, &ringQ);
            if (reach > 1) {
                const float toneQ = float(toneWeight * toneOff(sourceToneSteps(q, r, disc, W, H, ch, buffer), typical));
                left += std::max(0.0f, cost - ringQ + toneQ - inside);
            }
            if (left < least) {
                least = left;
                at = q;
            }
        }
    return at;
}

} // namespace

IPoint findSpotSource(const IPoint& a, int r, int W, int H, int ch, const float* buffer, ProgressData* progress,
                      bool disc, unsigned imageEdges)
{
    const SpotBand band = spotBand(a, r, W, H, ch, buffer);
    const SpotDefects defects(band, W, H, ch, buffer);
    return findSourceFor(a, r, W, H, ch, buffer, progress, disc, imageEdges, band, defects);
}

void spotPoissonHeal(const IPoint& a, const IPoint& b, int r, bool disc, int W, int H, int ch, float* buffer,
                     ProgressData* progress, unsigned char* healed, unsigned imageEdges, const unsigned char* defects)
{
    ProgressData::SubStageGuard stage(progress);
    if (progress)
        progress->SetStepCount(kSweeps);
    const int ox = b.x - a.x, oy = b.y - a.y;
    // Sides on the image's edge have nothing beyond them to hold fixed: their outermost pixels
    // heal too, over the neighbours they have (a mirrored border).
    const int top = (imageEdges & kSpotEdgeTop) ? 0 : 1, bottom = (imageEdges & kSpotEdgeBottom) ? H - 1 : H - 2;
    const int left = (imageEdges & kSpotEdgeLeft) ? 0 : 1, right = (imageEdges & kSpotEdgeRight) ? W - 1 : W - 2;
    const int y0 = std::max(a.y - r, top), y1 = std::min(a.y + r, bottom);
    const int x0 = std::max(a.x - r, left), x1 = std::min(a.x + r, right);
    const long long r2 = (long long)r * r;
    const std::ptrdiff_t rowStep = std::ptrdiff_t(W) * ch; // signed: T[c - rowStep] looks one row up
    auto inRegion = [&](int x, int y, int& sx, int& sy) {
        sx = x + ox;
        sy = y + oy;
        if (disc && (long long)(sx - b.x) * (sx - b.x) + (long long)(sy - b.y) * (sy - b.y) > r2)
            return false;
        if (sx >= 1 && sx <= W - 2 && sy >= 1 && sy <= H - 2)
            return true;
        // A pixel on an image edge reads its source there too.
        return imageEdges != 0 && sx >= 0 && sx < W && sy >= 0 && sy < H &&
               (x == 0 || y == 0 || x == W - 1 || y == H - 1);
    };
    // Defect pixels left as they are would pass their colour into the healing as its border:
    // the pixels beside them heal over their other neighbours instead.
    std::vector<unsigned char> blocked;
    if (defects) {
        blocked.assign(defects, defects + std::size_t(W) * H);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                int sx, sy;
                if (inRegion(x, y, sx, sy))
                    blocked[std::size_t(y) * W + x] = 0;
            }
    }
    auto besideBlocked = [&](int x, int y) {
        if (blocked.empty())
            return false;
        const std::size_t i = std::size_t(y) * W + x;
        return (x > 0 && blocked[i - 1]) || (x < W - 1 && blocked[i + 1]) || (y > 0 && blocked[i - std::size_t(W)]) ||
               (y < H - 1 && blocked[i + std::size_t(W)]);
    };
    // One sweep of successive over-relaxation (omega 1: Gauss-Seidel); the largest change made.
    auto sweepOnce = [&](float omega) {
        float largest = 0.0f;
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                int sx, sy;
                if (!inRegion(x, y, sx, sy))
                    continue;
                float* T = buffer + (std::size_t(y) * W + x) * ch;
                const float* S = buffer + (std::size_t(sy) * W + sx) * ch;
                const bool nearDefect = besideBlocked(x, y);
                if (x >= 1 && y >= 1 && x <= W - 2 && y <= H - 2 && sx >= 1 && sy >= 1 && sx <= W - 2 && sy <= H - 2 &&
                    !nearDefect) {
                    for (int c = 0; c < ch; ++c) {
                        const float around = (T[c + ch] + T[c - ch]) + T[c - rowStep] + T[c + rowStep];
                        const float source = (S[c - ch] + S[c + ch]) + S[c - rowStep] + S[c + rowStep];
                        const float next = S[c] + 0.25f * (around - source);
                        const float v = omega == 1.0f ? next : T[c] + omega * (next - T[c]);
                        largest = std::max(largest, std::abs(v - T[c]));
                        T[c] = v;
                    }
                    continue;
                }
                // On the image's edge or beside a defect: the differences to the neighbours that
                // target and source both have.
                const std::size_t i = std::size_t(y) * W + x;
                auto held = [&](std::size_t n) { return !nearDefect || !blocked[n]; };
                const bool has[4] = {x > 0 && sx > 0 && held(i - 1), x < W - 1 && sx < W - 1 && held(i + 1),
                                     y > 0 && sy > 0 && held(i - std::size_t(W)),
                                     y < H - 1 && sy < H - 1 && held(i + std::size_t(W))};
                const std::ptrdiff_t step[4] = {-std::ptrdiff_t(ch), std::ptrdiff_t(ch), -rowStep, rowStep};
                const int count = int(has[0]) + int(has[1]) + int(has[2]) + int(has[3]);
                if (count == 0)
                    continue;
                for (int c = 0; c < ch; ++c) {
                    float difference = 0.0f;
                    for (int k = 0; k < 4; ++k)
                        if (has[k])
                            difference += T[c + step[k]] - S[c + step[k]];
                    const float next = S[c] + difference / float(count);
                    const float v = omega == 1.0f ? next : T[c] + omega * (next - T[c]);
                    largest = std::max(largest, std::abs(v - T[c]));
                    T[c] = v;
                }
            }
        }
        return largest;
    };
    // Gauss-Seidel shrinks the slowest error mode of a region of side n by about cos^2(pi / (n + 1))
    // a sweep: 251 sweeps settle small spots but leave much of a large spot's defect in place. A
    // side that heals to the image's edge holds nothing fixed, which doubles the slowest mode's
    // reach.
    const int free = (y0 == 0 || x0 == 0 || y1 == H - 1 || x1 == W - 1) ? 2 : 1;
    const int n = std::max(1, free * (std::max(y1 - y0, x1 - x0) + 1));
    const double slowest = std::cos(M_PI / double(n + 1));
    float last = 0.0f;
    for (int sweep = 0; sweep < kSweeps; ++sweep) {
        last = sweepOnce(1.0f);
        if (cancelledOn(progress))
            return;
        if (progress)
            progress->step();
    }
    // The remaining error is about the last change over (1 - the rate): go on, over-relaxed at the
    // optimal factor, until it is below a quarter of an 8-bit level.
    if (double(last) / (1.0 - slowest * slowest) > kHealTolerance) {
        const double omega = 2.0 / (1.0 + std::sqrt(1.0 - slowest * slowest));
        for (int extra = 0; extra < kMaxExtraSweeps; ++extra) {
            const float change = sweepOnce(float(omega));
            if (cancelledOn(progress))
                return;
            if (double(change) / (2.0 - omega) <= kHealTolerance)
                break;
        }
    }
    // Only the pixels the sweeps updated are clamped: pixels kept as boundary values may hold
    // float samples outside 0..1 that are not this engine's to change.
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            int sx, sy;
            if (!inRegion(x, y, sx, sy))
                continue;
            float* T = buffer + (std::size_t(y) * W + x) * ch;
            for (int c = 0; c < ch; ++c)
                T[c] = T[c] > 1.0f ? 1.0f : (T[c] < 0.0f ? 0.0f : T[c]);
            if (healed)
                healed[std::size_t(y) * W + x] = 1;
        }
    if (progress)
        progress->step();
}

namespace {

// The samples of the spot square, bit for bit (a NaN equals itself, -0 differs from 0).
using SpotSamples = std::vector<std::uint32_t>;

SpotSamples spotSquare(const std::vector<float>& buffer, const IRect& spot, const IRect& area, int ch)
{
    const std::size_t row = std::size_t(spot.width()) * ch;
    SpotSamples out(row * std::size_t(spot.height()));
    for (int y = spot.top; y < spot.bottom; ++y) {
        const float* from = buffer.data() + (std::size_t(y - area.top) * area.width() + (spot.left - area.left)) * ch;
        std::memcpy(out.data() + std::size_t(y - spot.top) * row, from, row * sizeof(float));
    }
    return out;
}

bool healSpot(RestoreContext& filter, const IPoint& pt, const RetouchToolOptions& rawOptions)
{
    qCWarning(lcRestore, "PentimoreSpot(): pt = (%d,%d)\n", pt.x, pt.y);
    PixelPlane* plane = filter.snapshot;
    if (!plane || plane->width() <= 0 || plane->height() <= 0 || !plane->rect().contains(pt.x, pt.y))
        return false;
    const RetouchToolOptions options = rawOptions.sanitized();
    ProgressData* progress = &filter.progress();
    ProgressData::SubStageGuard stage(progress);

    const PixelFormat format(plane->channelMask(ChannelMasks::Color), ChannelF32);
    const int ch = format.count();
    const int r = options.spotSize / 2;
    const IRect spot = IRect(pt.x - r, pt.y - r, pt.x + r + 1, pt.y + r + 1).intersected(plane->rect());
    const IRect area =
        IRect(spot.left - 3 * r, spot.top - 3 * r, spot.right + 3 * r, spot.bottom + 3 * r).intersected(plane->rect());
    const int W = area.width(), H = area.height();
    const IPoint a(pt.x - area.left, pt.y - area.top);
    filter.dirtyTiles.clear();
    if (ch == 0)
        return true; // no colour channel: nothing to heal, nothing to show as changed

    std::vector<float> buffer(std::size_t(W) * H * ch, 0.0f); // no room: the entry says so
    const int stride = ch * 4 * W;
    tGetData(*plane, area, buffer.data(), stride, format);
    const SpotSamples before = spotSquare(buffer, spot, area, ch);
    const FiniteStandIns standIns(buffer);

    const SpotBand band = spotBand(a, r, W, H, ch, buffer.data());
    const SpotDefects defects(band, W, H, ch, buffer.data());
    {
        ProgressData::SubStageGuard nested(progress);
        progress->NextStage(0.2);
        // A defect that reaches the image's edge heals up to it: held fixed, the edge pixels would
        // keep the defect and pull the healed spot towards it.
        const unsigned edges = spotImageEdges(band.mild, area, plane->size());
        const IPoint b = findSourceFor(a, r, W, H, ch, buffer.data(), progress, options.spotEllipse, edges, band, defects);
        if (progress->IsCanceled())
            return false;
        progress->NextStage(0.8);
        spotPoissonHeal(a, b, r, options.spotEllipse, W, H, ch, buffer.data(), progress, nullptr, edges,
                        defects.map());
    }
    if (progress->IsCanceled())
        return false;
    // A healing that kept some of the defect (no clean source, pixels it could not reach) is no
    // success: the picture stays as it was.
    if (spotKeepsDefect(a, r, options.spotEllipse, W, H, ch, buffer.data(), band)) {
        qCWarning(lcRestore, "PentimoreSpot(): the healed spot still holds the defect\n");
        filter.errorText = restoreText(kSpotDefectText);
        return false;
    }

    const long long r2 = (long long)r * r;
    standIns.restoreOutside(buffer, [&](std::size_t i) {
        const long long dx = (long long)((i / ch) % W) - a.x, dy = (long long)((i / ch) / W) - a.y;
        return std::abs(dx) <= r && std::abs(dy) <= r && (!options.spotEllipse || dx * dx + dy * dy <= r2);
    });
    // A healing that leaves every sample as it was (a spot with no room for a source) writes
    // nothing: an update list without tiles leaves no undo step.
    if (spotSquare(buffer, spot, area, ch) == before)
        return true;
    const float* first = buffer.data() + (std::size_t(spot.top - area.top) * W + (spot.left - area.left)) * ch;
    tSetData(*plane, spot, first, stride, format);
    filter.dirtyTiles.add(spot);
    return true;
}

} // namespace

bool PentimoreSpot(RestoreContext& filter, const IPoint& pt, const RetouchToolOptions& options)
{
    return failCleanlyWithoutMemory(filter, [&] { return healSpot(filter, pt, options); });
}

} // namespace Filters
} // namespace Document
} // namespace Orvex
