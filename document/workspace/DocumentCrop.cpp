#include "document/workspace/DocumentCrop.h"

#include "foundation/ProjectiveFit.h"

#include <climits>
#include <cmath>

namespace Orvex::Document {

using namespace DataStorage;

namespace {

constexpr double kEps = 1e-6;

// A side length rounded half away from zero; false when it rounds below 1 or past the int
// range, or is undefined (a frame mapped through huge or NaN values).
bool sideOf(double length, int& side)
{
    if (!(length >= 0.5 && length < double(INT_MAX)))
        return false;
    side = int(std::floor(length + 0.5));
    return true;
}

double distance(const DPoint& a, const DPoint& b)
{
    return std::hypot(b.x - a.x, b.y - a.y);
}

bool hasPixels(Layer& l)
{
    const PixelPlane& p = l.GetPixelPlane();
    const DataChannel::ptr_t& m = l.GetMask();
    return (p.width() > 0 && p.height() > 0) || (m && m->width() > 0 && m->height() > 0);
}

bool vectorMaskHasPaths(const Layer& l)
{
    const SharedPtr<DocPath>& v = l.GetVectorMask();
    return v && v->GetData();
}

// A path (of the document, or a layer's vector mask) made private and moved by the plain crop's
// offset or placed through the crop's working transform.
template <class Ptr>
void movePath(Ptr& path, bool plain, const DPoint& o, const XFormUtils::XFormParams& w)
{
    if (plain) {
        Ptr::Detach(path)->Translate(o.x, o.y);
        return;
    }
    const Ptr before(path->Clone());
    Ptr::Detach(path)->Transform(*before, w, nullptr);
}

} // namespace

void CollectValidateLayers::VisitLayer(Layer& layer)
{
    if (layer.GetId() == 0)
        return;
    // A vector mask alone (an adjustment layer's, say) must move with the canvas as well.
    if (qobject_cast<LayerGroup*>(&layer) || hasPixels(layer) || vectorMaskHasPaths(layer))
        layers.push_back(&layer);
}

unsigned CropDocument(ProgressData* progress, WorkSpace& ws, const IRect& r, const XFormUtils::XFormParams& f,
                      bool mode)
{
    if (r.isEmpty() || !ws.GetDocument())
        return 0;
    const DocumentData::ptr_t read = ws.GetDocument();
    ws.DetachDocument();
    DocumentData::ptr_t& holder = ws.EditDocument();
    const ISize oldSize = read->GetSize();
    XFormUtils::XFormParams w;
    DPoint o(0, 0);
    ISize size;
    const bool plain = !(f.sizeX > 0 && f.sizeY > 0);
    const DPoint corners[4] = {DPoint(r.left, r.top), DPoint(r.right, r.top), DPoint(r.right, r.bottom),
                               DPoint(r.left, r.bottom)};
    if (plain) {
        o = DPoint(-r.left, -r.top);
        size = ISize(r.width(), r.height());
    } else {
        DPoint m[4];
        for (int i = 0; i < 4; ++i)
            m[i] = f.Map(corners[i]);
        const bool perspective = std::fabs(f.perspectiveX) > kEps || std::fabs(f.perspectiveY) > kEps;
        if (!perspective) {
            if (!sideOf(distance(m[0], m[1]), size.width) || !sideOf(distance(m[1], m[2]), size.height))
                return 0;
            w = f;
            // W undoes the frame, which mirrors before it turns: for a mirror M in one axis
            // M R(-a) = R(a) M, so that turn is undone by the frame's own angle.
            w.angle = (f.scaleX < 0) != (f.scaleY < 0) ? f.angle : -f.angle;
            w.scaleX = f.scaleX < 0 ? -1.0 : 1.0;
            w.scaleY = f.scaleY < 0 ? -1.0 : 1.0;
            w.centreX = w.pivotX = size.width / 2.0;
            w.centreY = w.pivotY = size.height / 2.0;
            w.originX = f.pivotX - size.width / 2.0;
            w.originY = f.pivotY - size.height / 2.0;
            w.sizeX = size.width;
            w.sizeY = size.height;
            w.Update();
        } else {
            if (!sideOf((distance(m[0], m[1]) + distance(m[3], m[2])) / 2, size.width) ||
                !sideOf((distance(m[1], m[2]) + distance(m[0], m[3])) / 2, size.height))
                return 0;
            const DPoint box[4] = {DPoint(0, 0), DPoint(size.width, 0), DPoint(size.width, size.height),
                                   DPoint(0, size.height)};
            // W carries document points onto the canvas, so the fit goes from the frame's corners
            // to the canvas rectangle; W's centre (half the size) is then taken off it first.
            DAffineTransform p;
            if (!solveProjective(p, box, m))
                return 0;
            DAffineTransform c = p;
            c.multiply(DAffineTransform::translation(size.width / 2.0, size.height / 2.0));
            XFormUtils::DecomposedXForm d;
            if (!XFormUtils::DecomposeXForm(d, c))
                return 0;
            w.pivotX = d.translationX;
            w.pivotY = d.translationY;
            w.angle = float(d.angle);
            w.scaleX = d.scaleX;
            w.scaleY = d.scaleY;
            w.shearX = d.shearX;
            w.shearY = d.shearY;
            w.perspectiveX = d.perspectiveX;
            w.perspectiveY = d.perspectiveY;
            w.centreX = size.width / 2.0;
            w.centreY = size.height / 2.0;
            w.sizeX = oldSize.width;
            w.sizeY = oldSize.height;
            w.Update();
        }
    }

    CollectValidateLayers collect;
    read->GetRoot().Accept(collect);
    int count = 0;
    for (const Selection::ptr_t& s : read->Selections())
        count += s && s->GetId() < 0x1000000u && !s->GetBounds().isEmpty();
    for (const DocPath::ptr_t& p : read->Paths())
        count += p && p->GetData();
    for (Layer* l : collect.layers)
        count += !l->GetBounds().isEmpty() + (l->GetMask() && !l->GetMaskBounds().isEmpty()) + vectorMaskHasPaths(*l);
    if (progress)
        progress->SetStepCount(std::max(count, 1));
    auto cancelled = [&] { return progress && progress->IsCanceled(); };
    auto step = [&] {
        if (progress)
            progress->Step(1);
    };

    holder->SetSize(size.width, size.height);
    Detail::ISceneGraph* graph = ws.GetSceneGraph();
    unsigned result = 0x11;

    // Selections of the document (ids from 0x1000000 belong to smart filters).
    for (Selection::ptr_t& slot : holder->SelectionsForEdit()) {
        if (!slot || slot->GetId() >= 0x1000000u)
            continue;
        if (slot->GetBounds().isEmpty()) {
            slot->MarkChanged();
            continue;
        }
        step();
        Selection* s = Selection::ptr_t::Detach(slot);
        if (!mode)
            s->SetFlags(s->GetFlags() | 0x10);
        if (plain) {
            s->Translate(o);
        } else {
            const Selection::ptr_t before(s->Clone());
            s->Transform(*before, w, nullptr, 2, progress, size);
        }
        s->UpdateThumbnail(*holder, 0);
        if (cancelled())
            return 0;
        if (graph)
            graph->InvalidateSelection(int32_t(s->GetId()));
        result |= 0x200;
    }
    // Paths: moved by the plain crop's offset, or placed through the working transform like the
    // pixels, so that they stay on what they outline.
    for (DocPath::ptr_t& slot : holder->PathsForEdit()) {
        if (!slot || !slot->GetData())
            continue;
        step();
        movePath(slot, plain, o, w);
        if (cancelled())
            return 0;
        if (graph)
            graph->RequestThumbnail(4, holder.get(), slot->GetId());
        result |= 0x1000;
    }
    // Layers, each taken for change from the document being written.
    for (Layer* seen : collect.layers) {
        const uint32_t id = seen->GetId();
        Layer::ptr_t& slot = ws.EditLayer(holder, id, 0);
        if (!slot)
            continue;
        Layer& l = *Layer::ptr_t::Detach(slot);
        if (!mode)
            l.SetFlags(l.GetFlags() | Layer::FlagLiveTransform);
        // One step each for the content, the mask and the vector mask, as they were counted.
        if (l.GetBounds().isEmpty()) {
            l.SetFlags(l.GetFlags() | Layer::FlagThumbnailStale);
        } else {
            step();
            if (plain) {
                l.Translate(o, size, nullptr);
            } else {
                const Layer::ptr_t before(l.Clone());
                l.Transform(*before, w, size, nullptr, 2, progress);
            }
        }
        if (cancelled())
            return 0;
        if (l.GetMask()) {
            if (!l.GetMaskBounds().isEmpty()) {
                step();
                if (plain) {
                    const IPoint m = l.GetMaskPixelOffset();
                    l.SetMaskOffset(m.x + int(o.x), m.y + int(o.y));
                } else {
                    const Layer::ptr_t before(l.Clone());
                    l.TransformMask(*before, w, 2, progress, size);
                }
                if (cancelled())
                    return 0;
            } else {
                l.MarkMaskChanged();
            }
        }
        if (l.GetVectorMask()) {
            if (vectorMaskHasPaths(l))
                step();
            SharedPtr<DocPath> v = l.GetVectorMask();
            movePath(v, plain, o, w);
            l.SetVectorMask(v);
            if (cancelled())
                return 0;
        }
        l.UpdateThumbnail(*holder, 0);
        if (graph) {
            const int kind = (qobject_cast<LayerGroup*>(&l) ? 2 : 4) | (l.GetMask() ? 8 : 0) | (l.GetVectorMask() ? 16 : 0);
            graph->InvalidateLayer(holder.get(), id, kind);
        }
        result |= 0x40;
    }
    // Guides follow the plain crop's offset.
    std::vector<sGuide> guides;
    ws.LoadGuides(guides);
    if (!guides.empty()) {
        for (sGuide& g : guides) {
            g.x += o.x;
            g.y += o.y;
        }
        ws.StoreGuides(guides);
        result |= 0x2000000;
    }
    return result;
}

} // namespace Orvex::Document
