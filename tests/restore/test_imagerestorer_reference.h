#pragma once

// A deliberately plain model of ImageRestorerImpl1 for the tests: pointer-linked nodes,
// every remaining node walked for each choice (both halves of the parallel rule walked here on
// one thread), the priority update found by walking the node array row by row. It shares no
// code with the engine but the tone guide's helpers: the membrane solver (the solver library's),
// the straight runs across the hole (ToneLines) and the fades (ToneFades), each tested on its
// own; its pairs must equal the engine's exactly.

#include "restore/engines/core_v3/detail/ToneFades.h"
#include "restore/engines/core_v3/detail/ToneLines.h"
#include "restore/solver/MembraneFill.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace restorer_reference {

// Mask value of a protected pixel: no node, never known.
constexpr std::uint8_t kProtected = 1;
// A match's distance grows by this many times the squared difference of the tone guide at
// target and candidate, times the target's depth: 0 within kToneDepthStart half windows of the
// nearest known pixel, rising to 1 over the next kToneDepthSpan.
constexpr double kToneWeight = 0.25;
// Where a block's guide tone comes from a fade's level line, its tone term weighs up to
// 1 + kFadeToneGain times as much, by how surely (the fade's share).
constexpr double kFadeToneGain = 2.0;
constexpr double kToneDepthStart = 1.0;
constexpr double kToneDepthSpan = 1.0;
constexpr int kToneBlock = 8;
// Beyond the 7 x 7 round's reach (kMidChamfer) it also grows by kGrainWeight times
// the square of how far the candidate block's grain (RMS spread about the block's mean of the
// pixels whose 3 x 3 is known; passed to the hole's blocks at most kEdgeGrainCap times the median
// over those pixels of the larger RGB step to the right or below; blocks with fewer than 16 solved as a membrane) falls
// short of the target block's.
constexpr double kGrainWeight = 32.0;
constexpr double kGrainSlack = 0.25; // the share of the target's grain a candidate may lack freely
constexpr double kEdgeGrainCap = 5.0;
// The 7 x 7 round's reach: a chamfer distance of 96 (32 px) to the nearest known pixel.
constexpr long kMidChamfer = 96;
// The first round of passes after the fill adds this share of the same tone term.
constexpr double kRefineTone = 0.5;
// A hole (8-connected) none of whose pixels lies more than this chamfer distance (6 px) from
// the nearest known pixel is thin: there the 7 x 7 round also judges every known pixel of the
// box of half side kThinBox around the pixel, row by row, after the neighbours' continuations.
constexpr long kThinChamfer = 18;
constexpr int kThinBox = 6;
// Nodes in or beside a block of the guide's straight runs (ToneLines) gain kLineBonus in
// priority once their own reaches kLineStart. In the fill such a node whose neighbour's
// continuation is not a known pixel tries every known pixel of the box of half side kLineBox
// around it (row by row), and a full search whose box held no known pixel then judges, after
// its rings, each known pixel of the boxes of half side kLineSearchBox around the neighbours'
// continuations (neighbours in link order, rows in order, each pixel once), unsampled.
constexpr double kLineStart = 0.1;
constexpr double kLineBonus = 1.0;
constexpr int kLineBox = 2;
constexpr int kLineSearchBox = 3;
// A full search whose box held no known pixel, at a target whose block's grain is under
// kLitGrain (the repeat passes' smooth grain), adds kLitWeight times the square of how far a
// candidate's known 5 x 5 spreads more than e = kLitSpreadShare times the length of (that grain,
// the guide's tone step a block there) where that box's brightest known pixel stands more than
// kLitStrokeShare x e above its mean luma (Rec. 601).
constexpr double kLitGrain = 12.0;
constexpr double kLitSpreadShare = 5.0;
constexpr double kLitStrokeShare = 1.25;
constexpr double kLitWeight = 4.0;

struct Pair
{
    int sx, sy, tx, ty;
    bool operator==(const Pair& o) const { return sx == o.sx && sy == o.sy && tx == o.tx && ty == o.ty; }
};

struct Node
{
    int x, y;
    Node* next = nullptr;
    Node* prev = nullptr;
    int sx = -1, sy = -1;
    Node* nb[8] = {};
    double distance = 0, priority = 0;
    double depth = 0;
    long chamfer = -1; // to the nearest known pixel, -1 without one
    bool thin = false;  // in a thin hole
    bool stroke = false; // in a hole neither thin nor deeper than the 7 x 7 round's reach
    int line = 0;       // 0 off the guide's runs, 1 in or beside one, 2 raised
};

class Reference
{
public:
    // image: w * h pixels 0xAARRGGBB; mask: 0 known, kProtected protected, else to rebuild.
    Reference(std::vector<std::uint32_t> image, const std::vector<std::uint8_t>& mask, int w, int h, int compare,
              int search, int thresholdPercent)
        : img(std::move(image)), cmask(mask), work(mask), W(w), H(h), halfW(compare), halfS(search),
          tp(thresholdPercent)
    {
        wide = Window(compare, compare + 3);
        buildTone();
    }

