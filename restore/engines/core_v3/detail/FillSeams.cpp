#include "restore/engines/core_v3/detail/FillSeams.h"

#include "foundation/RectRegion.h"
#include "foundation/RectT.h"
#include "restore/engines/core/detail/MaskedBoxMean.h"
#include "restore/shared/RestoreLog.h"
#include "restore/solver/SeamBlend.h"
#include "storage/ChannelId.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"
#include "storage/TileCursor.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <type_traits>

namespace Orvex {
namespace ns_Pentimore_v3 {

using namespace DataStorage;

namespace {

constexpr int kPixel = 4; // bytes a pixel of the matching image: blue, green, red, pad

// Channel ids of the plane and the byte of the image each follows (-1: the mean of the three).
struct Follow
{
    ChannelId id;
    int byte;
};

// Adds the change d, in levels of the image, to a sample of the plane's depth: 8-bit planes take
// it rounded as the image does, deeper ones at their own precision and floats unclamped (a float
// picture may hold values beyond 0..1).
template <typename T>
void addChange(std::uint8_t* at, float d)
{
    T v;
    std::memcpy(&v, at, sizeof v);
    if constexpr (std::is_same_v<T, std::uint8_t>)
        v = T(std::clamp(int(v) + int(std::lround(d)), 0, 255));
    else if constexpr (std::is_same_v<T, std::uint16_t>)
        v = T(std::clamp(std::lround(float(v) + d * 257.0f), 0L, 65535L));
    else
        v = v + d / 255.0f;
    std::memcpy(at, &v, sizeof v);
}

void addChange(ChannelType type, std::uint8_t* at, float d)
{
    switch (type) {
    case ChannelU8: addChange<std::uint8_t>(at, d); break;
    case ChannelU16: addChange<std::uint16_t>(at, d); break;
    case ChannelF32: addChange<float>(at, d); break;
    default: break;
    }
}

} // namespace

bool FillSeams::blends(const PixelPlane& plane)
{
    const ChannelType t = plane.channelType(0);
    if (t != ChannelU8 && t != ChannelU16 && t != ChannelF32)
        return false;
    if (plane.hasChannel(ChannelIds::Indexed))
        return false;
    const bool rgb =
        plane.hasChannel(ChannelIds::Red) && plane.hasChannel(ChannelIds::Green) && plane.hasChannel(ChannelIds::Blue);
    // Other colour models show through a conversion: an 8-bit offset of RGB means nothing there.
    for (ChannelId id = ChannelIds::Gray; id <= ChannelIds::Indexed; ++id) {
        const bool follows = rgb ? id >= ChannelIds::Red && id <= ChannelIds::Blue : id == ChannelIds::Gray;
        if (plane.hasChannel(id) != follows)
            return false;
    }
    return true;
}

FillSeams::FillSeams(const QImage& image, const std::uint8_t* mask, const std::vector<PixelPair>& pairs)
    : m_w(image.width()), m_h(image.height())
{
    const std::size_t n = std::size_t(m_w) * std::size_t(m_h);
    m_source.assign(n, -1);
    m_usable.resize(n);
    m_laid.resize(n * kPixel);
    for (int y = 0; y < m_h; ++y)
        std::memcpy(m_laid.data() + std::size_t(y) * m_w * kPixel, image.constScanLine(y), std::size_t(m_w) * kPixel);
    for (std::size_t i = 0; i < n; ++i)
        m_usable[i] = mask[i] == 0 ? 1 : 0;
    const auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < m_w && y < m_h; };
    for (const PixelPair& p : pairs) {
        if (!inside(p.sx, p.sy) || !inside(p.tx, p.ty))
            continue;
        const std::size_t s = std::size_t(p.sy) * m_w + std::size_t(p.sx);
        const std::size_t t = std::size_t(p.ty) * m_w + std::size_t(p.tx);
        m_source[t] = std::int32_t(s);
        std::memcpy(&m_laid[t * kPixel], &m_laid[s * kPixel], kPixel);
    }
}

float FillSeams::tone(std::size_t i) const
{
    const std::uint8_t* px = &m_laid[i * kPixel];
    return (float(px[0]) + float(px[1]) + float(px[2])) / 3.0f;
}

// The rebuilt pixels joined side to side, each piece with its bounds.
std::vector<FillSeams::Piece> FillSeams::pieces() const
{
    std::vector<Piece> out;
    std::vector<std::uint8_t> seen(m_source.size(), 0);
    std::vector<int> stack;
    for (std::size_t start = 0; start < m_source.size(); ++start) {
        if (m_source[start] < 0 || seen[start])
            continue;
        Piece piece;
        piece.x0 = piece.x1 = int(start % std::size_t(m_w));
        piece.y0 = piece.y1 = int(start / std::size_t(m_w));
        seen[start] = 1;
        stack.push_back(int(start));
        std::size_t rim = 0;
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            piece.pixels.push_back(i);
            const int x = i % m_w, y = i / m_w;
            rim += !(x > 0 && y > 0 && x + 1 < m_w && y + 1 < m_h && m_source[std::size_t(i - 1)] >= 0
                     && m_source[std::size_t(i + 1)] >= 0 && m_source[std::size_t(i - m_w)] >= 0
                     && m_source[std::size_t(i + m_w)] >= 0);
            piece.x0 = std::min(piece.x0, x);
            piece.x1 = std::max(piece.x1, x);
            piece.y0 = std::min(piece.y0, y);
            piece.y1 = std::max(piece.y1, y);
            const int next[4][3] = {{x - 1, y, i - 1}, {x + 1, y, i + 1}, {x, y - 1, i - m_w}, {x, y + 1, i + m_w}};
            for (const auto& n : next)
                if (n[0] >= 0 && n[0] < m_w && n[1] >= 0 && n[1] < m_h && m_source[std::size_t(n[2])] >= 0
                    && !seen[std::size_t(n[2])]) {
                    seen[std::size_t(n[2])] = 1;
                    stack.push_back(n[2]);
                }
        }
        piece.width = 2.0 * double(piece.pixels.size()) / double(std::max<std::size_t>(1, rim));
        out.push_back(std::move(piece));
    }
    return out;
}

