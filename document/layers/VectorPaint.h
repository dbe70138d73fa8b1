#pragma once
// The fill and stroke of vector content (shapes layers and text on a path) and the renderer that
// paints an outline with them into a layer plane: anti-aliased through QPainter into the thread's
// scratch image, tile by tile (at most 2048 x 2048), converted into the plane's colour model.
// A gradient fill paints coverage only; the gradient comes from the fill cache (a shared object of
// the caller's buffer manager, "ShapesLayerFillCache") and is laid in through the coverage, the
// stroke put on top through its own coverage with the normal blend.
//
// Settings records are plain values. Rendering runs on the calling thread and writes only the
// plane it is given and the caller's buffer manager (one manager, one thread at a time).

#include "algorithms/gradient/GradientData.h"
#include "cmm/manager/ColorExchange.h"
#include "document/compositing/CombineFunction.h"
#include "document/layers/Layer.h"
#include "foundation/AffineTransform.h"

#include <QPainterPath>

#include <cstdint>
#include <vector>

namespace Orvex::Document {

struct sGradientParams
{
    uint32_t type = 0;  // 0 linear, 1 radial, 2 angle, 3 reflected, 4 diamond
    int32_t opacity = 100;
    uint32_t interpolation = 2;
    uint8_t reverse = 0;
    uint8_t dither = 1;
    double offsetX = 0.0, offsetY = 0.0;
    double angle = 0.0;  // degrees
    double scale = 1.0;

    // Offsets within 1e-6, angle and scale exactly, the rest exactly.
    bool operator==(const sGradientParams& o) const;
    bool operator!=(const sGradientParams& o) const { return !(*this == o); }
};

struct sFillParams
{
    uint32_t mode = 1;  // 0 none, 1 solid colour, 2 gradient
    DataStorage::ColorExchange color{QColor(Qt::black)};
    DataStorage::GradientData gradient;
    sGradientParams gradientParams;
    uint8_t alignWithLayer = 1;

    bool operator==(const sFillParams& o) const;
    bool operator!=(const sFillParams& o) const { return !(*this == o); }
    bool IsOn() const { return mode != 0 && gradientParams.opacity != 0; }
};

struct sStrokeParams
{
    uint32_t mode = 0;      // 0 none, 1 solid colour
    uint32_t penStyle = 1;  // Qt::PenStyle; 6 custom dashes
    std::vector<float> dashPattern;
    int32_t reserved = 0;
    int32_t capStyle = 0;   // Qt::PenCapStyle
    int32_t joinStyle = 0;  // Qt::PenJoinStyle
    int32_t width = 1;
    DataStorage::ColorExchange color{QColor(Qt::black)};
    int32_t opacity = 100;

    bool operator!=(const sStrokeParams& o) const;
    bool operator==(const sStrokeParams& o) const { return !(*this != o); }
    // How far the stroke can reach outside the outline: 0 without a stroke, width x 2 (miter
    // limit) for miter joins, width / 2 otherwise, at least 1.
    float Outset() const;
};

bool SameColor(const DataStorage::ColorExchange& a, const DataStorage::ColorExchange& b);
// Same length, positions within 1e-6, equal flags, opacity and colour.
bool SameStops(const DataStorage::GradientData& a, const DataStorage::GradientData& b);

namespace Private {

// What gradient fills reuse between renders of one buffer manager. Entry 0 serves gradients
// aligned with the layer, entry 1 document-anchored ones.
struct sShapesLayerFillCache : public RefCounted<MultiThreadedLocks>
{
    DataStorage::GradientData gradient;
    sGradientParams params[2];
    DataStorage::PixelPlane planes[2];
    DataStorage::PixelPlane strokePlane;
    DataStorage::ColorExchange strokeColor;
    float strokeOpacity = 1.0f;
    ScratchPlaneCache scratch;  // the coverage combine's planes
    int gradientRenders = 0;    // how often a gradient was drawn (for the curious caller)
};
using FillCachePtr = RefPtr<sShapesLayerFillCache>;

// The shared object "ShapesLayerFillCache" of the manager, created when missing.
FillCachePtr GetShapesFillCache(BufferMgr& buffers);

} // namespace Private

// Copies one byte component of 32-bit pixels into the channel over rect: the pixel at
// (y - rect.top) * bytesPerLine + (x - rect.left) * pixelStep goes to element (x, y), converted to
// the channel's sample type.
void SetFromImageComponent(DataStorage::DataChannel& channel, const uchar* pixels, int bytesPerLine,
                           const IRect& rect, int componentOffset, int pixelStep);

// One render of an outline into a plane.
// A path of its own: the paint engine keeps its conversion of a path inside the path's shared
// data, which would otherwise stay with the path it was copied from (several times the size of a
// small outline) and be written by every thread painting it. The same elements, so the same pixels.
QPainterPath PrivatePath(const QPainterPath& path);

struct VectorRenderJob
{
    QPainterPath path;        // in outline coordinates
    DAffineTransform matrix;  // outline coordinates to plane pixels
    bool perspective = false;
    int width = 0, height = 0;  // the content rectangle (0, 0, width, height) of the plane
    sFillParams fill;
    sStrokeParams stroke;
    bool antialias = true;
    IPoint planeOrigin;  // document pixel of plane pixel (0, 0)
    ISize documentSize;
    int pieceSide = 0;  // side of the pieces a tile is painted in (0: the default); the pixels are the same
};

// The plane size for content of W x H: the current size kept while larger and under 1.6 x the
// area, else the content size; multiples of 64.
ISize VectorPlaneSize(const ISize& current, int W, int H);
// Sizes the plane for the content (VectorPlaneSize), paints, combines a gradient fill and clears what the content no longer
// covers. changed, when given, receives the painted rectangles followed by the cleared ones.
void RenderVectorContent(DataStorage::PixelPlane& plane, const VectorRenderJob& job, BufferMgr* buffers,
                         std::vector<IRect>* changed);
// Nothing to draw: the plane's transparency cleared over the whole plane, which is the change.
void ClearVectorContent(DataStorage::PixelPlane& plane, std::vector<IRect>* changed);
// Whether the plane has the document's channel set, sample type and profile.
bool PlaneFitsDocument(const DataStorage::PixelPlane& plane, const DocumentFormat& document);
// The plane rebuilt in the document's channel set, sample type and profile when it differs;
// whether it was.
bool AdaptPlaneToDocument(DataStorage::PixelPlane& plane, const DocumentFormat& document, DataStorage::PixelPlane& out);
// The record's plane in the document's format, in a record made private first (other document
// versions may hold it); detach(slot) returns the private record.
template <class Slot, class Detach>
void FitRenderedPlane(Slot& slot, const DocumentFormat& document, Detach detach)
{
    if (!slot)
        return;
    DataStorage::PixelPlane made;
    if (AdaptPlaneToDocument(slot->plane, document, made))
        detach(slot)->plane.swap(made);
}
// The layer's bounds from a rendered plane's transparency (none for an empty plane).
void CalcRenderedBounds(Layer& layer, const DataStorage::PixelPlane* plane, const IRect* dirty);

} // namespace Orvex::Document