    // The known pixels' means over blocks of kToneBlock, blocks without one solved as a membrane.
    void buildTone()
    {
        across = (W + kToneBlock - 1) / kToneBlock;
        const int down = (H + kToneBlock - 1) / kToneBlock;
        std::vector<double> sums(std::size_t(across * down) * 3, 0.0);
        std::vector<std::uint32_t> counts(std::size_t(across * down), 0);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (known(cmask, x, y)) {
                    const std::size_t cell = std::size_t((y / kToneBlock) * across + x / kToneBlock);
                    ++counts[cell];
                    for (int ch = 0; ch < 3; ++ch)
                        sums[cell * 3 + std::size_t(ch)] += double((img[std::size_t(y * W + x)] >> (8 * ch)) & 255);
                }
        Orvex::DataStorage::MembraneMask unknown(across, down);
        for (int i = 0; i < across * down; ++i)
            unknown.data()[i] = counts[std::size_t(i)] == 0;
        for (int ch = 0; ch < 3; ++ch) {
            tone[ch].resize(across, down);
            for (int i = 0; i < across * down; ++i) {
                const unsigned n = counts[std::size_t(i)];
                tone[ch].data()[i] = n ? float(sums[std::size_t(i) * 3 + std::size_t(ch)] / n) : 0.0f;
            }
            Orvex::DataStorage::membraneFill(tone[ch], unknown);
        }
        std::vector<std::uint8_t> knownBlock(std::size_t(across * down));
        for (int i = 0; i < across * down; ++i)
            knownBlock[std::size_t(i)] = counts[std::size_t(i)] != 0;
        Orvex::ns_Pentimore_v3::continueToneLines(img.data(), W, cmask.data(), 0, W, H, kToneBlock, knownBlock, across,
                                                  down, tone, onLine);
        Orvex::ns_Pentimore_v3::continueToneFades(counts, kToneBlock, across, down, onLine, tone, fadeShare);
        buildGrain(down);
    }

    // Squared RGB difference of two pixels of the image.
    double step(int x0, int y0, int x1, int y1) const
    {
        double sum = 0;
        for (int ch = 0; ch < 3; ++ch) {
            const double d = double((img[std::size_t(y0 * W + x0)] >> (8 * ch)) & 255)
                             - double((img[std::size_t(y1 * W + x1)] >> (8 * ch)) & 255);
            sum += d * d;
        }
        return sum;
    }

    // Each block's RMS spread about its mean over the pixels whose 3 x 3 is known, capped by
    // kEdgeGrainCap times the root of the median of their larger steps to the right or below
    // (sorted, the element at half the count), blocks with fewer than 16 of them solved as a
    // membrane.
    void buildGrain(int down)
    {
        std::vector<double> spread(std::size_t(across * down), 0.0);
        std::vector<unsigned> inner(std::size_t(across * down), 0);
        std::vector<std::vector<double>> steps(std::size_t(across * down));
        for (int y = 1; y < H - 1; ++y)
            for (int x = 1; x < W - 1; ++x) {
                bool all = true;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        all = all && known(cmask, x + dx, y + dy);
                if (!all)
                    continue;
                const std::size_t cell = std::size_t((y / kToneBlock) * across + x / kToneBlock);
                ++inner[cell];
                steps[cell].push_back(std::max(step(x, y, x + 1, y), step(x, y, x, y + 1)));
                for (int ch = 0; ch < 3; ++ch) {
                    const double d = double((img[std::size_t(y * W + x)] >> (8 * ch)) & 255)
                                     - double(tone[ch](y / kToneBlock, x / kToneBlock));
                    spread[cell] += d * d;
                }
            }
        Orvex::DataStorage::MembraneMask few(across, down);
        grain.resize(across, down);
        for (int i = 0; i < across * down; ++i) {
            const unsigned n = inner[std::size_t(i)];
            few.data()[i] = n < 16;
            std::vector<double>& st = steps[std::size_t(i)];
            std::sort(st.begin(), st.end());
            const double cap = st.empty() ? 0.0 : kEdgeGrainCap * std::sqrt(st[st.size() / 2]);
            grain.data()[i] = n ? float(std::min(std::sqrt(spread[std::size_t(i)] / n), cap)) : 0.0f;
        }
        Orvex::DataStorage::membraneFill(grain, few);
        for (int i = 0; i < across * down; ++i)
            if (!few.data()[i])
                grain.data()[i] = float(std::sqrt(spread[std::size_t(i)] / inner[std::size_t(i)]));
    }

    double toneGap(int tx, int ty, int cx, int cy) const
    {
        double sum = 0;
        for (int ch = 0; ch < 3; ++ch) {
            const double d =
                double(tone[ch](ty / kToneBlock, tx / kToneBlock)) - double(tone[ch](cy / kToneBlock, cx / kToneBlock));
            sum += d * d;
        }
        return sum;
    }

    // The guide's tone step a block at the block of (x, y): half the steps between the
    // neighbours across and down (one step at the guide's border), all channels as one length.
    double relief(int x, int y) const
    {
        const int bx = x / kToneBlock, by = y / kToneBlock, down = (H + kToneBlock - 1) / kToneBlock;
        const int l = std::max(bx - 1, 0), r = std::min(bx + 1, across - 1);
        const int t = std::max(by - 1, 0), b = std::min(by + 1, down - 1);
        double sum = 0;
        for (int ch = 0; ch < 3; ++ch) {
            const double gx = r > l ? (double(tone[ch](by, r)) - double(tone[ch](by, l))) / (r - l) : 0.0;
            const double gy = b > t ? (double(tone[ch](b, bx)) - double(tone[ch](t, bx))) / (b - t) : 0.0;
            sum += gx * gx + gy * gy;
        }
        return std::sqrt(sum);
    }

    // The lit term of a candidate (kLitWeight) where the spread e is the target's (e < 0: none).
    double litCost(int cx, int cy, double e) const
    {
        if (e < 0)
            return 0.0;
        std::vector<double> lumas;
        for (int v = std::max(cy - 2, 0); v <= std::min(cy + 2, H - 1); ++v)
            for (int u = std::max(cx - 2, 0); u <= std::min(cx + 2, W - 1); ++u)
                if (known(cmask, u, v)) {
                    const std::uint32_t p = img[std::size_t(v * W + u)];
                    lumas.push_back(0.114 * double(p & 255) + 0.587 * double((p >> 8) & 255) +
                                    0.299 * double((p >> 16) & 255));
                }
        if (lumas.empty())
            return 0.0;
        const double mean = std::accumulate(lumas.begin(), lumas.end(), 0.0) / double(lumas.size());
        if (*std::max_element(lumas.begin(), lumas.end()) - mean <= kLitStrokeShare * e)
            return 0.0;
        const double excess = knownSpread(cx, cy) - e;
        return excess > 0 ? kLitWeight * excess * excess : 0.0;
    }