// The mean size of the blend's change to the piece's tone at the scale of its patches: the change
// averaged over kPatchReach about each pixel (rebuilt pixels only), so that the grain the blend
// reshuffles at the seams cancels and what the pieces' offsets brought stays.
double FillSeams::toneShift(const Piece& piece) const
{
    const int x0 = piece.x0, y0 = piece.y0, bw = piece.x1 - piece.x0 + 1, bh = piece.y1 - piece.y0 + 1;
    // The change of the three bytes' sum, over the piece's bounds.
    std::vector<std::int32_t> change(std::size_t(bw) * std::size_t(bh), 0);
    std::vector<unsigned char> in(change.size(), 0);
    const auto cell = [&](int i) { return std::size_t(i / m_w - y0) * std::size_t(bw) + std::size_t(i % m_w - x0); };
    for (int i : piece.pixels) {
        const std::uint8_t* a = &m_laid[std::size_t(i) * kPixel];
        const std::uint8_t* b = &m_blended[std::size_t(i) * kPixel];
        change[cell(i)] = int(b[0]) + b[1] + b[2] - a[0] - a[1] - a[2];
        in[cell(i)] = 1;
    }
    const std::vector<float> mean = DataStorage::maskedBoxMean(change, in, bw, bh, 1, kPatchReach);
    double total = 0.0;
    for (int i : piece.pixels)
        total += std::abs(double(mean[cell(i)]) / 3.0);
    return total / double(piece.pixels.size());
}

