#pragma once

#include "restore/solver/MembraneFill.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The tone a large hole should have where the restorer fills it, for ImageRestorerImpl1: the
// image's known pixels averaged over blocks of kBlock x kBlock, the blocks without a known pixel
// solved as a membrane (each the mean of its neighbours) from the known ones. Deep in a hole the
// pixel-by-pixel fill has only what it has filled itself to match against, so a front drags the
// tone of its own rim inward until it meets another front; the guide says which tone belongs
// there, as a coarse level guides a fine one.
//
// penalty(t, c) is the squared RGB difference of the guide at the target's block and at the
// candidate's block (a candidate is a known pixel, so its block holds its own surroundings'
// average).
//
// The guide also says how grainy the hole should be: each block's spread about its mean (the
// RMS over the three channels of the pixels whose 3 x 3 neighbourhood is known: the rim's own
// pixels often carry the defect's fringe), blocks with fewer than a quarter of such pixels
// solved as a membrane from the known blocks' spreads capped by their steps between neighbours
// (kEdgeGrainCap; a faint spread passes whole, kFaintGrain). grainShortfall(t, c) is the square
// of how far the candidate's block falls short of the guide's spread at the target, less
// kGrainSlack of it; a rougher candidate costs nothing here.
//
// A membrane blurs a band that crosses the hole down to the mean of the whole rim, so the guide
// also continues straight structures that the rim shows on both sides (ToneLines): their runs
// of blocks take the tone between the two ends, a soft band's the ends' profiles across it.
// nearLine() tells the restorer where such a run lies, so that the structure is laid before the
// fronts beside it close over it. A membrane also spreads a fade sharper than the hole is wide
// over the whole hole; where the rim steps one way all round, the hole's blocks take the tone
// along the fade's level lines (ToneFades), and fadeShare() says how surely.
// One thread builds the guide; penalty() and grainShortfall() only read.

namespace Orvex {
namespace ns_Pentimore_v3 {

class ToneGuide
{
public:
    static constexpr int kBlock = 8;
    // A block's spread is an estimate from 64 pixels at most: candidates within this share below
    // the target's fall short of nothing. Without it half of any even grain falls short, and deep
    // targets, whose farther rings are sampled sparsely, went back to the strip along the rim
    // where every pixel is judged.
    static constexpr double kGrainSlack = 0.25;
    // What a known block passes to the hole's membrane is its spread, at most this many times
    // its median step between neighbouring pixels. Grain changes from pixel to pixel, an edge
    // only along its line: the spread of a block that a sharp edge crosses (an outline, a mortar
    // joint, a twig) is the edge's contrast, and the membrane carried it deep into flat fills,
    // whose flat sources then fell short of it (graffiti: a patchwork of outline and mortar
    // pieces in the letters' fills). A ramp's spread is 2.3 times its step per pixel and a
    // grain's about 2 at most, so both pass theirs. A known block keeps its whole spread as a
    // candidate (capped there too, a band's dark pieces strayed beside it). Graffiti holes: the
    // upper quartile of the gradient ratio 1.29 -> 1.14; objects over hole sets 0-2: PSNR median
    // -0.02 dB, mean -0.07 (Garden, FreshFlower down, Dune up; strokes the same).
    static constexpr double kEdgeGrainCap = 5.0;
    // A block's spread up to this passes whole. 8 bits round a faint grain or a slow ramp, under
    // a level from pixel to pixel, to steps that are mostly 0, and the cap took its spread for
    // nothing (saturated petals, orange and red near 255: spreads of 1-2 levels passed 0). An
    // edge's contrast is far above it (graffiti outlines 30-80; its holes keep their bytes).
    // Objects over hole sets 0-2: PSNR median +0.03 dB, mean +0.06 (Garden +1.17 on one set, an
    // orange island in the green gone); strokes the same.
    static constexpr double kFaintGrain = 2.0;

    // pixels: 0x..RRGGBB, pixelStride in pixels; mask: width bytes a row, knownMarker = known.
    void build(const std::uint32_t* pixels, int pixelStride, const std::uint8_t* mask, std::uint8_t knownMarker,
               int width, int height);
    void clear();

    double penalty(int tx, int ty, int cx, int cy) const
    {
        const int t = block(tx, ty), c = block(cx, cy);
        double sum = 0.0;
        for (const DataStorage::MembraneValues& channel : m_tone) {
            const double d = double(channel.data()[t]) - double(channel.data()[c]);
            sum += d * d;
        }
        return sum;
    }

    // The block of (x, y), or one of its eight neighbours, lies on a straight run across the hole.
    bool nearLine(int x, int y) const;

    double grainShortfall(int tx, int ty, int cx, int cy) const
    {
        const double d =
            (1.0 - kGrainSlack) * double(m_grain.data()[block(tx, ty)]) - double(m_grain.data()[block(cx, cy)]);
        return d > 0.0 ? d * d : 0.0;
    }

    // How surely the block of (x, y) takes its tone from a fade's level line (0..1, ToneFades).
    double fadeShare(int x, int y) const { return double(m_fadeShare[std::size_t(block(x, y))]); }
    // The spread the guide gives the block of (x, y).
    double grain(int x, int y) const { return double(m_grain.data()[block(x, y)]); }
    // The luma (Rec. 601) of the guide's tone at the block of (x, y).
    double luma(int x, int y) const
    {
        const int b = block(x, y);
        return 0.114 * double(m_tone[0].data()[b]) + 0.587 * double(m_tone[1].data()[b]) +
               0.299 * double(m_tone[2].data()[b]);
    }
    // How far the guide's tone moves from one block to the next at the block of (x, y): half the
    // steps between its neighbours across and down (one step at the border), all channels as one
    // length (levels a block).
    double relief(int x, int y) const;

private:
    int block(int x, int y) const { return (y / kBlock) * m_blocksAcross + x / kBlock; }
    void buildGrain(const std::uint32_t* pixels, int pixelStride, const std::uint8_t* mask, std::uint8_t knownMarker,
                    int width, int height);
    struct BlockGrain
    {
        int count = 0;      // pixels whose 3 x 3 neighbourhood is known
        double spread = 0;  // their RMS about the block's mean
        double step = 0;    // medianStep() of theirs
    };
    BlockGrain blockGrain(const std::uint32_t* pixels, int pixelStride, const std::uint8_t* mask,
                          std::uint8_t knownMarker, int width, int height, std::size_t cell,
                          std::vector<double>& steps) const;
    static bool knownAround(const std::uint8_t* mask, std::uint8_t knownMarker, int width, int x, int y);
    // The square root of the median of steps (squared RGB differences of a pixel to its right or
    // lower neighbour, the larger); reorders steps.
    static double medianStep(std::vector<double>& steps);

    int m_blocksAcross = 0;
    int m_blocksDown = 0;
    std::vector<std::uint8_t> m_onLine; // of each block
    std::vector<float> m_fadeShare;     // of each block
    DataStorage::MembraneValues m_tone[3]; // blue, green, red
    DataStorage::MembraneValues m_grain;
};

} // namespace ns_Pentimore_v3
} // namespace Orvex
