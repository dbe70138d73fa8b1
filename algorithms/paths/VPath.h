#pragma once
// VPath: one vector outline of subpaths made of straight and cubic Bezier
// segments, with a fill rule, the operation by which it combines with the paths
// before it in a set (VPaths.h) and a shape-group number. The point list has
// the layout of a QPainterPath element list; the path keeps the painter path it
// converts to (sCache, with a stamp that path sets compare) and its bounding
// box, both rebuilt only when the points change.
//
// Shared by counted reference and copied before a change (VPath::Detach). A
// copy takes a new tag and shares the painter-path cache, which is copied
// before it is changed in place. Changed only by its owner on one thread; the
// const queries fill the caches and are not to be called on one path from two
// threads at once. Degenerate input is absorbed (repeated points, curves of
// zero extent, moves below the tolerance) and nothing reports an error.

#include "foundation/AffineTransform.h"
#include "foundation/DRect.h"
#include "foundation/PointT.h"
#include "foundation/RefCounted.h"
#include "foundation/RefPtr.h"
#include "foundation/Tagged.h"

#include <QByteArray>
#include <QPainterPath>

#include <cstdint>
#include <vector>

namespace Orvex {
namespace DataStorage {

// The layout of a QPainterPath element.
struct VPathPoint
{
    // Point kinds. A cubic is CurveTo (first control point), CurveData (second),
    // CurveData (end); it starts at the point before it.
    enum eKind : int32_t
    {
        MoveTo = 0,
        LineTo = 1,
        CurveTo = 2,
        CurveData = 3,
    };

    double x = 0.0;
    double y = 0.0;
    int32_t kind = 0;

    VPathPoint() = default;
    VPathPoint(double px, double py, int32_t k) : x(px), y(py), kind(k) {}
    DPoint pos() const { return DPoint(x, y); }
};

class VPath : public RefCounted<MultiThreadedLocks>, public Tagged
{
public:
    using ptr_t = RefPtr<VPath>;

    enum eFlag : uint32_t
    {
        Convex = 1u << 0,      // one convex figure
        WindingFill = 1u << 1, // non-zero winding; clear: even-odd
        RequireMove = 1u << 2, // the next line or curve starts a subpath at the last point
        Stale = 1u << 3,       // bounds must be recomputed
    };
    // How the path combines with the paths before it; any other value is a union.
    enum eOperation : int32_t
    {
        OpUnion = 0,
        OpSubtract = 1,
        OpIntersect = 2,
    };

    // The painter path of a VPath. stamp comes from a process-wide counter (first
    // value 1) and is renewed whenever the content changes.
    struct sCache : public RefCounted<MultiThreadedLocks>
    {
        int32_t stamp = 0;
        QPainterPath path;

        static int32_t nextStamp();
    };
    using cache_t = RefPtr<sCache>;

    // 1e-6 as a float, widened: two coordinates closer than this are equal.
    static constexpr double kTolerance = tAffineTransform<double>::kTolerance;

    VPath() = default;
    // New tag; shares the cache.
    VPath(const VPath& other);
    VPath& operator=(const VPath&) = delete;
    ~VPath() override;

    // The holder's path made private (cloned when shared); returns it.
    static VPath* Detach(ptr_t& holder);

    // ---- Building
    void MoveTo(double x, double y);
    void LineTo(double x, double y);
    void CurveTo(const DPoint& c1, const DPoint& c2, const DPoint& end);
    // The quadratic as the equivalent cubic.
    void QuadTo(const DPoint& c, const DPoint& end);
    void Clear();
    // The path becomes one closed rectangular outline from the top-left corner, clockwise on
    // screen, its subpath ended; empty when the rectangle is (left >= right or top >= bottom).
    void SetRect(const DRect& rect);

    void SetOperation(int op);
    void SetConvex(bool on) { setFlag(Convex, on); }
    void SetWindingFill(bool on) { setFlag(WindingFill, on); }
    void SetOddEvenFill(bool on) { setFlag(WindingFill, !on); }
    void SetRequireMove(bool on) { setFlag(RequireMove, on); }
    // The two flags under the names of a finished outline: closed (the convex bit) and its
    // subpath ended (a later line starts a new subpath).
    void SetClosed(bool on) { SetConvex(on); }
    void SetSubpathEnded(bool on) { SetRequireMove(on); }
    // true also drops the cache (the loaders call it after filling the points).
    void SetStale(bool on);
    void SetAuxBytes(const QByteArray& bytes) { auxBytes = bytes; }

    // ---- Queries
    DRect GetBounds() const;
    const sCache& GetCache() const;
    bool IsClosed() const;
    bool IsValid(bool strict, bool singleSubpath) const;
    bool isWindingFill() const { return (flags & WindingFill) != 0; }
    bool isConvex() const { return (flags & Convex) != 0; }
    bool isEmpty() const { return points.empty(); }

    // ---- Changing geometry (bounds and an existing cache follow under a new
    // stamp)
    void Transform(const tAffineTransform<double>& m, bool clearAuxBytes);
    void Translate(const DPoint& d);
    // The cache made private before it is changed in place.
    void DetachCache();

    // ---- Geometry (VPathGeometry.cpp)
    using Polyline = std::vector<DPoint>;
    // One polyline per subpath of at least 2 points, curves subdivided below
    // tolerance; maxPoints above 1 stops the walk once a polyline holds that many
    // points (-1: no limit).
    void Flatten(std::vector<Polyline>& out, int maxPoints, double tolerance) const;
    // The same with every point mapped through m before curves are subdivided.
    void Flatten(std::vector<Polyline>& out, const tAffineTransform<double>& m, int maxPoints, double tolerance) const;
    // Whether the fill contains q: the half-open bounds first, then the crossing
    // count with every subpath closed; a move or line point equal to q is inside.
    bool Contains(const DPoint& q) const;
    // Length of the first polyline (tolerance 0.5).
    double Length() const;
    // The on-curve points in order, and their indices.
    std::vector<DPoint> AnchorPoints() const;
    std::vector<int> AnchorIndices() const;

    // Fields, as the loaders fill them.
    int32_t operation = 0;
    mutable uint32_t flags = 0;
    int32_t group = 0;
    QByteArray auxBytes;
    int32_t subpathStart = 0;
    std::vector<VPathPoint> points;
    mutable DRect bounds;
    mutable cache_t cache;

private:
    void setFlag(uint32_t f, bool on) { flags = on ? (flags | f) : (flags & ~f); }
    void invalidate();
    void startSubpathOnDemand();
    void rebuildPainterPath(QPainterPath& p) const;
    template <class Map>
    void flatten(std::vector<Polyline>& out, const Map& map, int maxPoints, double tolerance) const;
};

} // namespace DataStorage
} // namespace Orvex
