#pragma once

#include "foundation/PointT.h"
#include "foundation/RectT.h"

#include <vector>

// The Spot Remover engine: heals a small round defect around one clicked point without any
// stroke-map marks. It rates 4r candidate squares on a ring about 1.5r to 3r around the spot
// (one per direction, each distance jittered by a generator seeded from the point, so the same
// click gives the same candidates) and heals the spot square by Poisson cloning from the best:
// 251 Gauss-Seidel sweeps in place make the spot's Laplacian that of the source while the pixels
// around it stay fixed, so the result joins its surroundings without a seam.
//
// A spot that stands out from the band around it (a defect, not a mild blemish) is rated by its
// surroundings alone: the ring of spotSurroundMargin(r) pixels around the part to heal, as a
// rating that includes the defect favours the candidates that look like it. The ring's differences
// count mostly for what the healing cannot take up (an offset, on a closed border a linear one):
// a source that continues an edge under other light beats one that shifts the edge. A source that holds
// more detail than the band (an edge, another defect) pays for the excess, which would be cloned
// into the spot. Its source is then the best candidate that holds none of the spot and lies wholly
// in the read square (or, for a defect cut by the image's edge, lies along that edge at the
// defect's own distance from it), of the ring and of a grid of a third of the radius over that
// square. Of the best rated of those, apart from one another, each heals the spot on trial, and
// the one whose healing lies nearest the median of theirs wins (not for a defect at the image's
// edge): the thin ring cannot tell a source that brings in a blob its neighbours on the grid
// share. The source then moves by a pixel where the healing leaves less of the ring's differences
// there, by up to three where that leaves far more than the band's own detail would (then paying
// for more on its inside than the chosen one holds): the candidates lie a third of the radius
// apart, and an edge met a pixel or a few off shows as a jog or a kink. A spot in a band of many
// colours counts as a defect when most of its pixels match no colour of the band. Where 251
// sweeps have not settled the healing (large spots), it goes on over-relaxed until the remaining
// error is below a quarter of an 8-bit level. A defect that reaches the image's edge heals up to
// it (held fixed, the edge's pixels would keep the defect and pull the healing towards it).
//
// It works in 32-bit float on every colour channel of the plane (ids 1 to 12; alpha and masks are
// not touched), reads only the square of side 8r + 1 around the spot and writes only the spot
// square (r = spotSize / 2), adding it to the update list. Healed samples are clamped to 0..1;
// every pixel that was not healed (outside the disc, the outermost row and column of the read
// square inside the image, pixels whose source would leave it) keeps its samples bit for bit.
//
// Defects nearby (pixels of the spot's colours that the band around it lacks) are neither copied as
// source nor held as the healing's border. Returns true when the spot square was written back,
// or when the healing left every sample as it was (then nothing is written and the update list
// stays empty: a click that changed nothing leaves no undo step); false, with nothing written,
// when there is no work plane, the point lies outside it, the run was cancelled, or the healed
// part still holds pixels of the defect (then with the filter's error text, kSpotDefectText, as
// the user can mend it). Runs on the filter's worker thread with the
// filter's progress record (0.2 search, 0.8 healing).

