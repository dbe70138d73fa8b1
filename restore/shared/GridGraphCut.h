#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Orvex {
namespace DataStorage {

class WorkImageBuffer;

// Joins a patch to an image along the seam of least visible difference.
//
// For one placement of the patch, every pixel of the overlap becomes a node of a 4-connected grid
// graph; the capacity of an edge is |A - B| at one end plus |A - B| at the other (A image, B
// patch, Euclidean norm over the first three bytes). Pixels still unknown are tied to the sink
// (they must take the patch), known pixels on the overlap's border and protected pixels to the
// source (they keep the image). A maximum flow gives the minimum cut; the sink side takes the
// patch and becomes known.
//
// Contract: image and patch buffers stay owned by the caller and must outlive the calls that use
// them; their contents may change between calls, their sizes may not (call setImage / setPatch
// again). One instance belongs to one thread at a time (planCut and readCut excepted). Bad
// placements are clipped, an empty overlap or labels that do not match the image do nothing;
// nothing throws except std::bad_alloc.
class GridGraphCut
{
public:
    // Per image pixel: 0 unknown (must take the patch), 1 known, 2 known and protected (keeps the
    // image whatever the cut), 3 known as 1 is, for a caller that needs to tell the pixels a cut
    // pasted over from those it never touched. Pasting sets a label to 1.
    class Labels
    {
    public:
        static constexpr std::uint8_t kUnknown = 0;
        static constexpr std::uint8_t kKnown = 1;
        static constexpr std::uint8_t kKeep = 2;
        static constexpr std::uint8_t kUntouched = 3;

        explicit Labels(GridGraphCut* owner) : m_owner(owner) {}

        GridGraphCut* owner() const { return m_owner; }
        int unknownCount() const { return m_unknown; }
        int width() const { return m_width; }
        int height() const { return m_height; }
        const std::uint8_t* data() const { return m_labels.data(); }
        std::uint8_t at(int x, int y) const { return m_labels[std::size_t(y) * m_width + x]; }

    private:
        friend class GridGraphCut;
        GridGraphCut* m_owner;
        int m_unknown = 0;
        int m_width = 0;
        int m_height = 0;
        std::vector<std::uint8_t> m_labels;
    };

    GridGraphCut();
    ~GridGraphCut();
    GridGraphCut(const GridGraphCut&) = delete;
    GridGraphCut& operator=(const GridGraphCut&) = delete;

    // Pixels are compared on their first three bytes whatever the channel count (callers pass 3).
    void setPatch(const std::uint8_t* data, int width, int height, int pixelSize, int channels);
    void setPatch(const WorkImageBuffer& patch);
    void setImage(std::uint8_t* data, int width, int height, int pixelSize);
    void setImage(WorkImageBuffer& image);

    // All labels 0 (unknown), sized to the image.
    void resetLabels();
    // Copies image width x height bytes from mask (null gives all 0); returns the unknown count.
    int setLabels(const std::uint8_t* mask);

    // Places the patch so that its pixel (px + i, py + j) lies on image pixel (x + i, y + j),
    // 0 <= i < w, 0 <= j < h, clipped to both buffers; cuts and pastes. keep, when given (w x h
    // bytes, row-major over the placement), ties the pixels where it is non-zero to the image for
    // this cut alone, as protected pixels are; an unknown pixel it ties stays unknown.
    void cutAndPaste(int px, int py, int x, int y, int w, int h, const std::uint8_t* keep = nullptr);