// The tone steps between neighbouring known pixels about the piece: the photo's own grain, and
// how many of them step hard (the edges of a structure).
FillSeams::RimSteps FillSeams::rimSteps(const Piece& piece) const
{
    const int x0 = std::max(piece.x0 - kRimReach, 0), x1 = std::min(piece.x1 + kRimReach, m_w - 1);
    const int y0 = std::max(piece.y0 - kRimReach, 0), y1 = std::min(piece.y1 + kRimReach, m_h - 1);
    double sum = 0.0;
    long long n = 0, hard = 0;
    const auto step = [&](std::size_t a, std::size_t b) {
        const double d = std::abs(tone(a) - tone(b));
        sum += d;
        hard += d > kHardStep;
        ++n;
    };
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const std::size_t i = std::size_t(y) * m_w + std::size_t(x);
            if (!m_usable[i])
                continue;
            if (x < x1 && m_usable[i + 1])
                step(i + 1, i);
            if (y < y1 && m_usable[i + std::size_t(m_w)])
                step(i + std::size_t(m_w), i);
        }
    RimSteps r;
    if (n) {
        r.mean = sum / double(n);
        r.hardShare = double(hard) / double(n);
    }
    return r;
}

// The blend's change to the pixels of one patch, per byte, as its mean over kSmoothReach about
// each (the patch's pixels only).
void FillSeams::smoothChange(const std::vector<int>& pixels)
{
    int x0 = m_w, y0 = m_h, x1 = -1, y1 = -1;
    for (int i : pixels) {
        x0 = std::min(x0, i % m_w);
        x1 = std::max(x1, i % m_w);
        y0 = std::min(y0, i / m_w);
        y1 = std::max(y1, i / m_w);
    }
    const int bw = x1 - x0 + 1, bh = y1 - y0 + 1;
    const auto cell = [&](int i) { return std::size_t(i / m_w - y0) * std::size_t(bw) + std::size_t(i % m_w - x0); };
    std::vector<unsigned char> in(std::size_t(bw) * std::size_t(bh), 0);
    for (int i : pixels)
        in[cell(i)] = 1;
    std::vector<std::int32_t> d(in.size() * 3, 0);
    // The solved change comes in sixteenths of a level: summed exactly as integers.
    for (int i : pixels)
        for (int b = 0; b < 3; ++b)
            d[cell(i) * 3 + std::size_t(b)] = std::int32_t(std::lround(m_change[std::size_t(i) * 3 + std::size_t(b)] * 16.0f));
    const std::vector<float> mean = DataStorage::maskedBoxMean(d, in, bw, bh, 3, kSmoothReach);
    for (int i : pixels)
        for (int b = 0; b < 3; ++b) {
            const std::size_t k = std::size_t(i) * 3 + std::size_t(b);
            m_change[k] = mean[cell(i) * 3 + std::size_t(b)] / 16.0f;
            const float v = float(m_laid[std::size_t(i) * kPixel + std::size_t(b)]) + m_change[k];
            m_blended[std::size_t(i) * kPixel + std::size_t(b)] = std::uint8_t(std::lround(std::clamp(v, 0.0f, 255.0f)));
        }
}

// Pixel j continues the copy of its neighbour i: its source is i's source shifted as j is from i.
bool FillSeams::continues(int i, int j) const
{
    const std::int32_t si = m_source[std::size_t(i)], sj = m_source[std::size_t(j)];
    if (si < 0 || sj < 0)
        return false;
    const int dx = j % m_w - i % m_w, dy = j / m_w - i / m_w;
    return sj % m_w - si % m_w == dx && sj / m_w - si / m_w == dy;
}

// The piece's stretches copied from one place each (joined side to side where each pixel
// continues its neighbour's copy).
std::vector<std::vector<int>> FillSeams::patches(const Piece& piece, std::vector<std::int32_t>& label) const
{
    std::vector<std::vector<int>> out;
    std::vector<int> stack;
    for (int start : piece.pixels) {
        if (label[std::size_t(start)] >= 0)
            continue;
        const std::int32_t id = std::int32_t(out.size());
        out.emplace_back();
        label[std::size_t(start)] = id;
        stack.push_back(start);
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            out.back().push_back(i);
            const int x = i % m_w, y = i / m_w;
            const int next[4][3] = {{x - 1, y, i - 1}, {x + 1, y, i + 1}, {x, y - 1, i - m_w}, {x, y + 1, i + m_w}};
            for (const auto& n : next)
                if (n[0] >= 0 && n[0] < m_w && n[1] >= 0 && n[1] < m_h && label[std::size_t(n[2])] < 0
                    && continues(i, n[2])) {
                    label[std::size_t(n[2])] = id;
                    stack.push_back(n[2]);
                }
        }
    }
    return out;
}