namespace Orvex {
namespace DataStorage {
class ProgressData;
}
namespace Document {
namespace Filters {

class RestoreContext;
struct RetouchToolOptions;

bool PentimoreSpot(RestoreContext& filter, const IPoint& pt, const RetouchToolOptions& options);

// The pieces, on a W x H buffer of ch floats a pixel (row-major, rows back to back). Any thread;
// they keep nothing. A null progress record means no steps and no cancellation.

// Sides of the buffer that lie on the image's edge.
constexpr unsigned kSpotEdgeTop = 1, kSpotEdgeBottom = 2, kSpotEdgeLeft = 4, kSpotEdgeRight = 8;
// The sides that heal up to the image's edge for a read square `area` of an image of `size`: those
// of a defect's square that lie on the edge; none for a mild spot.
unsigned spotImageEdges(bool mild, const IRect& area, const ISize& size);
// The centre of the best candidate square for target a, or a itself when no candidate was rated;
// disc tells what will be healed (the disc, else the whole square), imageEdges the sides that heal
// up to the image's edge (see spotPoissonHeal).
// A source that holds none of the defect's pixels (SpotDefects) is preferred to any that does;
// among those, one whose tone inside its rim (in its centre and four quarters, against the plane
// of its rim) stands out from that of the eight best rated pays for the difference, as the
// healing would bring it into the spot as a tone step (not for a spot cut by the image's edge).
IPoint findSpotSource(const IPoint& a, int r, int W, int H, int ch, const float* buffer,
                      DataStorage::ProgressData* progress, bool disc = true, unsigned imageEdges = 0);
// Squared differences (on the 0..255 scale) of the squares around q and a; pixels of either
// square outside the buffer cost the maximum.
float spotSquareCost(const IPoint& q, const IPoint& a, int r, int W, int H, int ch, const float* buffer);
// The band just outside the disc of radius r around a, channel by channel: mean and standard
// deviation, its detail, and whether the spot is mild (each channel's mean over the disc stays near
// the band's, and most of the disc's pixels have a colour of the band within 0.08; the candidates
// are then rated with the spot, spotSquareCost).
// Band pixels of a colour that covers a tenth of the disc or more but much less of the band (under
// half, and under half its share of the disc) belong to a defect nearby and are left out; so do
// those of a colour that covers half the disc or more and under 12 % of the rest of the buffer (a
// band that is itself defect). A band left with no pixel moves outwards past the defect.
struct SpotBand
{
    bool mild = true;
    std::vector<double> mean, spread;
    double detail = 0.0; // mean squared difference to the right and lower neighbours, all channels
    // Colours (ch floats each, sampled) of the band, and of the disc's pixels that match none of
    // them (the defect's; only for a spot that is not mild). A colour of under a tenth of the disc,
    // or one the rest of the read square holds at half its share of the disc or more, is the
    // picture's and no defect colour.
    std::vector<float> colours, defectColours;
};
SpotBand spotBand(const IPoint& a, int r, int W, int H, int ch, const float* buffer);
bool spotIsMild(const IPoint& a, int r, int W, int H, int ch, const float* buffer);
// The pixels of the buffer that look like the spot's defect: within 0.08 of one of its colours
// and of none of the band's. They include a defect nearby that the healing must neither copy nor
// hold as its border. None for a mild spot.
class SpotDefects
{
public:
    SpotDefects() = default;
    SpotDefects(const SpotBand& band, int W, int H, int ch, const float* buffer);
    bool empty() const { return m_map.empty(); }
    bool at(int x, int y) const { return !m_map.empty() && m_map[std::size_t(y) * m_width + x] != 0; }
    bool anyIn(const IRect& rect) const; // clipped to the buffer
    const unsigned char* map() const { return m_map.empty() ? nullptr : m_map.data(); }

private:
    int m_width = 0, m_height = 0;
    std::vector<unsigned char> m_map;
    std::vector<int> m_sums; // (W + 1) x (H + 1) sums from the top-left corner
};
// Whether the part of radius r around a (a disc when disc is set) holds two touching pixels of
// the defect's colours that the band does not hold (a lone one is the picture's texture or the
// healing's clamp): after the healing, a failure.
bool spotKeepsDefect(const IPoint& a, int r, bool disc, int W, int H, int ch, const float* buffer, const SpotBand& band);
// True when the source part of radius r around q neither meets the part to heal around a nor
// reaches the outermost row or column of the buffer (which the healing does not read), except
// where the part to heal reaches a side named in imageEdges and q lies at a's distance from it;
// nor holds, with the neighbours the healing reads, one of the given defect pixels.
bool spotSourceIsClean(const IPoint& q, const IPoint& a, int r, bool disc, int W, int H, unsigned imageEdges = 0,
                       const SpotDefects* defects = nullptr);
// How far the rating of a spot that is not mild reaches beyond the part to heal.
int spotSurroundMargin(int r);
// The rating of a spot that is not mild, over the ring from the disc out to radius
// r + spotSurroundMargin(r) (when disc is false, the square of that radius without the square of
// radius r), target pixels outside the buffer left out: the squared differences of source and
// target less the plane fitted to them (the mean only where the ring is open: beyond the picture
// or on another defect), which the healing takes up, plus 0.3 of the plain squared differences and
// half the squared differences of their steps to the right and below; plus, for each pixel of the
// candidate's own disc (or square), how far its colour lies outside the band's mean give or take three deviations
// (at least 0.08); plus the part of its detail (squared differences to the right and lower
// neighbours) beyond twice the band's for as many pixels; where the ring reaches beyond the
// buffer (the image's edge), the part of its detail short of half the band's too.
// Target pixels among the given defects are left out of the rating too.
// A source pixel's foreign cost (foreign, W x H, from spotForeignCosts) is added for each pixel
// of its disc (or square) when given. alignment, when given, gets what the healing leaves of the
// ring's differences (the squared differences less the plane or mean, and the steps' part); ring
// the part of the rating from the ring alone (alignment plus the weighted plain differences).
float spotSurroundCost(const IPoint& q, const IPoint& a, int r, bool disc, int W, int H, int ch, const float* buffer,
                       const SpotBand& band, const SpotDefects* defects = nullptr, const float* foreign = nullptr,
                       float* alignment = nullptr, float* ring = nullptr);
// For every pixel of the buffer, how far its colour lies from the nearest of the band's (beyond
// 0.08 in the channel farthest off; ch times its square on the 0..255 scale): a source that holds
// colours its surroundings lack would clone them into the spot. None for a mild spot.
std::vector<float> spotForeignCosts(const SpotBand& band, int W, int H, int ch, const float* buffer);
// Heals the square around a in place from the square around b (disc of radius r only when disc is
// set). healed, when given (W x H bytes), gets 1 for every pixel the sweeps update. The outermost
// rows and columns of the buffer stay fixed, except on the sides named in imageEdges: there they
// heal too, each over the neighbours that it and its source have. Defect pixels (defects, W x H,
// non-zero) that are not healed are no border either: the pixels beside them heal over their
// other neighbours.
void spotPoissonHeal(const IPoint& a, const IPoint& b, int r, bool disc, int W, int H, int ch, float* buffer,
                     DataStorage::ProgressData* progress, unsigned char* healed = nullptr, unsigned imageEdges = 0,
                     const unsigned char* defects = nullptr);

} // namespace Filters
} // namespace Document
} // namespace Orvex
