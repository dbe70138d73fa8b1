// Translations between pixel-format codes and the tiled storage's layouts.
#include "cmm/engine/CmmLog.h"
#include "cmm/engine/ColorFormat.h"
#include "cmm/manager/ColorModels.h"
#include "storage/PixelFormat.h"

#include <algorithm>
#include <vector>

namespace Orvex::CMM {

using DataStorage::ChannelType;
using DataStorage::PixelFormat;

namespace {
// The plain masks, then the masks with alpha, indexed by model.
constexpr quint32 kModelMasks[12] = {0x0000, 0x0002, 0x001C, 0x01E0, 0x0E00, 0x1000,
                                     0x0000, 0x2002, 0x201C, 0x21E0, 0x2E00, 0x1000};
// Bits 1 to 12 are the colour channels; bit 0 and the alpha bit 13 fall outside, so masking with
// this leaves just the colour part.
constexpr quint32 kColorIds = 0x1FFE;

bool isColorId(int id) { return id >= 1 && id <= 12; }
} // namespace

int ColorModelFromSignature(quint32 signature)
{
    switch (signature) {
    case 0x47524159u: return 1; // 'GRAY'
    case 0x52474220u: return 2; // 'RGB '
    case 0x434D594Bu: return 3; // 'CMYK'
    case 0x4C616220u: return 4; // 'Lab '
    default: return 0;
    }
}

int colorModelOfSpace(int space)
{
    switch (space) {
    case cColorFormat::SpaceLab: return 4;
    case cColorFormat::SpaceGray: return 1;
    case cColorFormat::SpaceRGB: return 2;
    case cColorFormat::SpaceCMYK: return 3;
    default: return 0;
    }
}

// The half with alpha starts at index 6, so RGB (2) with alpha reads entry 8, 0x201C. Models 0 and
// 5 have the same entry in both halves, so asking for alpha changes nothing there.
quint32 colorModelMask(int model, bool withAlpha)
{
    if (model < 0 || model > 5)
        return 0;
    return kModelMasks[model + (withAlpha ? 6 : 0)];
}

int colorModelOfMask(quint32 channelMask)
{
    // Alpha is dropped before the match, so 0x201C gives 2 like 0x001C. The match is exact: a
    // partial set such as 0x000C, or colours of two models, gives 0.
    switch (channelMask & kColorIds) {
    case 0x0002: return 1;
    case 0x001C: return 2;
    case 0x01E0: return 3;
    case 0x0E00: return 4;
    case 0x1000: return 5;
    default: return 0;
    }
}

PixelFormat cColorFormat::toChannelFormat(quint32 code)
{
    const cColorFormat f(code);
    if (f.flavour()) {
        CMM_CRIT() << "CMM Flavor in color format not supported\n";
        return PixelFormat();
    }
    ChannelType type;
    switch (f.sampleType()) {
    case Float: type = DataStorage::ChannelF32; break;
    case Byte: type = DataStorage::ChannelU8; break;
    case Word: type = DataStorage::ChannelU16; break;
    default: return PixelFormat();
    }
    // The colour space alone decides the channels; only exactly one extra channel is laid out.
    const int model = colorModelOfSpace(f.colorSpace());
    PixelFormat layout(colorModelMask(model, f.extraChannels() == 1), type);
    if (layout.count() > 0 && (f.reverse() || f.swapFirst())) {
        std::vector<PixelFormat::Entry> pairs;
        for (int i = 0; i < layout.count(); ++i)
            pairs.push_back(layout.entry(i));
        // The rotation runs over reverse iterators, so the last channel moves to the front: R G B
        // A becomes A R G B. It has to come before the reversal, which then gives B G R A; the
        // other order would give R A B G.
        if (f.swapFirst() && pairs.size() > 1)
            std::rotate(pairs.rbegin(), pairs.rbegin() + 1, pairs.rend());
        if (f.reverse())
            std::reverse(pairs.begin(), pairs.end());
        // assign gets a bare pointer, so an entry with id -1 marks the end of the list.
        pairs.push_back({-1, 0});
        layout.assign(pairs.data());
    }
    return layout;
}

quint32 cColorFormat::fromChannelFormat(const PixelFormat &format)
{
    if (format.commonType() == 0) {
        CMM_CRIT() << "Not identical pixel type in Orvex pixel format not supported\n";
        return 0;
    }
    const quint32 mask = format.channelMask();
    int space, model;
    switch (mask & kColorIds) {
    case 0x0002: space = SpaceGray; model = 1; break;
    case 0x001C: space = SpaceRGB; model = 2; break;
    case 0x01E0: space = SpaceCMYK; model = 3; break;
    case 0x0E00: space = SpaceLab; model = 4; break;
    default: return 0;
    }
    const quint32 colorMask = kModelMasks[model];
    const int colors = __builtin_popcount(colorMask);
    bool reversed = false;
    if (colors > 1) {
        std::vector<int> pos;
        // Each round clears the lowest set bit, so slots are gathered by rising id, for RGB 2, 3,
        // 4. A B G R order yields falling slots and counts as backward; G R B yields 1, 0, 2 and
        // is refused.
        for (quint32 m = colorMask; m; m &= m - 1)
            pos.push_back(format.slot(__builtin_ctz(m)));
        bool forward = true, backward = true;
        for (size_t i = 1; i < pos.size(); ++i) {
            forward = forward && pos[i] == pos[i - 1] + 1;
            backward = backward && pos[i] == pos[i - 1] - 1;
        }
        if (!forward && !backward)
            return 0;
        reversed = !forward;
    }
    int sample;
    switch (format.commonType()) {
    case DataStorage::ChannelF32: sample = Float; break;
    case DataStorage::ChannelU16: sample = Word; break;
    case DataStorage::ChannelU8: sample = Byte; break;
    default: return 0;
    }
    const quint32 code = quint32(space) << 16 | quint32(colors) << 3 | quint32(sample) | (reversed ? 1u << 10 : 0u);
    const int total = __builtin_popcount(mask & ~1u);
    const int extra = total - colors;
    if (extra <= 0)
        return code;
    if (total > format.count())
        return 0;
    // The last entry tells which end holds the extras, and they must all lie together there. X R G
    // B A has two extras, but the second entry from the end is B, so it is refused.
    if (!isColorId(format.id(total - 1))) {
        for (int i = total - extra; i < total; ++i)
            if (isColorId(format.id(i)))
                return 0;
        // Bit 11 is set when bit 10 alone would put the extras at the wrong end: R G B A sets
        // neither bit, B G R A both, A R G B only bit 11 and A B G R only bit 10.
        return code | quint32(extra & 7) << 7 | (reversed ? 1u << 11 : 0u);
    }
    for (int i = 0; i < extra; ++i)
        if (isColorId(format.id(i)))
            return 0;
    return code | quint32(extra & 7) << 7 | (reversed ? 0u : 1u << 11);
}

} // namespace Orvex::CMM