// Across a seam the blend reads single pixels of other places, and near the seams of a wide
// piece, whose patches are small and many, it reshuffles the grain the pairs copied (the fill's
// gradients fell to 0.77 of the photos' own over object holes). Each patch copied from one place
// takes the blend's change low-passed over its own pixels: the steps between patches still go,
// the fine part of the change within a patch does not. Narrow pieces are held by their rims all
// over: there the blend has no room to reshuffle, and every step of theirs goes.
void FillSeams::smoothWidePieces(const std::vector<Piece>& open)
{
    std::vector<std::int32_t> label(m_source.size(), -1);
    for (const Piece& piece : open)
        if (piece.width >= SeamBlend::kDriftWidth)
            for (const std::vector<int>& patch : patches(piece, label))
                smoothChange(patch);
}

// The blend's levels as solved, rounded into the image and kept as the change of each byte.
void FillSeams::takeExact()
{
    for (std::size_t i = 0; i < m_source.size(); ++i) {
        if (m_source[i] < 0)
            continue;
        for (int b = 0; b < 3; ++b) {
            float& v = m_change[i * 3 + std::size_t(b)];
            m_blended[i * kPixel + std::size_t(b)] = std::uint8_t(std::lround(std::clamp(v, 0.0f, 255.0f)));
            v -= float(m_laid[i * kPixel + std::size_t(b)]);
        }
    }
}

bool FillSeams::blend(const std::function<bool()>& cancelled, const std::function<void()>& stepped)
{
    const auto step = [&] {
        if (stepped)
            stepped();
    };
    m_blended = m_laid;
    // A piece in a structure stays as the pairs laid it: not blended at all.
    std::vector<Piece> open;
    for (Piece& piece : pieces()) {
        const RimSteps rim = rimSteps(piece);
        qCDebug(lcRestore, "FillSeams: piece of %d px, rim steps %.2f, hard %.4f", int(piece.pixels.size()), rim.mean,
                rim.hardShare);
        if (rim.hardShare > kMostHard) {
            for (int i : piece.pixels)
                m_source[std::size_t(i)] = -1;
            continue;
        }
        piece.grain = rim.mean;
        open.push_back(std::move(piece));
    }
    m_done = true;
    step();
    if (open.empty())
        return true;
    const SeamBlend seams(m_w, m_h, m_source.data(), m_usable.data());
    m_change.assign(m_source.size() * 3, 0.0f);
    m_done = seams.blendExact(m_laid.data(), kPixel, 3, m_change.data(),
                              cancelled ? SeamBlend::Cancelled(cancelled) : SeamBlend::Cancelled());
    if (!m_done) {
        std::vector<float>().swap(m_change);
        return false;
    }
    takeExact();
    smoothWidePieces(open);
    step();
    // A piece whose tone the blend hardly moves, against the grain, held no patchwork.
    for (const Piece& piece : open) {
        const double shift = toneShift(piece);
        const bool kept = shift < kLeastShift || shift < kGrainShare * piece.grain;
        qCDebug(lcRestore, "FillSeams: piece of %d px, tone shift %.2f%s", int(piece.pixels.size()), shift,
                kept ? ": kept" : "");
        if (kept)
            for (int i : piece.pixels) {
                std::memcpy(&m_blended[std::size_t(i) * kPixel], &m_laid[std::size_t(i) * kPixel], kPixel);
                std::fill_n(&m_change[std::size_t(i) * 3], 3, 0.0f);
            }
    }
    step();
    return true;
}