    bool nearLine(int x, int y) const
    {
        const int bx = x / kToneBlock, by = y / kToneBlock, down = (H + kToneBlock - 1) / kToneBlock;
        for (int j = by - 1; j <= by + 1; ++j)
            for (int i = bx - 1; i <= bx + 1; ++i)
                if (i >= 0 && j >= 0 && i < across && j < down && onLine[std::size_t(j * across + i)])
                    return true;
        return false;
    }

    static void raiseOnLine(Node& n)
    {
        if (n.line == 1 && n.priority >= kLineStart) {
            n.priority += kLineBonus;
            n.line = 2;
        }
    }

    static bool withinMidReach(const Node& n) { return n.chamfer >= 0 && n.chamfer <= kMidChamfer; }

    // The guide's tone gap, weighed up on a fade's level lines.
    double fadeGap(const Node& t, int cx, int cy) const
    {
        const double share = fadeShare[std::size_t((t.y / kToneBlock) * across + t.x / kToneBlock)];
        return toneGap(t.x, t.y, cx, cy) * (1.0 + kFadeToneGain * share);
    }

    // What a match's distance grows by.
    double penalty(const Node& t, int cx, int cy) const
    {
        if (t.depth <= 0)
            return 0.0;
        if (withinMidReach(t))
            return kToneWeight * t.depth * fadeGap(t, cx, cy);
        const double shortfall = std::max((1.0 - kGrainSlack) * double(grain(t.y / kToneBlock, t.x / kToneBlock))
                                              - double(grain(cy / kToneBlock, cx / kToneBlock)),
                                          0.0);
        return kToneWeight * t.depth * (fadeGap(t, cx, cy) + kGrainWeight * shortfall * shortfall);
    }

