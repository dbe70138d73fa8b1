#pragma once
// The host's pixels behind advanceState: three local rectangles (input, output, mask) fetched
// over the pad and widened to about one pad block, so that a plug-in walking tiles costs one
// request per block. The output rectangle goes back when the plug-in leaves it, and once more,
// forced, when the entry returns. Main thread of the plug-in process.
#include <cstdint>
#include <vector>

namespace Orvex {
namespace Glue {

// Left, top, right, bottom in image coordinates; right and bottom exclusive.
struct GlueRect
{
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
    bool operator==(const GlueRect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

class RectHolder
{
public:
    // sampleBytes 0: the image's bytes per channel, taken now: the buffer keeps that width even
    // when a later selector's record gives the image another depth.
    void setRect(const GlueRect& rect, int lo, int hi, int sampleBytes);
    // Also false when the held samples are not of the width a fetch would give them now.
    bool haveData(const GlueRect& rect, int lo, int hi) const;
    const GlueRect& rect() const { return rect_; }
    int loPlane() const { return lo_; }
    int hiPlane() const { return hi_; }
    int sampleBytes() const;
    std::vector<uint8_t>& buffer() { return buf_; }

private:
    GlueRect rect_;
    int widthNow() const;

    int lo_ = 0, hi_ = 0, sample_ = 0, held_ = 0;
    std::vector<uint8_t> buf_;
};

enum RectNumber { RPC_InRect = 0, RPC_OutRect = 1, RPC_MaskRect = 2 };
RectHolder& rectHolder(int rectNum);

// The rectangle fetched for a request of `request` with pixels of pixelBytes, inside bounds, for
// a block of blockBytes: the request itself when it cannot be widened.
GlueRect widenRequest(const GlueRect& request, const GlueRect& bounds, int64_t pixelBytes, int64_t blockBytes);

bool loadRectData(int rectNum, const GlueRect& rect, int lo, int hi);
void fixPointers();
bool syncRectsLoad();
bool saveOutRectData(bool force);
int16_t glueAdvanceState();

}  // namespace Glue
}  // namespace Orvex