    // A cut found but not yet pasted: which pixels of the overlap take the patch and what the
    // kept seams become. cutAndPaste is planCut and then pasteCut.
    struct PlannedCut
    {
        int ax = 0, ay = 0, bx = 0, by = 0, ow = 0, oh = 0; // the overlap in the image, the patch
        std::vector<std::uint8_t> take;  // per overlap pixel: it takes the patch
        std::vector<float> seams;        // per overlap pixel, right and lower seam; < 0: as it was
    };
    // The cut cutAndPaste would make with patch pixels `patch` (of the size setPatch was given),
    // on the image, labels and kept seams as they are now. Reads them only: it may run on
    // another thread while pixels the placement and patch do not cover are written.
    void planCut(const std::uint8_t* patch, int px, int py, int x, int y, int w, int h, const std::uint8_t* keep,
                 PlannedCut& cut) const;
    // planCut in two steps, for a caller that must know when the buffers stop being read:
    // readCut reads the image, labels, kept seams and patch pixels the cut depends on into
    // graph; solveCut then finds the cut on graph alone, whatever is written meanwhile.
    class CutGraph
    {
    public:
        CutGraph();
        ~CutGraph();
        CutGraph(const CutGraph&) = delete;
        CutGraph& operator=(const CutGraph&) = delete;

    private:
        friend class GridGraphCut;
        struct State;
        std::unique_ptr<State> m_state;
    };
    void readCut(const std::uint8_t* patch, int px, int py, int x, int y, int w, int h, const std::uint8_t* keep,
                 CutGraph& graph) const;
    static void solveCut(CutGraph& graph, PlannedCut& cut);
    // Pastes a planned cut, the patch pixels from setPatch's buffer: exactly what cutAndPaste
    // would have done while nothing it read changed since the plan.
    void pasteCut(const PlannedCut& cut);

    const Labels& labels() const { return *m_labels; }

    // Seams a cut leaves between two known pixels of the rectangle (x, y, w, h) are kept with
    // their cost, and a later cut pays a kept seam's cost while both its sides keep the image,
    // nothing once the patch covers both (a new seam against a side costs what it would without
    // it): later patches then take over pieces whose seams showed, rather than adding seams
    // around them. The cost is split as half on each side's link to the patch and the rest on
    // the edge between them, which is exact while the edge costs at least half the old seam (it
    // goes to 0 otherwise). An empty rectangle keeps none (the default); setImage keeps the
    // rectangle as it is.
    void keepSeams(int x, int y, int w, int h);
    // The seam between (x, y) and its right (dir 0) or lower (dir 1) neighbour; 0 where none is
    // kept. setSeam does nothing outside the rectangle.
    float seam(int x, int y, int dir) const;
    void setSeam(int x, int y, int dir, float cost);

    int patchWidth() const { return m_patchWidth; }
    int patchHeight() const { return m_patchHeight; }
    int patchChannels() const { return m_patchChannels; }
    int imageWidth() const { return m_imageWidth; }
    int imageHeight() const { return m_imageHeight; }

    struct Node;
    struct Flow;

private:
    // The kept seams' costs on the graph of the overlap (ow x oh at image pixel (ax, ay)).
    void addKeptSeams(Flow& flow, int ow, int oh, int ax, int ay) const;
    // The max-flow search on one cut's graph; it touches nothing but the graph, so a cut can be
    // planned on another thread.
    static void maxFlow(Flow& f);
    // Finds o a new parent in its tree or frees it (and, in turn, the children that hung on it).
    static void processOrphan(Flow& f, int o);
    static bool hasValidParentChain(Flow& f, int n);
    static void pushFront(Flow& f, int n);
    static void pushBack(Flow& f, int n);
    static int popFront(Flow& f);

    int m_patchWidth = 0;
    int m_patchHeight = 0;
    const std::uint8_t* m_patch = nullptr;
    int m_patchPixelSize = 0;
    int m_patchChannels = 0;

    int m_imageWidth = 0;
    int m_imageHeight = 0;
    std::uint8_t* m_image = nullptr;
    int m_imagePixelSize = 0;

    std::unique_ptr<Labels> m_labels;

    const float* seamSlot(int x, int y, int dir) const;
    float* seamSlot(int x, int y, int dir);

    int m_seamX = 0, m_seamY = 0, m_seamW = 0, m_seamH = 0;
    std::vector<float> m_seams; // per pixel of the seam rectangle: the seam to the right, the one below
};

} // namespace DataStorage
} // namespace Orvex