    // A compared window: half side and Gaussian weights of radius r, sigma r / 4, summing to 1.
    struct Window
    {
        Window() = default;
        Window(int halfSide, int radius) : half(halfSide), r(radius), side(2 * radius + 1)
        {
            kern.assign(std::size_t(side * side), 0.0);
            const double e = 1.0 / (2.0 * (r / 4.0) * (r / 4.0));
            double sum = 0;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    const double v = std::exp(-double(dx * dx + dy * dy) * e);
                    kern[std::size_t((dy + r) * side + dx + r)] = v;
                    sum += v;
                }
            for (double& v : kern)
                v /= sum;
        }
        double k(int dx, int dy) const { return kern[std::size_t((dy + r) * side + dx + r)]; }
        int half = 0, r = 0, side = 0;
        std::vector<double> kern;
    };

    double k(int dx, int dy) const { return wide.k(dx, dy); }
    bool known(const std::vector<std::uint8_t>& m, int x, int y) const { return m[std::size_t(y * W + x)] == 0; }

    std::vector<Pair> run()
    {
        std::vector<Node> nodes;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (!known(work, x, y) && work[std::size_t(y * W + x)] != kProtected) {
                    Node n;
                    n.x = x;
                    n.y = y;
                    nodes.push_back(n);
                }
        Node sentinel;
        sentinel.next = sentinel.prev = &sentinel;
        Node* last = &sentinel;
        for (Node& n : nodes) {
            n.prev = last;
            last->next = &n;
            last = &n;
        }
        last->next = &sentinel;
        sentinel.prev = last;
        // Links by brute force.
        static const int ndx[8] = {-1, 0, 1, -1, 1, -1, 0, 1}, ndy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
        for (Node& a : nodes)
            for (Node& b : nodes)
                for (int i = 0; i < 8; ++i)
                    if (b.x == a.x + ndx[i] && b.y == a.y + ndy[i])
                        a.nb[i] = &b;
        for (Node& n : nodes) {
            double p = 0;
            for (int dy = -halfW; dy <= halfW; ++dy)
                for (int dx = -halfW; dx <= halfW; ++dx) {
                    const int x = n.x + dx, y = n.y + dy;
                    if (x >= 0 && y >= 0 && x < W && y < H && known(work, x, y))
                        p += k(dx, dy);
                }
            n.priority = p;
        }
        // Depth from the chamfer (3-4) distance to the nearest known pixel, by brute force: the
        // 8-connected path of steps 3 (straight) and 4 (diagonal).
        for (Node& n : nodes) {
            long best = -1;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    if (known(work, x, y)) {
                        const long ax = std::abs(x - n.x), ay = std::abs(y - n.y);
                        const long c = 4 * std::min(ax, ay) + 3 * (std::max(ax, ay) - std::min(ax, ay));
                        if (best < 0 || c < best)
                            best = c;
                    }
            const double start = kToneDepthStart * halfW, span = std::max(kToneDepthSpan * halfW, 1.0);
            n.depth = best < 0 ? 1.0 : std::min(std::max((double(best) / 3.0 - start) / span, 0.0), 1.0);
            n.chamfer = best;
        }
        // Thin holes: flood each hole over the links and take its deepest pixel.
        std::vector<Node*> seen;
        for (Node& n : nodes) {
            if (std::find(seen.begin(), seen.end(), &n) != seen.end())
                continue;
            std::vector<Node*> hole{&n};
            seen.push_back(&n);
            for (std::size_t i = 0; i < hole.size(); ++i)
                for (Node* m : hole[i]->nb)
                    if (m && std::find(seen.begin(), seen.end(), m) == seen.end()) {
                        seen.push_back(m);
                        hole.push_back(m);
                    }
            bool thin = true, shallow = true;
            for (const Node* m : hole) {
                thin = thin && m->chamfer >= 0 && m->chamfer <= kThinChamfer;
                shallow = shallow && withinMidReach(*m);
            }
            for (Node* m : hole) {
                m->thin = thin;
                m->stroke = shallow && !thin;
            }
        }
        for (Node& n : nodes) {
            n.line = nearLine(n.x, n.y) ? 1 : 0;
            raiseOnLine(n);
        }
        std::int64_t g = 1450744508;
        std::vector<Pair> pairs;
        std::vector<Node*> order; // the node of each pair
        const int total = int(nodes.size());
        int filled = 0;
        while (sentinel.next != &sentinel) {
            const int remaining = total - filled;
            Node* t;
            if (remaining <= 1024) {
                t = sentinel.next;
                for (Node* n = t->next; n != &sentinel; n = n->next)
                    if (n->priority > t->priority)
                        t = n;
            } else {
                Node* f = sentinel.next;
                Node* n = f;
                for (int i = 0; i < remaining / 2; ++i) {
                    n = n->next;
                    if (n->priority > f->priority)
                        f = n;
                }
                Node* b = sentinel.prev;
                n = b;
                for (int i = 0; i < (remaining + 1) / 2; ++i) {
                    n = n->prev;
                    if (n->priority > b->priority)
                        b = n;
                }
                t = f->priority > b->priority ? f : b;
            }
            struct C
            {
                int x, y;
                double s;
            };
            std::vector<C> list;
            double limit = tp * 1e9 * 0.01, best = 1e9;
            for (int i = 0; i < 8; ++i) {
                Node* n = t->nb[i];
                if (!n || n->sx < 0 || n->sy < 0 || n->distance > limit)
                    continue;
                const int cx = n->sx - ndx[i], cy = n->sy - ndy[i];
                // The distance is judged under the room its tone leaves in the limit.
                auto consider = [&](int x, int y) {
                    const double tone = penalty(*t, x, y);
                    const double o = dist(t->x, t->y, x, y, limit - tone);
                    if (o <= tp * n->distance * 0.01 - tone) {
                        const double s = o + tone < n->distance ? o + tone : n->distance;
                        list.push_back({x, y, s});
                        if (s < best) {
                            best = s;
                            limit = tp * s * 0.01;
                        }
                    }
                };
                if (cx >= 0 && cy >= 0 && cx < W && cy < H && known(cmask, cx, cy)) {
                    consider(cx, cy);
                } else if (t->line) {
                    for (int y = std::max(cy - kLineBox, 0); y <= std::min(cy + kLineBox, H - 1); ++y)
                        for (int x = std::max(cx - kLineBox, 0); x <= std::min(cx + kLineBox, W - 1); ++x)
                            if (known(cmask, x, y))
                                consider(x, y);
                }
            }
            int sx, sy;
            double score;
            if (!list.empty()) {
                C c = list[0];
                for (const C& e : list)
                    if (e.s < c.s)
                        c = e;
                sx = c.x;
                sy = c.y;
                score = c.s;
            } else {
                // The lit term's spread of the last search (litCost()).
                double lit = -1;
                // The full search with bands of `band`; true when its box held no known pixel.
                auto search = [&](int band, int& ox, int& oy, double& os) {
                    list.clear();
                    lit = -1;
                    int L = std::max(t->x - halfS, 0), T = std::max(t->y - halfS, 0);
                    int R = std::min(t->x + halfS + 1, W), B = std::min(t->y + halfS + 1, H);
                    limit = tp * 1e9 * 0.01;
                    best = 1e9;
                    int evals = 0;
                    // Where the box holds no known pixel: past the nearest 750, one known pixel in
                    // `spacing`, the spacing doubled after every `band` taken.
                    bool rings = false;
                    unsigned spacing = 1, skip = 0;
                    int inBand = 0;
                    auto eval = [&](int cx, int cy) {
                        if (!known(cmask, cx, cy))
                            return;
                        if (rings && evals >= 750) {
                            if (skip) {
                                --skip;
                                return;
                            }
                            if (++inBand == band) {
                                inBand = 0;
                                spacing *= 2;
                            }
                            skip = spacing - 1;
                        }
                        const double tone = penalty(*t, cx, cy) + litCost(cx, cy, lit);
                        const double room = limit - tone;
                        double d = dist(t->x, t->y, cx, cy, room);
                        ++evals;
                        if (d <= room) {
                            d += tone;
                            list.push_back({cx, cy, d});
                            if (d < best) {
                                best = d;
                                limit = tp * d * 0.01;
                            }
                        }
                    };
                    for (int y = T; y < B; ++y)
                        for (int x = L; x < R; ++x)
                            eval(x, y);
                    rings = evals == 0;
                    const double targetGrain = double(grain(t->y / kToneBlock, t->x / kToneBlock));
                    if (rings && t->depth > 0 && targetGrain < kLitGrain)
                        lit = kLitSpreadShare * std::hypot(targetGrain, relief(t->x, t->y));
                    while (evals < 1500) {
                        bool grew = false;
                        if (L >= 1) {
                            --L;
                            for (int y = T; y < B; ++y)
                                eval(L, y);
                            grew = true;
                        }
                        if (T > 0) {
                            --T;
                            for (int x = L; x < R; ++x)
                                eval(x, T);
                            grew = true;
                        }
                        if (R < W) {
                            for (int y = T; y < B; ++y)
                                eval(R, y);
                            ++R;
                            grew = true;
                        }
                        if (B < H) {
                            for (int x = L; x < R; ++x)
                                eval(x, B);
                            ++B;
                            grew = true;
                        }
                        if (!grew)
                            break;
                    }
                    if (rings && t->line) {
                        rings = false; // unsampled
                        std::vector<std::uint8_t> queued(std::size_t(W * H), 0);
                        for (int i = 0; i < 8; ++i) {
                            const Node* n = t->nb[i];
                            if (!n || n->sx < 0 || n->sy < 0)
                                continue;
                            const int cx = n->sx - ndx[i], cy = n->sy - ndy[i];
                            for (int y = std::max(cy - kLineSearchBox, 0); y <= std::min(cy + kLineSearchBox, H - 1); ++y)
                                for (int x = std::max(cx - kLineSearchBox, 0); x <= std::min(cx + kLineSearchBox, W - 1);
                                     ++x)
                                    if (known(cmask, x, y) && !queued[std::size_t(y * W + x)]) {
                                        queued[std::size_t(y * W + x)] = 1;
                                        eval(x, y);
                                    }
                        }
                        rings = true;
                    }
                    if (list.empty())
                        throw std::runtime_error("Too few known pixels");
                    std::vector<C> kept;
                    for (const C& e : list)
                        if (e.s <= limit || e.s == best) // the best stays even when the limit rounds below it
                            kept.push_back(e);
                    g = std::int64_t(std::uint64_t(g) * 939458593ULL);
                    g %= 35728211015908LL;
                    const std::int32_t low = std::int32_t(std::uint32_t(std::uint64_t(g)));
                    const C& c = kept[std::uint32_t(low >> 7) % std::uint32_t(kept.size())];
                    ox = c.x;
                    oy = c.y;
                    os = c.s;
                    return rings;
                };
                // Deep, with the box empty and the source's tone far from the guide's: again with
                // bands of 60, that source taken where its tone lies within a quarter of the gap
                // and its window's distance (without the tone) within 1.5 times the first one's;
                // otherwise the generator is as if the second search had not run.
                if (search(125, sx, sy, score) && t->depth > 0) {
                    const double gap = toneGap(t->x, t->y, sx, sy);
                    if (gap > 300.0) {
                        const std::int64_t drawn = g;
                        int fx, fy;
                        double fs;
                        search(60, fx, fy, fs);
                        const double nearPlain = score - penalty(*t, sx, sy) - litCost(sx, sy, lit),
                                     farPlain = fs - penalty(*t, fx, fy) - litCost(fx, fy, lit);
                        if (toneGap(t->x, t->y, fx, fy) < 0.25 * gap && farPlain <= 1.5 * nearPlain) {
                            sx = fx;
                            sy = fy;
                            score = fs;
                        } else {
                            g = drawn;
                        }
                    }
                }
            }
            img[std::size_t(t->y * W + t->x)] = img[std::size_t(sy * W + sx)];
            pairs.push_back({sx, sy, t->x, t->y});
            order.push_back(t);
            work[std::size_t(t->y * W + t->x)] = 0;
            t->sx = sx;
            t->sy = sy;
            t->distance = score;
            t->prev->next = t->next;
            t->next->prev = t->prev;
            // Walk the array backward and forward over the rows within halfW.
            const std::ptrdiff_t ti = t - nodes.data();
            for (std::ptrdiff_t i = ti; i >= 0 && nodes[std::size_t(i)].y >= t->y - halfW; --i)
                raise(nodes[std::size_t(i)], *t);
            for (std::size_t i = std::size_t(ti) + 1; i < nodes.size() && nodes[i].y <= t->y + halfW; ++i)
                raise(nodes[i], *t);
            ++filled;
        }
        // Three rounds of up to six passes over the filled pixels in fill order (pixels deeper than
        // 32 px in the first three only, in the 5 x 5 round the first), the first judging by the
        // fill's window plus kRefineTone times the fill's tone term, the second by a 7 x 7 one of
        // radius 12 (sigma 3), the third by a 5 x 5 one of radius 4 (sigma 1), both alone; the
        // 7 x 7 round judges only pixels with a chamfer distance of at most 96 (32 px) to the nearest
        // known pixel; in thin holes it also judges the box (kThinChamfer). Each pixel is judged
        // with its whole window known but itself: its source against each neighbour's continuation
        // and sources drawn around the best. After a round's first pass only pixels whose own or a
        // neighbour's source changed in the pass before. Each pass goes tile by tile (inTiles()).
        const Window close(2, 4), middle(3, 12);
        for (const Window* win : {static_cast<const Window*>(&wide), &middle, &close}) {
            const int stage = win == &wide ? 0 : win == &middle ? 2 : 3;
            auto judged = [&](const Node* n) { return win != &middle || withinMidReach(*n); };
            std::vector<Node*> judge, next;
            for (Node* n : order)
                if (judged(n))
                    judge.push_back(n);
            for (int pass = 0; pass < 6 && !judge.empty(); ++pass) {
                next.clear();
                inTiles(order, stage, pass, [&](std::size_t k, std::int64_t& tg) {
                    Node* t = order[k];
                    if (std::find(judge.begin(), judge.end(), t) == judge.end())
                        return;
                    const std::size_t at = std::size_t(t->y * W + t->x);
                    work[at] = cmask[at];
                    const double toneShare = win == &wide ? kRefineTone : 0.0;
                    auto tone = [&](int cx, int cy) { return toneShare > 0 ? toneShare * penalty(*t, cx, cy) : 0.0; };
                    double best = dist(*win, t->x, t->y, t->sx, t->sy, 1e300) + tone(t->sx, t->sy);
                    int bx = t->sx, by = t->sy;
                    // The 5 x 5 round beyond the 7 x 7 round's reach, where the repeat passes
                    // left fewer than kRepeatAt copies a pixel in the source's 3 x 3 box besides
                    // its own: no candidate whose known 5 x 5 surroundings spread less than
                    // kCloseGrainShare of the lower of the guide's grain at the target and the
                    // spread around its source.
                    const bool floored =
                        win == &close && !withinMidReach(*t) && crowdingAfterRepeats(t->sx, t->sy) < kRepeatAt;
                    const double floor =
                        floored ? kCloseGrainShare * std::min(double(grain(t->y / kToneBlock, t->x / kToneBlock)),
                                                              knownSpread(t->sx, t->sy))
                                : 0.0;
                    auto consider = [&](int cx, int cy) {
                        if (cx < 0 || cy < 0 || cx >= W || cy >= H || !known(cmask, cx, cy))
                            return;
                        if (floored && knownSpread(cx, cy) < floor)
                            return;
                        const double tc = tone(cx, cy);
                        // In a stroke, by the whole window: no running mean rules a candidate out.
                        const double o = dist(*win, t->x, t->y, cx, cy, t->stroke ? 1e300 : best - tc) + tc;
                        if (o < best) {
                            best = o;
                            bx = cx;
                            by = cy;
                        }
                    };
                    for (int i = 0; i < 8; ++i)
                        if (const Node* n = t->nb[i])
                            consider(n->sx - ndx[i], n->sy - ndy[i]);
                    if (win == &middle && t->thin)
                        for (int y = t->y - kThinBox; y <= t->y + kThinBox; ++y)
                            for (int x = t->x - kThinBox; x <= t->x + kThinBox; ++x)
                                consider(x, y);
                    // Then one source drawn in each box around the best, of half size 20, 10, 5, 2
                    // (for the default search), x first.
                    for (int radius = std::max(halfS, 2); radius >= 2; radius /= 2) {
                        const int cx = bx + next32(tg, 2 * radius + 1) - radius;
                        const int cy = by + next32(tg, 2 * radius + 1) - radius;
                        consider(cx, cy);
                    }
                    if (!moveSource(*t, pairs[k], bx, by))
                        return;
                    next.push_back(t);
                    for (Node* n : t->nb)
                        if (n && judged(n))
                            next.push_back(n);
                });
                judge.swap(next);
                // From the third pass on (the 5 x 5 round: the second), only pixels within the 7 x 7
                // round's reach.
                if (pass + 1 >= (win == &close ? 1 : 3))
                    judge.erase(std::remove_if(judge.begin(), judge.end(),
                                               [](const Node* n) { return !withinMidReach(*n); }),
                                judge.end());
            }
            if (win == &wide)
                breakRepeats(pairs, order);
        }
        return pairs;
    }

    std::vector<std::uint32_t> img;

