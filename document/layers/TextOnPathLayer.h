#pragma once
// TextOnPathLayer: one line of text whose glyphs follow a vector path, painted with a fill and a
// stroke into the layer's own plane. Type 7. The shared record holds what is saved (text, style,
// resolution, the path and its placement, the text area, content box) and the rendered plane;
// copies share it until the first change detaches it. The laid-out glyphs, the flattened path and
// the placed outlines live in a render cache of the caller's buffer manager
// ("TextOnPathLayerCache"), which remembers the record it was last filled from: the text is laid
// out again only when text, font or resolution change, placed again only when path, orientation
// or text area change, and painted only when the record is dirty.
//
// GUI thread inside the workspace's transaction, or a reader's thread on a layer nobody else sees.

#include "algorithms/paths/VPaths.h"
#include "document/layers/DocPath.h"
#include "document/layers/Layer.h"
#include "document/layers/VectorPaint.h"
#include "foundation/Tagged.h"

#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QString>
#include <QTextCharFormat>

#include <vector>

namespace Orvex::Document {

class TextOnPathLayer : public Layer
{
    Q_OBJECT

public:
    struct sDataHolder : public RefCounted<MultiThreadedLocks>, public Tagged
    {
        using ptr_t = RefPtr<sDataHolder>;

        sDataHolder() = default;
        // Everything copied under a new id; path shared, plane sharing its channels.
        sDataHolder(const sDataHolder& other) = default;
        sDataHolder& operator=(const sDataHolder&) = delete;
        ~sDataHolder() override;

        QString text;
        // Style block.
        QString fontFamily = QStringLiteral("Arial");
        int32_t fontSize = 10;     // points
        int32_t fontWeight = 50;   // 0..99, 50 normal
        int32_t italic = 0;
        sFillParams fill;
        sStrokeParams stroke;
        int32_t capitalization = 0;     // QFont::Capitalization
        int32_t verticalAlignment = 0;  // 0 normal, 1 superscript, 2 subscript
        int32_t orientation = 0;        // bits 0, 1 mirror; bit 2 runs from the path's end
        int32_t antialias = 1;
        int32_t alignment = 0;  // 0 start, 1 centre, 2 end, 3 justify
        int32_t offset = 0;
        int32_t baselineShift = 0;
        int32_t letterSpacing = 0;

        double resolutionX = 72.0, resolutionY = 72.0;
        // The document path the text follows (shared; its placement maps it into the document).
        DocPath::ptr_t path;
        double start = 0.0, end = 1.0;  // the text area, fractions of the path length
        double contentW = 0.0, contentH = 0.0, contentX = 0.0, contentY = 0.0;
        bool dirty = true;
        uint32_t pendingSync = 0;  // sync flags a change left for the next render (not saved)
        DataStorage::PixelPlane plane;

        // Stores the path, synchronises the cache, lays out and places, takes the content box.
        void SetPath(const DocPath::ptr_t& docPath, BufferMgr& buffers);
        // The same with a new document path of the set placed through the matrix (path to
        // document coordinates), its paths moved to start at (0, 0) and its raster rendered.
        void SetPath(const DataStorage::VPaths::ptr_t& paths, const DAffineTransform& matrix, BufferMgr& buffers);
        // The path set and its placement matrix (the identity without a path).
        const DataStorage::VPaths* PathSet() const;
        DAffineTransform PathMatrix() const;
        double PathLength(BufferMgr& buffers);
        bool IsOverflowed(BufferMgr& buffers);
        float StrokeOutset() const { return stroke.Outset(); }
        XFormUtils::XFormParams GetXForm() const;
        // Flag words: 1 character format, 2 layout parameters, 4 paint, 8 text, 0x10 resolution,
        // 0x20 path, 0x40 orientation; 127 all.
        void SyncCache(uint32_t flags, BufferMgr& buffers);
        // The cache brought up to date with this record (a full sync when it served another),
        // laid out and placed; the content box copied here.
        void Prepare(BufferMgr& buffers);
        void Render(const ISize& documentSize, BufferMgr& buffers, std::vector<IRect>* changed);
    };
    using DataPtr = sDataHolder::ptr_t;

    TextOnPathLayer();
    TextOnPathLayer(const TextOnPathLayer& other);
    ~TextOnPathLayer() override;

    TextOnPathLayer* Clone() const override;
    int GetLayerType() const override { return TypeTextOnPath; }
    void GetCapabilities(uint32_t& capabilities) const override { capabilities = 54; }
    XFormUtils::XFormParams GetXForm() const override;
    // Path, content box and position moved; nothing rendered.
    void Translate(const DPoint& d, const ISize& documentSize, BufferMgr* buffers) override;
    // The source's path placed through the transform ("DPI" and "ResizeFont" options), then
    // rendered when anything changed.
    void Transform(const Layer& source, const XFormUtils::XFormParams& xform, const ISize& documentSize,
                   BufferMgr* buffers, uint32_t options, DataStorage::ProgressData* progress) override;
    int CalcBounds(const IRect* dirty) override;
    const PixelPlane& GetPixelPlane() const override;
    void UpdateThumbnail(const DocumentFormat& document, int mode) override;
    void CommitTransform() override {}
    void Accept(LayerVisitor& visitor) override;

    const DataPtr& GetData() const { return data_; }
    void SetDataHolder(const DataPtr& data);
    // Marks the layer changed and hands out the record slot for change.
    DataPtr& GetDataForEdit();
    // Brings the cache up to date and, when the record is dirty, moves the layer to the content
    // origin minus the stroke outset and renders.
    void UpdateContent(const ISize& documentSize, BufferMgr& buffers, std::vector<IRect>* changed);

    // The record in the slot made unique; returns it.
    static sDataHolder* DetachData(DataPtr& slot);

private:
    DataPtr data_;
};

namespace Private {

struct sTextOnPathGlyph
{
    ushort character = 0;
    double baseline = 0.0;
    QPainterPath outline;  // line coordinates
};

struct sTextOnPathLayerCache : public RefCounted<MultiThreadedLocks>
{
    sTextOnPathLayerCache();

    int32_t holderId = 0;
    uint32_t stale = 3;  // bit 0 layout, bit 1 placement
    QImage device;       // 1 x 1, its dots per metre carry the resolution
    QTextCharFormat format;
    double start = 0.0, end = 1.0;
    int32_t alignment = 0, offset = 0, baselineShift = 0, letterSpacing = 0, verticalAlignment = 0;
    QString text;
    sFillParams fill;
    sStrokeParams stroke;
    int32_t antialias = 1;
    std::vector<DPoint> points;  // the flattened path, document coordinates
    int32_t orientation = 0;
    int spaceWidth = 0;
    int twoThirdsHeight = 0;
    std::vector<sTextOnPathGlyph> glyphs;
    std::vector<QPainterPath> placed;
    QPainterPath combined;
    bool overflow = false;
    double boundsW = 0, boundsH = 0, boundsX = 0, boundsY = 0;
    int layouts = 0, placements = 0;  // counts, for the curious caller

    static RefPtr<sTextOnPathLayerCache> Get(BufferMgr& buffers);
    void LayoutText();
    void PlaceGlyphs();
    bool SetPaint(const sFillParams& f, const sStrokeParams& s, int32_t aa);
};

// The arc position p on a polyline: the point and the unit direction there; false when the
// polyline has no usable segment. An open polyline is extended beyond its ends; a closed one
// wraps around.
bool PointAtArc(const std::vector<DPoint>& points, bool closed, double p, DPoint& at, DPoint& dir);

} // namespace Private

} // namespace Orvex::Document