// The 64 x 64 tiles the rebuilt pixels lie in, once each.
std::vector<IRect> FillSeams::tilesOf(const IPoint& origin, const IRect& all) const
{
    std::vector<IRect> listed;
    const int x0 = origin.x & ~63, y0 = origin.y & ~63;
    const int across = ((origin.x + m_w - 1) >> 6) - (x0 >> 6) + 1;
    const int down = ((origin.y + m_h - 1) >> 6) - (y0 >> 6) + 1;
    std::vector<std::uint8_t> seen(std::size_t(across) * std::size_t(down), 0);
    for (int y = 0; y < m_h; ++y)
        for (int x = 0; x < m_w; ++x) {
            if (m_source[std::size_t(y) * m_w + std::size_t(x)] < 0)
                continue;
            const int tx = (origin.x + x) & ~63, ty = (origin.y + y) & ~63;
            std::uint8_t& once = seen[std::size_t((ty - y0) >> 6) * across + std::size_t((tx - x0) >> 6)];
            if (once)
                continue;
            once = 1;
            IRect tile(tx, ty, tx + 64, ty + 64);
            tile.intersect(all);
            listed.push_back(tile);
        }
    return listed;
}

// The blend's change of one image byte (-1: the mean of the three) at rebuilt pixel i, in levels:
// rounded as the image took it for 8-bit planes, as solved for deeper ones.
float FillSeams::change(std::size_t i, int byte, bool exact) const
{
    if (exact) {
        const float* d = &m_change[i * 3];
        return byte >= 0 ? d[byte] : (d[0] + d[1] + d[2]) / 3.0f;
    }
    const std::uint8_t* a = &m_laid[i * kPixel];
    const std::uint8_t* b = &m_blended[i * kPixel];
    if (byte >= 0)
        return float(int(b[byte]) - int(a[byte]));
    return float(std::lround((int(b[0]) + b[1] + b[2] - a[0] - a[1] - a[2]) / 3.0));
}

// An 8-bit plane takes the rounded bytes; a deeper one also what rounding took away.
bool FillSeams::unchanged(int type) const
{
    if (m_blended != m_laid)
        return false;
    return type == ChannelU8 || std::all_of(m_change.begin(), m_change.end(), [](float d) { return d == 0.0f; });
}

void FillSeams::addTo(DataChannel& channel, int byte, const IPoint& origin) const
{
    const IRect all = channel.rect();
    TileReadWrite writer(&channel, -1);
    const bool exact = channel.type() != ChannelU8;
    for (int y = 0; y < m_h; ++y)
        for (int x = 0; x < m_w; ++x) {
            const std::size_t i = std::size_t(y) * m_w + std::size_t(x);
            const int px = origin.x + x, py = origin.y + y;
            const float d = m_source[i] >= 0 ? change(i, byte, exact) : 0.0f;
            if (d == 0.0f || !all.contains(px, py))
                continue;
            const int tn = channel.tileNumber(px >> TileShift, py >> TileShift);
            if (writer.tileNumber() != tn || !writer.isOnTile())
                writer.switchTo(tn);
            if (writer.isOnTile())
                addChange(channel.type(), writer.element(px, py), d);
        }
}

bool FillSeams::apply(PixelPlane& plane, const IPoint& origin, RectRegion* tiles) const
{
    if (!m_done || !blends(plane) || unchanged(plane.channelType(0)))
        return false;
    const std::vector<Follow> follows = plane.hasChannel(ChannelIds::Red)
                                            ? std::vector<Follow>{{ChannelIds::Red, 2}, {ChannelIds::Green, 1},
                                                                  {ChannelIds::Blue, 0}}
                                            : std::vector<Follow>{{ChannelIds::Gray, -1}};
    // Found before the plane changes: short of memory, it stays as it was.
    const std::vector<IRect> listed = tiles ? tilesOf(origin, plane.rect()) : std::vector<IRect>();
    for (const Follow& f : follows)
        if (DataChannel* channel = plane.channelRW(f.id))
            addTo(*channel, f.byte, origin);
    for (const IRect& tile : listed)
        tiles->add(tile);
    return true;
}

} // namespace ns_Pentimore_v3
} // namespace Orvex