private:
    // A pass judges the hole in tiles of side max(2 halfW + 1, 16) from the origin: first every
    // tile of column and row both even, then odd and even, even and odd, odd and odd. Within a
    // tile judge(k, g) runs for its pixels in fill order, drawing from g, seeded by the stage, the
    // pass and the tile. A target's window is the image as it stands; the candidates' windows
    // are the image as it stood when the tiles of the colour began.
    template <typename Judge>
    void inTiles(const std::vector<Node*>& order, int stage, int pass, Judge judge)
    {
        const int side = std::max(2 * halfW + 1, 16);
        for (int colour = 0; colour < 4; ++colour) {
            std::map<std::pair<int, int>, std::vector<std::size_t>> tiles; // (row, column): pixels
            for (std::size_t k = 0; k < order.size(); ++k) {
                const int column = order[k]->x / side, row = order[k]->y / side;
                if (column % 2 + 2 * (row % 2) == colour)
                    tiles[{row, column}].push_back(k);
            }
            const std::vector<std::uint32_t> before = img;
            candidates = &before;
            for (const auto& tile : tiles) {
                const std::uint64_t key = std::uint64_t(tile.first.first) << 32 | std::uint32_t(tile.first.second);
                std::int64_t tg = tileSeed(stage, pass, key);
                for (std::size_t k : tile.second)
                    judge(k, tg);
            }
            candidates = &img;
            colourDone();
        }
    }
    std::function<void()> colourDone = [] {};
    const std::vector<std::uint32_t>* candidates = &img; // what the candidates' windows show

    // splitmix64 of the seed 1450744508 mixed with the tile's place, the pass and the stage,
    // taken into 1 .. 35728211015908 - 1.
    static std::int64_t tileSeed(int stage, int pass, std::uint64_t key)
    {
        std::uint64_t z = std::uint64_t(1450744508) ^ (key * 0x9E3779B97F4A7C15ull)
                          ^ (std::uint64_t(std::uint32_t(stage)) << 56) ^ (std::uint64_t(std::uint32_t(pass)) << 40);
        z += 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return 1 + std::int64_t(z % std::uint64_t(35728211015908LL - 1));
    }

    // kRepeatRounds passes over every filled pixel in fill order after the wide round. A pixel
    // deeper than a window half side from the rim (depth above 0) and off the guide's runs, whose
    // source's 3 x 3 box holds, without its own copy, kRepeatAt copies a pixel or more, or one of
    // whose neighbours' continuations lies 1 to kSlipReach px (chessboard) off its source, is
    // judged by the fill's window times min(1 + kRepeatWeight * (crowding - 1 where above 0),
    // kRepeatCap), plus kRefineTone times the tone term. Its source first, then each neighbour's
    // continuation in link order, then kRepeatDraws sources drawn in the box of half side
    // kRepeatReach * halfS around its source (x first); the first strictly lower one wins.
    // Beyond the middle round's reach the tone term also holds kRepeatGrainShare of the grain
    // term with the candidate's spread the lower of its block's and its 5 x 5 known pixels', and
    // a target on the guide's runs is judged too where its source's 5 x 5 known pixels spread
    // less than kRepeatLineGrain of the target's block's grain less the slack.
    static constexpr int kRepeatRounds = 3;
    static constexpr double kRepeatAt = 4.0, kRepeatWeight = 0.6, kRepeatCap = 3.0;
    static constexpr double kRepeatGrainShare = 0.5, kRepeatLineGrain = 0.5;
    static constexpr int kSlipReach = 3, kRepeatDraws = 64, kRepeatReach = 3;
    // Beyond the middle round's reach where the target's block's grain is kCombGrain or more, a
    // candidate's weight is also multiplied by 1 + kCombWeight x the filled pixels within
    // kCombReach px (chessboard), the target aside, whose source lies within 1 px of the
    // candidate without continuing it. Where it is less, the crowding weight is capped at
    // kSmoothCap instead of kRepeatCap.
    static constexpr double kCombGrain = 12.0, kCombWeight = 1.0, kSmoothCap = 4.5;
    static constexpr int kCombReach = 4;
    // Of a candidate source c of t, the comb count above.
    int twinsNear(const std::vector<const Node*>& at, const Node& t, int cx, int cy) const
    {
        int n = 0;
        for (int v = std::max(t.y - kCombReach, 0); v <= std::min(t.y + kCombReach, H - 1); ++v)
            for (int u = std::max(t.x - kCombReach, 0); u <= std::min(t.x + kCombReach, W - 1); ++u) {
                const Node* o = at[std::size_t(v * W + u)];
                if (!o || o == &t || o->sx < 0)
                    continue;
                const bool continues = o->sx - cx == u - t.x && o->sy - cy == v - t.y;
                n += !continues && std::abs(o->sx - cx) <= 1 && std::abs(o->sy - cy) <= 1;
            }
        return n;
    }
    // The counts of copies a judgement reads are those at its colour's start.
    void breakRepeats(std::vector<Pair>& pairs, const std::vector<Node*>& order)
    {
        static const int ndx[8] = {-1, 0, 1, -1, 1, -1, 0, 1}, ndy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
        std::vector<int> copies(std::size_t(W * H), 0);
        for (const Pair& p : pairs)
            ++copies[std::size_t(p.sy * W + p.sx)];
        std::vector<int> counted = copies; // at the colour's start
        std::vector<const Node*> nodeAt(std::size_t(W * H), nullptr);
        for (const Node* n : order)
            nodeAt[std::size_t(n->y * W + n->x)] = n;
        colourDone = [&] { counted = copies; };
        for (int round = 0; round < kRepeatRounds; ++round)
            inTiles(order, 1, round, [&](std::size_t k, std::int64_t& g) {
                Node* t = order[k];
                const double targetGrain = (1.0 - kGrainSlack) * double(grain(t->y / kToneBlock, t->x / kToneBlock));
                const bool deep = !withinMidReach(*t);
                const bool flatOnRun = deep && knownSpread(t->sx, t->sy) < kRepeatLineGrain * targetGrain;
                if (!(t->depth > 0) || (t->line && !flatOnRun))
                    return;
                // Without the target's own copy.
                const int ownX = t->sx, ownY = t->sy;
                auto crowding = [&](int x, int y) {
                    int sum = 0, cells = 0;
                    for (int v = std::max(y - 1, 0); v <= std::min(y + 1, H - 1); ++v)
                        for (int u = std::max(x - 1, 0); u <= std::min(x + 1, W - 1); ++u, ++cells)
                            sum += counted[std::size_t(v * W + u)] - (u == ownX && v == ownY);
                    return double(sum) / cells;
                };
                --copies[std::size_t(t->sy * W + t->sx)];
                auto slips = [&](int cx, int cy) {
                    int n = 0;
                    for (int i = 0; i < 8; ++i)
                        if (const Node* nb = t->nb[i]) {
                            const int d = std::max(std::abs(nb->sx - ndx[i] - cx), std::abs(nb->sy - ndy[i] - cy));
                            n += d >= 1 && d <= kSlipReach;
                        }
                    return n;
                };
                if (crowding(t->sx, t->sy) < kRepeatAt && slips(t->sx, t->sy) == 0) {
                    ++copies[std::size_t(t->sy * W + t->sx)];
                    return;
                }
                const std::size_t at = std::size_t(t->y * W + t->x);
                work[at] = cmask[at];
                const bool combed = deep && double(grain(t->y / kToneBlock, t->x / kToneBlock)) >= kCombGrain;
                const double cap = deep && !combed ? kSmoothCap : kRepeatCap;
                auto weight = [&](int cx, int cy) {
                    const double crowd = std::min(1.0 + kRepeatWeight * std::max(crowding(cx, cy) - 1.0, 0.0), cap);
                    return combed ? crowd * (1.0 + kCombWeight * twinsNear(nodeAt, *t, cx, cy)) : crowd;
                };
                auto tone = [&](int cx, int cy) {
                    double extra = 0.0;
                    if (deep) {
                        const double spread =
                            std::min(double(grain(cy / kToneBlock, cx / kToneBlock)), knownSpread(cx, cy));
                        const double lack = std::max(targetGrain - spread, 0.0);
                        extra = kRepeatGrainShare * kToneWeight * t->depth * kGrainWeight * lack * lack;
                    }
                    return kRefineTone * penalty(*t, cx, cy) + extra;
                };
                double best = dist(wide, t->x, t->y, t->sx, t->sy, 1e300) * weight(t->sx, t->sy) + tone(t->sx, t->sy);
                int bx = t->sx, by = t->sy;
                auto consider = [&](int cx, int cy) {
                    if (cx < 0 || cy < 0 || cx >= W || cy >= H || !known(cmask, cx, cy) || (cx == bx && cy == by))
                        return;
                    const double r = weight(cx, cy), tc = tone(cx, cy);
                    const double room = (best - tc) / r;
                    if (!(room > 0.0))
                        return;
                    const double o = dist(wide, t->x, t->y, cx, cy, room);
                    if (o * r + tc < best) {
                        best = o * r + tc;
                        bx = cx;
                        by = cy;
                    }
                };
                for (int i = 0; i < 8; ++i)
                    if (const Node* n = t->nb[i])
                        consider(n->sx - ndx[i], n->sy - ndy[i]);
                const int reach = std::max(kRepeatReach * halfS, 2), ox = t->sx, oy = t->sy;
                for (int d = 0; d < kRepeatDraws; ++d) {
                    const int cx = ox + next32(g, 2 * reach + 1) - reach;
                    const int cy = oy + next32(g, 2 * reach + 1) - reach;
                    consider(cx, cy);
                }
                ++copies[std::size_t(by * W + bx)];
                moveSource(*t, pairs[k], bx, by);
            });
        colourDone = [] {};
        afterRepeats = copies;
    }
    std::vector<int> afterRepeats; // copies of each pixel once the repeat passes are done

    // The mean copies of the 3 x 3 box around a source, less the judged target's own.
    double crowdingAfterRepeats(int x, int y) const
    {
        int sum = -1, cells = 0;
        for (int v = std::max(y - 1, 0); v <= std::min(y + 1, H - 1); ++v)
            for (int u = std::max(x - 1, 0); u <= std::min(x + 1, W - 1); ++u, ++cells)
                sum += afterRepeats[std::size_t(v * W + u)];
        return double(sum) / cells;
    }

    // The RMS RGB distance from their mean of the known pixels in the 5 x 5 box around (x, y).
    static constexpr double kCloseGrainShare = 0.75;
    double knownSpread(int x, int y) const
    {
        double sum[3] = {0, 0, 0}, squares = 0;
        int n = 0;
        for (int v = std::max(y - 2, 0); v <= std::min(y + 2, H - 1); ++v)
            for (int u = std::max(x - 2, 0); u <= std::min(x + 2, W - 1); ++u) {
                if (!known(cmask, u, v))
                    continue;
                ++n;
                for (int ch = 0; ch < 3; ++ch) {
                    const double c = double((img[std::size_t(v * W + u)] >> (8 * ch)) & 255);
                    sum[ch] += c;
                    squares += c * c;
                }
            }
        if (n == 0)
            return 0.0;
        return std::sqrt(std::max(squares - (sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]) / n, 0.0) / n);
    }

    // A judged pixel known again, with the source (bx, by); false when that is its own already.
    bool moveSource(Node& t, Pair& pair, int bx, int by)
    {
        const std::size_t at = std::size_t(t.y * W + t.x);
        work[at] = 0;
        if (bx == t.sx && by == t.sy)
            return false;
        t.sx = bx;
        t.sy = by;
        img[at] = img[std::size_t(by * W + bx)];
        pair.sx = bx;
        pair.sy = by;
        return true;
    }

    static int next32(std::int64_t& g, int n)
    {
        g = std::int64_t(std::uint64_t(g) * 939458593ULL);
        g %= 35728211015908LL;
        const std::int32_t low = std::int32_t(std::uint32_t(std::uint64_t(g)));
        return int(std::uint32_t(low >> 7) % std::uint32_t(n));
    }

    void raise(Node& n, const Node& t) const
    {
        if (n.sx >= 0 && n.sy >= 0)
            return;
        const int dx = n.x - t.x, dy = n.y - t.y;
        if (dx < -halfW || dx > halfW || dy < -halfW || dy > halfW)
            return;
        n.priority += k(dx, dy);
        raiseOnLine(n);
    }

    double dist(int tx, int ty, int cx, int cy, double limit) const { return dist(wide, tx, ty, cx, cy, limit); }

    double dist(const Window& win, int tx, int ty, int cx, int cy, double limit) const
    {
        const int halfW = win.half;
        const int y0 = -std::min(halfW, std::min(ty, cy)), y1 = std::min(halfW, std::min(H - 1 - ty, H - 1 - cy));
        const int x0 = -std::min(halfW, std::min(tx, cx)), x1 = std::min(halfW, std::min(W - 1 - tx, W - 1 - cx));
        double sum = 0, sw = 0, tw = 0;
        for (int dy = y0; dy <= y1; ++dy) {
            for (int dx = x0; dx <= x1; ++dx) {
                if (!known(work, tx + dx, ty + dy))
                    continue;
                tw += win.k(dx, dy);
                if (!known(work, cx + dx, cy + dy))
                    continue;
                const std::uint32_t a = img[std::size_t((ty + dy) * W + tx + dx)];
                const std::uint32_t b = (*candidates)[std::size_t((cy + dy) * W + cx + dx)];
                int d2 = 0;
                for (int sh = 0; sh < 24; sh += 8) {
                    const int d = int((a >> sh) & 255) - int((b >> sh) & 255);
                    d2 += d * d;
                }
                const double w = win.k(dx, dy);
                sw += w;
                sum += w * d2;
            }
            if (sw > 0 && sum / sw > limit)
                return sum / sw;
        }
        // Compared on less than half the target's known weight: no match.
        return sw > 0 && sw >= 0.5 * tw ? sum / sw : 2e9;
    }

    std::vector<std::uint8_t> cmask, work;
    int W, H, halfW, halfS, tp;
    int across = 0;
    Orvex::DataStorage::MembraneValues tone[3];
    Orvex::DataStorage::MembraneValues grain;
    std::vector<std::uint8_t> onLine; // of each block
    std::vector<float> fadeShare;     // of each block
    Window wide;
};

} // namespace restorer_reference
