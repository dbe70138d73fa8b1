#pragma once
// TextLayer: a layer whose pixels come from a rich-text document. Everything except the base
// layer fields lives in one shared record (the text, its box, placement, warp and rendered plane);
// copies of the layer share it and the first change detaches it. GUI thread (inside the
// document's transaction) or a reader's load thread on a record nobody else sees.

#include "document/layers/Layer.h"
#include "document/text/TextWarp.h"

#include "foundation/RefCounted.h"
#include "foundation/Tagged.h"
#include "storage/PixelPlane.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainterPath>
#include <QTextDocument>

#include <memory>
#include <vector>

namespace Orvex::Document {

class TextLayer : public Layer
{
    Q_OBJECT

public:
    struct sDataHolder : public RefCounted<MultiThreadedLocks>, public Tagged
    {
        using ptr_t = RefPtr<sDataHolder>;

        sDataHolder();
        sDataHolder(const sDataHolder& other);
        ~sDataHolder();
        sDataHolder& operator=(const sDataHolder&) = delete;

        bool flag = true;
        bool antialiased = true;
        double boxWidth = 0.0, boxHeight = 0.0;  // a side <= 0 makes the box automatic
        double resolutionX = 0.0, resolutionY = 0.0;
        QImage layoutDevice;
        std::unique_ptr<QTextDocument> document;
        float angle = 0.0f;
        double scaleX = 1.0, scaleY = 1.0, shearX = 0.0, shearY = 0.0, perspectiveX = 0.0, perspectiveY = 0.0;
        double positionX = 0.0, positionY = 0.0;
        WarpSettings warp;
        QPainterPath warpedOutline;
        double warpedLeft = 0.0, warpedTop = 0.0, warpedRight = 0.0, warpedBottom = 0.0;
        PixelPlane::ptr_t plane;

        bool HasFixedBox() const { return boxWidth > 0.0 && boxHeight > 0.0; }
        // A warp style with a bend or a distortion that changes the text's shape.
        bool IsWarped() const { return warp.IsActive(); }
        // The fixed box, or the laid-out size of the document.
        QSizeF BaseSize() const;
        // Size of the rendered text, warped bounds included; 0 x 0 when empty; sides limited to 16000.
        QSizeF GetContentSize() const;
        XFormUtils::XFormParams GetXForm(const DPoint& layerPosition) const;
        void SetResolution(double x, double y);
        // Rebuilds the warped outline and bounds; whether they changed.
        bool UpdateWarpBounds();
        // Document position of the rendered text's top-left corner.
        DPoint GetWarpedOrigin() const;
        TextWarper CreateWarper() const;
        // Draws the text (the whole of it for an empty list of text-space areas) into plane;
        // changed, when given, receives the plane rectangles written or cleared.
        void RenderText(const std::vector<IRect>& areas, QAbstractTextDocumentLayout::PaintContext context,
                        std::vector<IRect>* changed);

    private:
        void setUpDocument();
        void relayout();
    };

    TextLayer();
    TextLayer(const TextLayer& other);
    ~TextLayer() override;

    TextLayer* Clone() const override;
    int GetLayerType() const override { return TypeText; }
    void GetCapabilities(uint32_t& capabilities) const override { capabilities = 22; }
    XFormUtils::XFormParams GetXForm() const override;
    // Moves text and layer by d; a shared record is detached first.
    void Translate(const DPoint& d, const ISize& documentSize, BufferMgr* buffers) override;
    // Places the source's text through the transform (its matrix, or itself with a non-zero
    // "DirectXForm" option) and renders it again; a transform without area changes nothing.
    void Transform(const Layer& source, const XFormUtils::XFormParams& xform, const ISize& documentSize,
                   BufferMgr* buffers, uint32_t options, DataStorage::ProgressData* progress) override;
    int CalcBounds(const IRect* dirty) override;
    const PixelPlane& GetPixelPlane() const override;
    // The base thumbnail, then (unless bit 0 of mode) the plane converted to the document's
    // channel set, sample type and profile, in a private record.
    void UpdateThumbnail(const DocumentFormat& document, int mode) override;
    void Accept(LayerVisitor& visitor) override;

    const sDataHolder::ptr_t& GetData() const { return data_; }
    // The record made private to this layer (a copy when shared); null when there is none.
    sDataHolder* GetDataForEdit();
    // Takes the record and marks the layer changed.
    void SetDataHolder(const sDataHolder::ptr_t& data);

private:
    sDataHolder::ptr_t data_;
};

// Replaces a shared record in slot by a private copy; an empty slot or a unique record stays.
void DetachTextData(TextLayer::sDataHolder::ptr_t& slot);

// Per-thread scratch images for vector layer rendering; they only grow, within 256..2048 a side.
QImage& GetScratchImage(int width, int height, bool premultiplied);
// The parts of outer that inner (lying within outer) leaves uncovered: the band above across the
// full width, left and right of inner at its height, the band below; empty parts are left out.
int SubtractRect(const IRect& inner, const IRect& outer, IRect out[4]);
// A tile that is cleared instead of drawn joins the clear list: nothing when an entry holds it,
// entries it holds go, a partial overlap adds only what lies outside it, and entries that share a
// full edge with it merge into it.
void AddToClearList(std::vector<IRect>& list, const IRect& tile);
// Outward: left and top rounded down, right and bottom up; otherwise the other way.
IRect ToIntRect(const DRect& r, bool outward);
// Zeroes a rectangle of 32-bit pixels in a buffer.
void ClearPixelRect(uchar* buffer, int byteOffset, int firstRow, int width, int height, int bytesPerRow);

}  // namespace Orvex::Document
