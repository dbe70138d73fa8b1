#pragma once

#include "restore/solver/MembraneFill.h"

#include <cstdint>

// The tone a large hole should have where the restorer fills it, for ImageRestorerImpl1: the
// image's known pixels averaged over blocks of kBlock x kBlock, the blocks without a known pixel
// solved as a membrane (each the mean of its neighbours) from the known ones. Deep in a hole the
// pixel-by-pixel fill has only what it has filled itself to match against, so a front drags the
// tone of its own rim inward until it meets another front; the guide says which tone belongs
// there, as a coarse level guides a fine one.
//
// penalty(t, c) is the squared RGB difference of the guide at the target's block and at the
// candidate's block (a candidate is a known pixel, so its block holds its own surroundings'
// average). One thread builds it; penalty() only reads.

namespace Orvex {
namespace ns_Pentimore_v3 {

class ToneGuide
{
public:
    static constexpr int kBlock = 8;

    // pixels: 0x..RRGGBB, pixelStride in pixels; mask: width bytes a row, knownMarker = known.
    void build(const std::uint32_t* pixels, int pixelStride, const std::uint8_t* mask, std::uint8_t knownMarker,
               int width, int height);
    void clear();

    double penalty(int tx, int ty, int cx, int cy) const
    {
        const int t = (ty / kBlock) * m_blocksAcross + tx / kBlock;
        const int c = (cy / kBlock) * m_blocksAcross + cx / kBlock;
        double sum = 0.0;
        for (const DataStorage::MembraneValues& channel : m_tone) {
            const double d = double(channel.data()[t]) - double(channel.data()[c]);
            sum += d * d;
        }
        return sum;
    }

private:
    int m_blocksAcross = 0;
    DataStorage::MembraneValues m_tone[3]; // blue, green, red
};

} // namespace ns_Pentimore_v3
} // namespace Orvex
