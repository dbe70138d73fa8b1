#pragma once
// The pixels of a fill are copies, laid in pieces that each continue one stretch of the rim; deep
// in a large hole two pieces meet in a step of tone that neither source holds, and the fill shows
// as a patchwork. The seams are blended as General Processing blends its pasted squares
// (SeamBlend): each piece keeps its texture, the steps between pieces go, and the change reaches
// the plane's colour channels as an offset to what the pairs copied, at the plane's depth.

#include "foundation/PointT.h"
#include "foundation/RectT.h"
#include "restore/engines/core_v3/RestorerRecords.h"

#include <cstdint>
#include <functional>
#include <vector>

// QImage, RectRegion, DataChannel and PixelPlane are declared by RestorerRecords.h.
namespace Orvex {
namespace ns_Pentimore_v3 {

class FillSeams
{
public:
    // The planes whose colour the matching image shows sample for sample: RGB or grey.
    static bool blends(const DataStorage::PixelPlane& plane);

    // image: the matching image (32 bits a pixel); mask: 0 where a pixel is known and may be read,
    // of the image's size; pairs: the fill, in image coordinates.
    FillSeams(const QImage& image, const std::uint8_t* mask, const std::vector<PixelPair>& pairs);

    // Blends the fill's seams; false when cancelled, and then apply() changes nothing. stepped,
    // when set, is called after each of its three phases (the pieces read, solved, judged).
    bool blend(const std::function<bool()>& cancelled, const std::function<void()>& stepped = {});

    // Adds the blend's change to the plane's colour channels, the image's (0, 0) at origin, and
    // lists the 64 x 64 tiles of the rebuilt pixels; false when it changed nothing.
    bool apply(DataStorage::PixelPlane& plane, const IPoint& origin, RectRegion* tiles) const;

    // The fill after blend(), 4 bytes a pixel as the image holds them (blue, green, red, pad).
    const std::vector<std::uint8_t>& blended() const { return m_blended; }

private:
    // The reach of the mean a piece's tone shift is read by, and the least mean shift, in levels,
    // for which a piece takes the blend.
    static constexpr int kPatchReach = 4;
    static constexpr double kLeastShift = 1.0;
    // A piece whose shift is less than this share of its rim's own steps holds a texture or a
    // structure the blend would smear (stripes whose copies meet out of step): it stays.
    static constexpr double kGrainShare = 0.4;
    // How far about a piece its rim's own steps are read.
    static constexpr int kRimReach = 16;
    // A rim stepping harder than kHardStep levels between more than kMostHard of its neighbours
    // shows a structure (bricks, stripes, twigs): there the blend washes the pieces' edges into
    // one another, and the copies stay.
    static constexpr double kHardStep = 24.0;
    static constexpr double kMostHard = 0.01;
    // How far about each pixel of a patch the mean of the blend's change it takes reaches (the
    // patches are small: 6 gave the same figures on the photos).
    static constexpr int kSmoothReach = 4;

    struct Piece
    {
        std::vector<int> pixels;
        int x0, y0, x1, y1;
        double grain = 0.0; // the rim's mean tone step
        double width = 0.0; // twice its pixels over its rim pixels
    };
    float tone(std::size_t i) const;
    std::vector<Piece> pieces() const;
    double toneShift(const Piece& piece) const;
    std::vector<IRect> tilesOf(const IPoint& origin, const IRect& all) const;
    void takeExact();
    void smoothChange(const std::vector<int>& pixels);
    bool continues(int i, int j) const;
    std::vector<std::vector<int>> patches(const Piece& piece, std::vector<std::int32_t>& label) const;
    void smoothWidePieces(const std::vector<Piece>& open);
    bool unchanged(int channelType) const; // a ChannelType
    float change(std::size_t i, int byte, bool exact) const;
    void addTo(DataStorage::DataChannel& channel, int byte, const IPoint& origin) const;
    struct RimSteps
    {
        double mean = 0.0;
        double hardShare = 0.0;
    };
    RimSteps rimSteps(const Piece& piece) const;

    int m_w = 0, m_h = 0;
    std::vector<std::int32_t> m_source; // per pixel, the index of the pixel copied there or -1
    std::vector<std::uint8_t> m_usable;
    std::vector<std::uint8_t> m_laid;   // the fill as the pairs lay it
    std::vector<std::uint8_t> m_blended;
    std::vector<float> m_change; // per pixel, the blend's change of the three bytes as solved
    bool m_done = false;
};

} // namespace ns_Pentimore_v3
} // namespace Orvex
