#pragma once
// XFormParams: how a box of content (a layer's pixels, a smart object's content, a path set, a
// selection mask, the crop frame) is placed in the document: origin and box size, then rotation,
// scale, shear and perspective around the box centre. Keeps the 3 x 3 matrix (box coordinates to
// document pixels, row vectors, translation in the third row) and its inverse ready.
//
// Update() must follow any change of the fields; SetBox and SetCentre call it. Tolerances are 1e-6
// (the single-precision constant, the angle compared in single precision). A plain value type; a
// degenerate matrix gives a meaningless inverse, so callers refuse boxes without area.

#include "foundation/AffineTransform.h"
#include "foundation/DRect.h"

namespace Orvex::Document::XFormUtils {

struct XFormParams
{
    float angle = 0.0f;  // degrees
    double scaleX = 1.0, scaleY = 1.0;
    double shearX = 0.0, shearY = 0.0;
    double perspectiveX = 0.0, perspectiveY = 0.0;
    double originX = 0.0, originY = 0.0;  // top-left of the placed content's bounding box
    double sizeX = 0.0, sizeY = 0.0;      // box size before the transformation
    double centreX = 0.0, centreY = 0.0;  // fixed point, in box coordinates
    double pivotX = 0.0, pivotY = 0.0;    // where the centre lands, in document pixels
    DAffineTransform matrix;
    DAffineTransform inverse;

    void Reset() { *this = XFormParams(); }
    // Origin and size; the centre becomes half the size and the pivot origin + PivotOffset().
    void SetBox(const DPoint& origin, const DPoint& size);
    void Update();
    // The pivot's offset from the origin that puts the transformed box's bounds at the origin.
    DPoint PivotOffset() const;
    // Moves the fixed point to p (box coordinates) without moving the content.
    void SetCentre(const DPoint& p);

    DPoint Map(const DPoint& p) const { return matrix.map(p); }
    DPoint MapInverse(const DPoint& p) const { return inverse.map(p); }
    // Bounding rectangle of the four mapped corners of r (no exclusive-edge widening).
    DRect MapRect(const DRect& r) const;
    // The point through the matrix, each coordinate truncated toward zero.
    IPoint MapPointToInt(const IPoint& p) const;

    bool IsTranslationOnly() const;
    // The seven parameters of `to` relative to `from`: angle to − from, scales to / from, shears
    // and perspective terms to − from; the box fields stay at identity.
    static XFormParams Relative(const XFormParams& from, const XFormParams& to);
};

// The placement fields of a decomposed matrix. Callers fill it with the identity first; a failed
// decomposition leaves what it did not reach as it was.
struct DecomposedXForm
{
    double translationX = 0.0, translationY = 0.0;
    double angle = 0.0;  // degrees
    double scaleX = 1.0, scaleY = 1.0;
    double shearX = 0.0, shearY = 0.0;
    double perspectiveX = 0.0, perspectiveY = 0.0;
};

// False when the matrix's m22 is within 1e-6 of 0 (nothing written) or its 2 x 2 part is singular
// (translation and raw perspective terms written).
bool DecomposeXForm(DecomposedXForm& out, const DAffineTransform& m);

// Bounding rectangle of the four corners of r mapped through m.
DRect MapBox(const DAffineTransform& m, const DRect& r);

// The seven placement fields (angle, scales, shears, perspective terms) from one record that
// names them as XFormParams does into another.
template <class D, class S>
void CopyPlacementFields(D& d, const S& s)
{
    d.angle = decltype(d.angle)(s.angle);
    d.scaleX = s.scaleX;
    d.scaleY = s.scaleY;
    d.shearX = s.shearX;
    d.shearY = s.shearY;
    d.perspectiveX = s.perspectiveX;
    d.perspectiveY = s.perspectiveY;
}

// The three matrix factors of a placement, as XFormParams::Update multiplies them.
DAffineTransform RotationMatrix(float degrees);
DAffineTransform PerspectiveMatrix(double px, double py);
DAffineTransform ShearMatrix(double shx, double shy);

} // namespace Orvex::Document::XFormUtils
