#include "restore/shared/GridGraphCut.h"

#include "restore/shared/WorkBuffers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Orvex {
namespace DataStorage {

namespace {

constexpr int kOppositeEdge[4] = {2, 3, 0, 1};  // left <-> right, up <-> down
constexpr float kTerminalCapacity = 1e30f;

enum Tree : std::uint8_t { Free = 0, SourceTree = 1, SinkTree = 2 };
enum ParentKind : std::uint8_t { HasParent = 0, Orphan = 1, Root = 2 };

} // namespace

// Slots 0 left, 1 up, 2 right, 3 down. cap[s] is the residual capacity from this node towards
// the neighbour in slot s; the reverse residual lives in the neighbour's opposite slot. Pushing
// flow lowers one and raises the other, so flow sent one way can later be sent back: without
// that the search stops at a flow that is not maximal and the seam is not the cheapest.
// The neighbour in slot s is the node Flow::offset[s] away, where bit s of edges is set: the
// search walks parent chains one dependent load a step, not two.
struct GridGraphCut::Node
{
    float cap[4];
    float terminalCap;
    int next;             // link of the active queue
    std::uint32_t stamp;  // orphan pass in which the parent chain was last found valid
    std::uint8_t terminal;  // 0 none, 1 source, 2 sink
    std::uint8_t tree;
    std::uint8_t queued;
    std::uint8_t parentKind;
    std::int8_t parent;   // own slot towards the parent
    std::uint8_t edges;   // bit s: a neighbour in slot s (none at the border of the overlap)
};

// The graph of one cut and the state of its max-flow search; its storage serves the next cut.
struct GridGraphCut::Flow
{
    std::vector<Node> nodes;
    int offset[4] = {-1, 0, 1, 0}; // left, up (-width), right, down (+width)
    int queueHead = -1;
    int queueTail = -1;
    std::uint32_t pass = 0;
    std::vector<int> orphanStack;
    std::vector<int> sourcePath, sinkPath; // the augmenting path's chains, each from its end at the link
    std::vector<int> chain;                // a parent chain being checked for an orphan
};

GridGraphCut::GridGraphCut() : m_labels(std::make_unique<Labels>(this)) {}

GridGraphCut::~GridGraphCut() = default;

void GridGraphCut::setPatch(const std::uint8_t* data, int width, int height, int pixelSize, int channels)
{
    const bool usable = data && width > 0 && height > 0 && pixelSize > 0;
    m_patch = usable ? data : nullptr;
    m_patchWidth = usable ? width : 0;
    m_patchHeight = usable ? height : 0;
    m_patchPixelSize = usable ? pixelSize : 0;
    m_patchChannels = channels;
}

void GridGraphCut::setPatch(const WorkImageBuffer& patch)
{
    setPatch(patch.data(), patch.width(), patch.height(), WorkImageBuffer::kPixelSize, 3);
}

void GridGraphCut::setImage(std::uint8_t* data, int width, int height, int pixelSize)
{
    const bool usable = data && width > 0 && height > 0 && pixelSize > 0;
    m_image = usable ? data : nullptr;
    m_imageWidth = usable ? width : 0;
    m_imageHeight = usable ? height : 0;
    m_imagePixelSize = usable ? pixelSize : 0;
}

void GridGraphCut::setImage(WorkImageBuffer& image)
{
    setImage(image.data(), image.width(), image.height(), WorkImageBuffer::kPixelSize);
}

void GridGraphCut::keepSeams(int x, int y, int w, int h)
{
    const bool any = w > 0 && h > 0;
    m_seamX = x;
    m_seamY = y;
    m_seamW = any ? w : 0;
    m_seamH = any ? h : 0;
    m_seams.assign(std::size_t(m_seamW) * std::size_t(m_seamH) * 2, 0.0f);
}

const float* GridGraphCut::seamSlot(int x, int y, int dir) const
{
    const long long u = static_cast<long long>(x) - m_seamX, v = static_cast<long long>(y) - m_seamY;
    if (u < 0 || v < 0 || u >= m_seamW || v >= m_seamH || dir < 0 || dir > 1)
        return nullptr;
    return &m_seams[(std::size_t(v) * std::size_t(m_seamW) + std::size_t(u)) * 2 + std::size_t(dir)];
}

float* GridGraphCut::seamSlot(int x, int y, int dir)
{
    return const_cast<float*>(static_cast<const GridGraphCut*>(this)->seamSlot(x, y, dir));
}

float GridGraphCut::seam(int x, int y, int dir) const
{
    const float* s = seamSlot(x, y, dir);
    return s ? *s : 0.0f;
}

void GridGraphCut::setSeam(int x, int y, int dir, float cost)
{
    if (float* s = seamSlot(x, y, dir))
        *s = std::max(0.0f, cost);
}

void GridGraphCut::resetLabels()
{
    Labels& l = *m_labels;
    l.m_width = m_imageWidth;
    l.m_height = m_imageHeight;
    l.m_labels.assign(std::size_t(m_imageWidth) * m_imageHeight, 0);
    l.m_unknown = int(l.m_labels.size());
}

int GridGraphCut::setLabels(const std::uint8_t* mask)
{
    resetLabels();
    Labels& l = *m_labels;
    if (mask && !l.m_labels.empty())
        std::memcpy(l.m_labels.data(), mask, l.m_labels.size());
    l.m_unknown = int(std::count(l.m_labels.begin(), l.m_labels.end(), std::uint8_t(0)));
    return l.m_unknown;
}

void GridGraphCut::cutAndPaste(int px, int py, int x, int y, int w, int h, const std::uint8_t* keep)
{
    PlannedCut cut;
    planCut(m_patch, px, py, x, y, w, h, keep, cut);
    pasteCut(cut);
}

// What solveCut needs of the buffers, read by readCut: the graph, the overlap's differences and
// labels, and where the seam rectangle holds a kept seam's slot.
struct GridGraphCut::CutGraph::State
{
    Flow flow;
    std::vector<float> difference;
    std::vector<std::uint8_t> labels;
    std::vector<std::uint8_t> slots; // per overlap pixel: bit 0 right, bit 1 lower seam slot
    int ax = 0, ay = 0, bx = 0, by = 0, ow = 0, oh = 0;
    bool seams = false, anySource = false, anySink = false;

