/*
 * Recovers a group's own colour from its composite, strip by strip. For each strip the coverage
 * and the backdrop's transparency are loaded as doubles, then each colour channel is loaded,
 * corrected and stored, and the transparency is written last. Every input of a step is copied out
 * before its output is stored, which is what lets out share channels with the composite and the
 * coverage.
 */
#include "document/compositing/BackdropBackOut.h"

#include "storage/ChannelId.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Orvex::Document::Detail {

using namespace DataStorage;

namespace {

// Strips keep the temporary buffers small: a rectangle 1000 samples wide needs 64000 doubles a
// buffer, whatever its height.
constexpr int kRows = 64;

bool usable(int t)
{
    return t == ChannelU8 || t == ChannelU16 || t == ChannelF32;
}

double scaleOf(int t)
{
    return t == ChannelU8 ? 255.0 : t == ChannelU16 ? 65535.0 : 1.0;
}

// The rectangle's samples as values 0..1 (float samples as stored).
std::vector<double> load(const DataChannel& c, const IRect& r)
{
    const size_t n = size_t(r.width()) * size_t(r.height());
    std::vector<double> out(n);
    const double s = scaleOf(c.type());
    auto read = [&](auto* buffer) {
        getData(c, r, buffer, unsigned(r.width() * sizeof(*buffer)));
        for (size_t i = 0; i < n; ++i)
            out[i] = double(buffer[i]) / s;
    };
    if (c.type() == ChannelU8) {
        std::vector<uint8_t> b(n);
        read(b.data());
    } else if (c.type() == ChannelU16) {
        std::vector<uint16_t> b(n);
        read(b.data());
    } else {
        std::vector<float> b(n);
        read(b.data());
    }
    return out;
}

template <typename T>
void storeAs(DataChannel& c, const IRect& r, const std::vector<double>& v, double s, bool round)
{
    std::vector<T> b(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        // Clamping first keeps the integer cast in range: 1.0 becomes 255.5 for 8-bit and
        // truncates to 255, while 0.5 becomes 128. Float samples skip the half, which would shift
        // them.
        const double x = std::clamp(v[i], 0.0, 1.0) * s;
        b[i] = T(round ? x + 0.5 : x);
    }
    setData(c, r, b.data(), unsigned(r.width() * sizeof(T)));
}

void store(DataChannel& c, const IRect& r, const std::vector<double>& v)
{
    if (c.type() == ChannelU8)
        storeAs<uint8_t>(c, r, v, 255.0, true);
    else if (c.type() == ChannelU16)
        storeAs<uint16_t>(c, r, v, 65535.0, true);
    else
        storeAs<float>(c, r, v, 1.0, false);
}

void backOutRect(PixelPlane& out, const PixelPlane& g, const PixelPlane& b, const DataChannel& coverage,
                 const IRect& r, uint32_t colours)
{
    const std::vector<double> ag = load(coverage, r);
    const DataChannel* ba = b.channel(ChannelIds::Alpha);
    // A backdrop transparency of another sample type counts as opaque, just like a missing one.
    const std::vector<double> a0 = ba && usable(ba->type()) ? load(*ba, r) : std::vector<double>(ag.size(), 1.0);
    for (ChannelIdIterator it(colours); !it.atEnd(); ++it) {
        const DataChannel* gc = g.channel(*it);
        const DataChannel* bc = b.channel(*it);
        // A channel skipped here keeps what out already held, and the others still go on.
        if (!gc || !bc || !out.hasChannel(*it) || !usable(gc->type()) || !usable(bc->type()) ||
            !usable(out.channel(*it)->type()))
            continue;
        std::vector<double> c = load(*gc, r);
        const std::vector<double> c0 = load(*bc, r);
        // With c 0.6, c0 0.4, a0 1 and ag 0.5 the factor is 1 / 0.5 - 1 = 1, so c becomes 0.8;
        // laid over 0.4 at half coverage that gives 0.6 again. Where ag is 0 the test avoids the
        // division and the composite's colour stays.
        for (size_t i = 0; i < c.size(); ++i)
            if (ag[i] > 0.0)
                c[i] += (c[i] - c0[i]) * (a0[i] / ag[i] - a0[i]);
        store(*out.channelRW(*it), r, c);
    }
    if (out.hasChannel(ChannelIds::Alpha))
        if (DataChannel* oa = out.channelRW(ChannelIds::Alpha); usable(oa->type()))
            store(*oa, r, ag);
}

} // namespace

void BackOutBackdrop(PixelPlane& out, const PixelPlane& composite, const PixelPlane& backdrop,
                     const DataChannel& coverage, const RectRegion& area, uint32_t colourChannels)
{
    if (!usable(coverage.type()))
        return;
    const IRect bounds = out.rect().intersected(composite.rect()).intersected(coverage.rect());
    for (const IRect& whole : area) {
        const IRect r = whole.intersected(bounds);
        if (r.isEmpty())
            continue;
        for (int top = r.top; top < r.bottom; top += kRows)
            backOutRect(out, composite, backdrop, coverage, IRect(r.left, top, r.right, std::min(r.bottom, top + kRows)),
                        colourChannels & ChannelMasks::Color);
    }
}

} // namespace Orvex::Document::Detail