    // A graph kept for the next cut holds no more than a few squares' worth.
    void trim()
    {
        constexpr std::size_t kKept = std::size_t(1) << 16;
        if (flow.nodes.capacity() > kKept)
            *this = State();
    }
};

GridGraphCut::CutGraph::CutGraph() : m_state(std::make_unique<State>()) {}
GridGraphCut::CutGraph::~CutGraph() = default;

void GridGraphCut::planCut(const std::uint8_t* patch, int px, int py, int x, int y, int w, int h,
                           const std::uint8_t* keep, PlannedCut& cut) const
{
    // A fill cuts thousands of squares of one size a thread: their graphs share the memory.
    thread_local CutGraph graph;
    readCut(patch, px, py, x, y, w, h, keep, graph);
    solveCut(graph, cut);
}

void GridGraphCut::readCut(const std::uint8_t* patch, int px, int py, int x, int y, int w, int h,
                           const std::uint8_t* keep, CutGraph& graph) const
{
    CutGraph::State& g = *graph.m_state;
    g.ow = g.oh = 0;
    const Labels& labels = *m_labels;
    if (!m_image || !m_patch || !patch || labels.m_width != m_imageWidth || labels.m_height != m_imageHeight)
        return;

    // Overlap offsets [i0, i1) x [j0, j1), computed wide so that extreme placements cannot wrap.
    const std::int64_t i0 = std::max<std::int64_t>({0, -std::int64_t(x), -std::int64_t(px)});
    const std::int64_t j0 = std::max<std::int64_t>({0, -std::int64_t(y), -std::int64_t(py)});
    const std::int64_t i1 = std::min<std::int64_t>(
        {std::int64_t(w), std::int64_t(m_imageWidth) - x, std::int64_t(m_patchWidth) - px});
    const std::int64_t j1 = std::min<std::int64_t>(
        {std::int64_t(h), std::int64_t(m_imageHeight) - y, std::int64_t(m_patchHeight) - py});
    if (i1 <= i0 || j1 <= j0)
        return;
    const int ow = int(i1 - i0);
    const int oh = int(j1 - j0);
    const int ax = int(x + i0), ay = int(y + j0);    // overlap corner in the image
    const int bx = int(px + i0), by = int(py + j0);  // and in the patch
    const int compared = std::min({3, m_imagePixelSize, m_patchPixelSize});

    auto imagePixel = [&](int i, int j) {
        return m_image + (std::size_t(ay + j) * m_imageWidth + (ax + i)) * m_imagePixelSize;
    };
    auto patchPixel = [&](int i, int j) {
        return patch + (std::size_t(by + j) * m_patchWidth + (bx + i)) * m_patchPixelSize;
    };
    auto labelAt = [&](int i, int j) -> const std::uint8_t& {
        return labels.m_labels[std::size_t(ay + j) * m_imageWidth + (ax + i)];
    };

    const std::size_t count = std::size_t(ow) * oh;
    // The storage of an earlier cut serves again; maxFlow sets the rest of the search's state.
    std::vector<Node>& nodes = g.flow.nodes;
    nodes.assign(count, Node{});
    g.flow.offset[1] = -ow;
    g.flow.offset[3] = ow;
    std::vector<float>& difference = g.difference;
    difference.resize(count);
    g.labels.resize(count);
    for (int j = 0; j < oh; ++j) {
        const std::uint8_t* a = imagePixel(0, j);
        const std::uint8_t* b = patchPixel(0, j);
        float* d = difference.data() + std::size_t(j) * ow;
        for (int i = 0; i < ow; ++i, a += m_imagePixelSize, b += m_patchPixelSize) {
            // Squares of bytes add up exactly: an integer sum is the float one.
            int sum = 0;
            for (int c = 0; c < compared; ++c) {
                const int e = int(a[c]) - int(b[c]);
                sum += e * e;
            }
            d[i] = std::sqrt(float(sum));
        }
        std::memcpy(g.labels.data() + std::size_t(j) * ow, &labelAt(0, j), std::size_t(ow));
    }

    bool anySource = false;
    bool anySink = false;
    for (int j = 0; j < oh; ++j) {
        for (int i = 0; i < ow; ++i) {
            const int n = j * ow + i;
            Node& node = nodes[n];
            node.next = -1;
            node.parent = -1;
            if (j > 0) {
                const int up = n - ow;
                const float c = difference[n] + difference[up];
                node.cap[1] = c;
                node.edges |= 2;
                nodes[up].cap[3] = c;
                nodes[up].edges |= 8;
            }
            if (i > 0) {
                const int left = n - 1;
                const float c = difference[n] + difference[left];
                node.cap[0] = c;
                node.edges |= 1;
                nodes[left].cap[2] = c;
                nodes[left].edges |= 4;
            }

            const std::uint8_t label = g.labels[std::size_t(n)];
            const bool border = i == 0 || j == 0 || i == ow - 1 || j == oh - 1;
            const bool kept = keep && keep[std::size_t(j0 + j) * std::size_t(w) + std::size_t(i0 + i)];
            if (label == Labels::kUnknown && !kept) {
                node.terminal = SinkTree;
                node.tree = SinkTree;
                anySink = true;
            } else if (border || kept || label == Labels::kKeep) {
                node.terminal = SourceTree;
                node.tree = SourceTree;
                anySource = true;
            }
            if (node.terminal)
                node.terminalCap = kTerminalCapacity;
        }
    }

    g.seams = !m_seams.empty();
    g.slots.assign(g.seams ? count : 0, 0);
    if (g.seams) {
        addKeptSeams(g.flow, ow, oh, ax, ay);
        for (int j = 0; j < oh; ++j)
            for (int i = 0; i < ow; ++i)
                for (int dir = 0; dir < 2; ++dir)
                    if (seamSlot(ax + i, ay + j, dir))
                        g.slots[std::size_t(j) * ow + i] |= std::uint8_t(1 << dir);
    }

    if (anySource && !anySink) {
        // Only known pixels under the patch: the centre takes the patch and the cut decides
        // how far around it the patch reaches. A centre that must keep the image leaves
        // nothing to paste.
        Node& centre = nodes[std::size_t(oh / 2) * ow + ow / 2];
        if (centre.terminal != SourceTree) {
            centre.terminal = SinkTree;
            centre.tree = SinkTree;
            centre.terminalCap = kTerminalCapacity;
            anySink = true;
        }
    }
    g.anySource = anySource;
    g.anySink = anySink;
    g.ax = ax;
    g.ay = ay;
    g.bx = bx;
    g.by = by;
    g.ow = ow;
    g.oh = oh;
}

void GridGraphCut::solveCut(CutGraph& graph, PlannedCut& cut)
{
    CutGraph::State& g = *graph.m_state;
    cut.ow = cut.oh = 0;
    if (g.ow <= 0 || g.oh <= 0)
        return;
    const int ow = g.ow, oh = g.oh;
    const std::size_t count = std::size_t(ow) * oh;
    const bool anySource = g.anySource, anySink = g.anySink;
    std::vector<Node>& nodes = g.flow.nodes;
    const std::vector<float>& difference = g.difference;
    if (anySource && anySink)
        maxFlow(g.flow);

    auto side = [&](int i, int j) {
        return !anySource || (anySink && nodes[std::size_t(j) * ow + i].tree != SourceTree);
    };
    auto labelAt = [&](int i, int j) { return g.labels[std::size_t(j) * ow + i]; };
    cut.seams.assign(g.seams ? count * 2 : 0, -1.f);
    if (g.seams) {
        for (int j = 0; j < oh; ++j)
            for (int i = 0; i < ow; ++i)
                for (int dir = 0; dir < 2; ++dir) {
                    const int u = dir == 0 ? i + 1 : i, v = dir == 0 ? j : j + 1;
                    if (u >= ow || v >= oh || !(g.slots[std::size_t(j) * ow + i] & (1 << dir)))
                        continue;
                    float& kept = cut.seams[(std::size_t(j) * ow + i) * 2 + std::size_t(dir)];
                    const bool a = side(i, j), b = side(u, v);
                    if (a == b) {
                        if (a)
                            kept = 0.f;
                        continue;
                    }
                    // A pixel left unknown holds nothing a seam could show against; one no cut
                    // has pasted over holds the image's own content, which a later patch is not
                    // to be drawn over.
                    auto filled = [&](bool pasted, int x, int y) {
                        const std::uint8_t l = labelAt(x, y);
                        return l == Labels::kKnown || (pasted && l == Labels::kUnknown);
                    };
                    kept = filled(a, i, j) && filled(b, u, v)
                                ? difference[std::size_t(j) * ow + i] + difference[std::size_t(v) * ow + u]
                                : 0.f;
                }
    }

    cut.ax = g.ax;
    cut.ay = g.ay;
    cut.bx = g.bx;
    cut.by = g.by;
    cut.ow = ow;
    cut.oh = oh;
    cut.take.resize(count);
    if (!anySource || !anySink) {
        std::fill(cut.take.begin(), cut.take.end(), std::uint8_t(anySource ? 0 : 1));
    } else {
        for (std::size_t n = 0; n < count; ++n)
            cut.take[n] = nodes[n].tree != SourceTree ? 1 : 0;
    }
    g.trim();
}

void GridGraphCut::pasteCut(const PlannedCut& cut)
{
    Labels& labels = *m_labels;
    if (cut.ow <= 0 || cut.oh <= 0 || !m_image || !m_patch)
        return;
    const int copied = std::min(m_imagePixelSize, m_patchPixelSize);
    for (int j = 0; j < cut.oh; ++j)
        for (int i = 0; i < cut.ow; ++i) {
            const std::size_t n = std::size_t(j) * cut.ow + i;
            for (int dir = 0; dir < 2 && !cut.seams.empty(); ++dir) {
                const float kept = cut.seams[n * 2 + std::size_t(dir)];
                if (kept >= 0.f)
                    *seamSlot(cut.ax + i, cut.ay + j, dir) = kept;
            }
            if (!cut.take[n])
                continue;
            std::memcpy(m_image + (std::size_t(cut.ay + j) * m_imageWidth + (cut.ax + i)) * m_imagePixelSize,
                        m_patch + (std::size_t(cut.by + j) * m_patchWidth + (cut.bx + i)) * m_patchPixelSize,
                        std::size_t(copied));
            std::uint8_t& label = labels.m_labels[std::size_t(cut.ay + j) * m_imageWidth + (cut.ax + i)];
            if (label == Labels::kUnknown)
                --labels.m_unknown;
            label = Labels::kKnown;
        }
}

void GridGraphCut::addKeptSeams(Flow& flow, int ow, int oh, int ax, int ay) const
{
    std::vector<Node>& nodes = flow.nodes;
    for (int j = 0; j < oh; ++j)
        for (int i = 0; i < ow; ++i) {
            const int n = j * ow + i;
            for (int dir = 0; dir < 2; ++dir) {
                if ((dir == 0 && i + 1 >= ow) || (dir == 1 && j + 1 >= oh))
                    continue;
                const float old = seam(ax + i, ay + j, dir);
                if (old <= 0.f)
                    continue;
                const int m = dir == 0 ? n + 1 : n + ow;
                const int slot = dir == 0 ? 2 : 3;
                const float c = std::max(0.f, nodes[n].cap[slot] - 0.5f * old);
                nodes[n].cap[slot] = c;
                nodes[m].cap[kOppositeEdge[slot]] = c;
                // Tied pixels pay the same whatever the cut; a free one gets a finite link.
                for (const int e : {n, m}) {
                    Node& node = nodes[e];
                    if (node.terminal == 0 || (node.terminal == SinkTree && node.terminalCap < kTerminalCapacity)) {
                        node.terminal = SinkTree;
                        node.tree = SinkTree;
                        node.terminalCap += 0.5f * old;
                    }
                }
            }
        }
}

inline void GridGraphCut::pushFront(Flow& f, int n)
{
    Node& node = f.nodes[n];
    node.queued = 1;
    node.next = f.queueHead;
    f.queueHead = n;
    if (f.queueTail < 0)
        f.queueTail = n;
}

inline void GridGraphCut::pushBack(Flow& f, int n)
{
    Node& node = f.nodes[n];
    node.queued = 1;
    node.next = -1;
    if (f.queueTail < 0)
        f.queueHead = n;
    else
        f.nodes[f.queueTail].next = n;
    f.queueTail = n;
}

inline int GridGraphCut::popFront(Flow& f)
{
    const int n = f.queueHead;
    if (n < 0)
        return -1;
    f.queueHead = f.nodes[n].next;
    if (f.queueHead < 0)
        f.queueTail = -1;
    f.nodes[n].next = -1;
    f.nodes[n].queued = 0;
    return n;
}

void GridGraphCut::maxFlow(Flow& f)
{
    f.queueHead = f.queueTail = -1;
    f.pass = 0;
    for (std::size_t i = 0; i < f.nodes.size(); ++i) {
        Node& node = f.nodes[i];
        node.queued = 0;
        if (node.terminal) {
            node.tree = node.terminal;
            node.parentKind = Root;
            node.parent = -1;
            pushFront(f, int(i));
        }
    }

    for (;;) {
        const int r = popFront(f);
        if (r < 0)
            return;
        if (f.nodes[r].tree == Free)
            continue;

        int s = -1, t = -1, link = -1;  // augmenting path: s in the source tree, s -> t by slot link
        for (int slot = 0; slot < 4; ++slot) {
            Node& rn = f.nodes[r];
            if (!(rn.edges >> slot & 1))
                continue;
            const int n = r + f.offset[slot];
            Node& nn = f.nodes[n];
            // The source tree grows along residual r -> n, the sink tree along n -> r.
            const float residual = rn.tree == SourceTree ? rn.cap[slot] : nn.cap[kOppositeEdge[slot]];
            if (residual <= 0.f || nn.tree == rn.tree)
                continue;
            if (nn.tree == Free) {
                nn.tree = rn.tree;
                nn.parentKind = HasParent;
                nn.parent = std::int8_t(kOppositeEdge[slot]);
                if (!nn.queued)
                    pushBack(f, n);
                continue;
            }
            if (rn.tree == SourceTree) {
                s = r, t = n, link = slot;
            } else {
                s = n, t = r, link = kOppositeEdge[slot];
            }
            break;
        }
        if (s < 0)
            continue;
        if (!f.nodes[r].queued)
            pushFront(f, r);

        // Bottleneck along root(s) -> ... -> s -> t -> ... -> root(t). Both chains are kept:
        // pushing the flow walks them again, and an orphan step on one side changes only the
        // orphan and what hangs below it, never the chain above it nor the other side.
        float delta = f.nodes[s].cap[link];
        std::vector<int>& sourcePath = f.sourcePath;
        std::vector<int>& sinkPath = f.sinkPath;
        sourcePath.clear();
        sinkPath.clear();
        int u = s;
        while (f.nodes[u].parentKind == HasParent) {
            sourcePath.push_back(u);
            const int ps = f.nodes[u].parent;
            const int p = u + f.offset[ps];
            delta = std::min(delta, f.nodes[p].cap[kOppositeEdge[ps]]);
            u = p;
        }
        delta = std::min(delta, f.nodes[u].terminalCap);
        u = t;
        while (f.nodes[u].parentKind == HasParent) {
            sinkPath.push_back(u);
            const int ps = f.nodes[u].parent;
            delta = std::min(delta, f.nodes[u].cap[ps]);
            u += f.offset[ps];
        }
        delta = std::min(delta, f.nodes[u].terminalCap);
        const int sinkRoot = u;

        float& across = f.nodes[s].cap[link];
        across -= delta;
        f.nodes[t].cap[kOppositeEdge[link]] += delta;
        if (across <= 0.f) {
            across = 0.f;
            if (!f.nodes[s].queued)
                pushFront(f, s);
            if (!f.nodes[t].queued)
                pushFront(f, t);
        }

        // Source side: flow runs from each parent down to its child.
        for (const int v : sourcePath) {
            const int ps = f.nodes[v].parent;
            const int p = v + f.offset[ps];
            float& down = f.nodes[p].cap[kOppositeEdge[ps]];
            down -= delta;
            f.nodes[v].cap[ps] += delta;
            if (down <= 0.f) {
                down = 0.f;
                processOrphan(f, v);
            }
        }
        // Sink side: flow runs from each child up to its parent.
        for (const int v : sinkPath) {
            const int ps = f.nodes[v].parent;
            const int p = v + f.offset[ps];
            float& up = f.nodes[v].cap[ps];
            up -= delta;
            f.nodes[p].cap[kOppositeEdge[ps]] += delta;
            if (up <= 0.f) {
                up = 0.f;
                processOrphan(f, v);
            }
        }
        Node& root = f.nodes[sinkRoot];
        if (root.terminal == SinkTree && root.terminalCap < kTerminalCapacity) {
            root.terminalCap -= delta;
            if (root.terminalCap <= 0.f) {
                root.terminalCap = 0.f;
                root.terminal = 0;
                processOrphan(f, sinkRoot);
            }
        }
    }
}

inline bool GridGraphCut::hasValidParentChain(Flow& f, int n)
{
    // o itself is marked orphan, so a chain through it stops there and fails. The chain's nodes
    // not yet stamped are kept and stamped once it is found valid.
    std::vector<int>& chain = f.chain;
    chain.clear();
    int u = n;
    for (;;) {
        const Node& node = f.nodes[u];
        if (node.parentKind == Root)
            break;
        if (node.parentKind != HasParent)
            return false;
        if (node.stamp == f.pass)
            break;
        chain.push_back(u);
        u += f.offset[node.parent];
    }
    for (const int v : chain)
        f.nodes[v].stamp = f.pass;
    return true;
}

void GridGraphCut::processOrphan(Flow& f, int first)
{
    // One pass per call: no edge saturates while it runs, so a chain found valid stays valid
    // until it ends and need not be walked again.
    ++f.pass;
    f.orphanStack.clear();
    f.orphanStack.push_back(first);
    f.nodes[first].parentKind = Orphan;
    while (!f.orphanStack.empty()) {
        const int o = f.orphanStack.back();
        f.orphanStack.pop_back();
        Node& on = f.nodes[o];
        on.parent = -1;
        if (on.terminal) {
            on.parentKind = Root;
            continue;
        }
        on.parentKind = Orphan;

        int adopted = -1;
        for (int slot = 0; slot < 4 && adopted < 0; ++slot) {
            if (!(on.edges >> slot & 1))
                continue;
            const int n = o + f.offset[slot];
            const Node& nn = f.nodes[n];
            if (nn.tree != on.tree)
                continue;
            const float residual = on.tree == SourceTree ? nn.cap[kOppositeEdge[slot]] : on.cap[slot];
            if (residual <= 0.f)
                continue;
            if (nn.parentKind == Root || (nn.parentKind == HasParent && hasValidParentChain(f, n)))
                adopted = slot;
        }
        if (adopted >= 0) {
            on.parentKind = HasParent;
            on.parent = std::int8_t(adopted);
            on.stamp = f.pass;
            continue;
        }

        on.tree = Free;
        for (int slot = 0; slot < 4; ++slot) {
            if (!(on.edges >> slot & 1))
                continue;
            const int n = o + f.offset[slot];
            Node& nn = f.nodes[n];
            if (nn.tree != Free && nn.parentKind == HasParent && n + f.offset[nn.parent] == o) {
                nn.parentKind = Orphan;
                f.orphanStack.push_back(n);
            }
            if (!nn.queued)
                pushFront(f, n);
        }
    }
}

} // namespace DataStorage
} // namespace Orvex
